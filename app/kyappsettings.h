#ifndef KYAPPSETTINGS_H
#define KYAPPSETTINGS_H

#include <QObject>

#include "kyusermodel.h"

class QSettings;

// Application settings with the signed-in user's profile, and the relay of four
// application-wide requests. GUI thread only.
class KyAppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KyUserModel *user READ user CONSTANT FINAL)
public:
    static KyAppSettings *instance();

    KyUserModel *user() const { return m_user; }

    // The user settings of the program (organisation "com.tolmar.Varnel", the
    // application's name): the profile group "user" and the service addresses.
    QSettings &store() const { return *m_store; }

    // True when an account is signed in (the token is not empty).
    Q_INVOKABLE bool isLogin() const;
    // The sign-in gate of actions that change documents: true when someone is
    // signed in or no web service is configured (nobody to sign in with);
    // otherwise false, and the preferences open to sign in.
    Q_INVOKABLE bool passSignInGate();
    // Whether a web service is configured to sign in with.
    Q_INVOKABLE bool serviceConfigured() const;
    // When signed in, asks the web service for a fresh profile and stores it.
    // A failed request leaves the stored profile as it was.
    Q_INVOKABLE void getUserInfo();

    // ---- Help pages of the menu bar (kyappsettings_help.cpp) ----
    // The customer-service page and the maker's website, from the settings
    // "help/contactUrl" and "help/websiteUrl". Only https addresses count;
    // empty when none is configured.
    Q_INVOKABLE QString contactPageUrl() const;
    Q_INVOKABLE QString websiteUrl() const;

signals:
    // Open the preferences at the sign-in page: the action needs an account.
    void openPreferenceMenu();
    // Open the preferences at the "签名" page.
    void openSigningPreferences();
    // Run save-as for the selected tab.
    void currentFileSaveAs();
    // Run save-as for the document (a KyDocument) in the window whose
    // selected tab shows it.
    void saveAsOffered(QObject *document);
    // A main window changed its tab selection.
    void windowTabClick();
    void openAboutMenu();

private:
    explicit KyAppSettings(QObject *parent = nullptr);

    QSettings *m_store = nullptr;
    KyUserModel *m_user = nullptr;
};

#endif
