#include "quillotest.h"

#include "fakewebservice.h"
#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "kysigningidentity.h"
#include "kyuser.h"
#include "kyusermodel.h"

#include <QSettings>
#include <QSignalSpy>

// Without a credential store that keeps secrets across sessions, secrets an
// earlier version wrote into the settings stay there: moving them to a store
// that forgets them at exit would sign the user out, or lose a password.
class NoCredentialStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unreadableAccountTokenIsSignedOut();
    void signInTokenStays();
    void accountTokenStays();
    void identityPasswordStays();

private:
    FakeWebService m_service;
};

void NoCredentialStoreTest::initTestCase()
{
    // No session bus: no Secret Service answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillo-no-bus");
    QVERIFY(m_service.start());
    qputenv("QUILLO_AUTH_BASE", m_service.url("/auth-base").toUtf8());
    qputenv("QUILLO_API_BASE", m_service.url("/api").toUtf8());
    m_service.setReply("/auth-base/auth/verify", 200, R"({"phone":"13800000000","email":"a@example.com"})");
    QSettings &settings = KyAppSettings::instance()->store();
    settings.setValue("authToken", "kept-token");
    settings.sync();
}

void NoCredentialStoreTest::unreadableAccountTokenIsSignedOut()
{
    // The store's first use is the token's read at start, and it fails on the
    // store's thread: the user is signed out, as when no token is stored.
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->isPersistent());
    KyAppSettings *settings = KyAppSettings::instance();
    KyUserModel *model = settings->user();
    QSignalSpy loaded(model, &KyUserModel::tokenLoaded);
    model->load();
    QVERIFY(!settings->isLogin());
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(model->token(), QString());
    QVERIFY(!store->isPersistent());
    QVERIFY(settings->serviceConfigured());
    QSignalSpy asked(settings, &KyAppSettings::openPreferenceMenu);
    QVERIFY(!settings->passSignInGate());
    QCOMPARE(asked.count(), 1);

    // A token kept in memory for the session is read back the same way.
    model->setToken("session-only");
    model->save();
    model->setToken(QString());
    model->load();
    QTRY_COMPARE(loaded.count(), 2);
    QCOMPARE(model->token(), QStringLiteral("session-only"));
    QVERIFY(settings->passSignInGate());
    QCOMPARE(asked.count(), 1);
    model->clear();
}

void NoCredentialStoreTest::signInTokenStays()
{
    KyUser *user = KyUser::instance();
    QTRY_VERIFY(user->isLoggedIn());
    QSettings &settings = KyAppSettings::instance()->store();
    QCOMPARE(settings.value("authToken").toString(), QStringLiteral("kept-token"));
}

void NoCredentialStoreTest::accountTokenStays()
{
    KyAppSettings::instance()->store().setValue("user/token", "kept-account-token");
    KyUserModel *model = KyAppSettings::instance()->user();
    model->load();
    QCOMPARE(model->token(), QStringLiteral("kept-account-token"));
    model->save();
    QSettings &settings = KyAppSettings::instance()->store();
    QCOMPARE(settings.value("user/token").toString(), QStringLiteral("kept-account-token"));
}

void NoCredentialStoreTest::identityPasswordStays()
{
    QSettings settings;
    settings.setValue(QStringLiteral("signing/identityPassword"), QStringLiteral("earlier password"));
    settings.setValue(QStringLiteral("signing/identityFile"), QStringLiteral("/somewhere/own.p12"));
    QCOMPARE(KySigningIdentity::password(), QStringLiteral("earlier password"));
    QCOMPARE(settings.value(QStringLiteral("signing/identityPassword")).toString(), QStringLiteral("earlier password"));

    // The per-user identity cannot get a password that would be lost at exit:
    // the configured one protects it, and it opens again next time.
    settings.remove(QStringLiteral("signing/identityFile"));
    QString error;
    QVERIFY2(!KySigningIdentity::path(&error).isEmpty(), qPrintable(error));
    QCOMPARE(KySigningIdentity::password(), QStringLiteral("earlier password"));
}

QUILLO_TEST_MAIN(NoCredentialStoreTest)
#include "tst_nocredentialstore.moc"
