#ifndef KYAPPSETTINGS_H
#define KYAPPSETTINGS_H

#include <QObject>

#include "kyusermodel.h"

// Application settings with the signed-in user's profile, and the relay of four
// application-wide requests.
class KyAppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KyUserModel *user READ user CONSTANT FINAL)
public:
    static KyAppSettings *instance();

    KyUserModel *user() const { return m_user; }

    // True when an account is signed in (the token is not empty).
    Q_INVOKABLE bool isLogin() const;
    // Asks the web service for a fresh profile of the signed-in user.
    Q_INVOKABLE void getUserInfo();

signals:
    void openPreferenceMenu();
    void currentFileSaveAs();
    void windowTabClick();
    void openAboutMenu();

private:
    explicit KyAppSettings(QObject *parent = nullptr);

    KyUserModel *m_user = nullptr;
};

#endif
