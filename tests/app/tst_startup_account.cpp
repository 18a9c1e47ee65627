#include "quillotest.h"

#include "fakewebservice.h"
#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "kynetworkmanager.h"
#include "kystartup.h"
#include "kyupdatemanager.h"
#include "kyuser.h"
#include "kyusermodel.h"
#include "networkoutcome.h"

#include <QSettings>
#include <QSignalSpy>

// Start-up with an account signed in at the end of the last session: the
// tokens are read from the credential store while the window is made, and
// whatever asks for them meanwhile waits for them.
class StartupAccountTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callsRightAfterStartCarryTheStoredToken();
    void profileAndSignInFollowTheRead();

private:
    FakeWebService m_service;
    KyUpdateManager *m_updateManager = nullptr;
};

void StartupAccountTest::initTestCase()
{
    QVERIFY(m_service.start());
    m_service.serveRoutes("/api");
    m_service.loginToken = QStringLiteral("token-of-last-session");
    qputenv("QUILLO_API_BASE", m_service.url("/api").toUtf8());
    qputenv("QUILLO_AUTH_BASE", m_service.url("/auth-base").toUtf8());
    m_service.setReply("/auth-base/auth/verify", 200, R"({"phone":"13800000000","email":"a@example.com"})");
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write("account-token", "token-of-last-session"));
    QVERIFY(store->write("authToken", "verified-last-session"));
    QVERIFY(store->isPersistent());
    m_updateManager = new KyUpdateManager(this);
}

void StartupAccountTest::callsRightAfterStartCarryTheStoredToken()
{
    KyStartup::registerQmlTypes(m_updateManager);
    // No event has been handled since: the reads may not have ended.
    KyAppSettings *settings = KyAppSettings::instance();
    QVERIFY(settings->serviceConfigured());
    QSignalSpy asked(settings, &KyAppSettings::openPreferenceMenu);
    QVERIFY(settings->passSignInGate());
    QCOMPARE(asked.count(), 0);

    NetworkOutcome outcome;
    KyNetworkManager::instance()->sendRequest(KyNetworkManager::Get, "/signTmpl", {}, QJSValue(),
                                              recorder(&outcome));
    QTRY_VERIFY(outcome.called);
    QVERIFY(outcome.success);
    const QList<FakeWebService::Request> sent = m_service.requestsTo("/signTmpl");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("token"), QByteArray("token-of-last-session"));
}

void StartupAccountTest::profileAndSignInFollowTheRead()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    // The profile is refreshed once, with the stored token, and kept.
    QTRY_COMPARE(user->username(), QStringLiteral("张三"));
    const QList<FakeWebService::Request> profile = m_service.requestsTo("/userInfo");
    QCOMPARE(profile.size(), 1);
    QCOMPARE(profile.first().header("token"), QByteArray("token-of-last-session"));
    QCOMPARE(KyAppSettings::instance()->store().value("user/uid").toString(), QStringLiteral("u-1001"));

    // The remembered sign-in token is verified as before.
    QTRY_VERIFY(KyUser::instance()->isLoggedIn());
    QList<FakeWebService::Request> verified;
    for (const FakeWebService::Request &request : m_service.requests()) {
        if (request.path == "/auth-base/auth/verify")
            verified << request;
    }
    QCOMPARE(verified.size(), 1);
    QVERIFY(verified.first().body.contains("verified-last-session"));
    QCOMPARE(KyUser::instance()->phoneNumber(), QStringLiteral("13800000000"));
}

QUILLO_TEST_MAIN(StartupAccountTest)
#include "tst_startup_account.moc"
