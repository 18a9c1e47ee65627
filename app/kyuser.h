#ifndef KYUSER_H
#define KYUSER_H

#include "kycredentialstore.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// The person at this computer: the operating system's login name, which becomes
// the author of new annotations, and a small sign-in state filled by verifying
// a token with the token-verification endpoint. A verified token is remembered
// (in the credential store) and verified again at the next start. GUI thread only.
class KyUser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY loggedInChanged FINAL)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneNumberChanged FINAL)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged FINAL)
public:
    static KyUser *instance();

    // The login name of the user running the program; empty (with a warning)
    // when it cannot be read.
    static QString getWindowsUserName();
    // The same name, for the annotation code.
    QString getSystemUserName() const;

    bool isLoggedIn() const { return m_isLoggedIn; }
    QString phoneNumber() const { return m_phoneNumber; }
    QString email() const { return m_email; }

    // Remembers the phone number. Nothing is verified here, so the user is not
    // signed in by it; only a verified token signs in.
    Q_INVOKABLE void login(const QString &phone, const QString &password);
    // Clears the sign-in state; the three change signals are always emitted.
    Q_INVOKABLE void logout();
    // Asks the token-verification endpoint about token; signs in when it
    // answers with 2xx and a profile object.
    Q_INVOKABLE void loginWithToken(const QString &token);

    // The verification address: the configured endpoint base + "/auth/verify".
    static QString verifyAddress();

signals:
    void loggedInChanged();
    void phoneNumberChanged();
    void emailChanged();

private:
    explicit KyUser(QObject *parent = nullptr);

    bool m_isLoggedIn = false;
    QString m_phoneNumber;
    QString m_email;
    QNetworkAccessManager *m_access = nullptr;
    // The remembered token while the credential store reads it.
    KyPendingSecret m_storedToken;
};

#endif
