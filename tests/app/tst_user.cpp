/*
 * Drives the KyUser singleton against a local fake web service that answers the token verification
 * request. The slots share the singleton, the service, the settings and the credential store, and
 * Qt Test runs them in declaration order. The start-up check has to come before other uses of
 * KyUser, because it expects the first instance() call to send the stored token. Slots that depend
 * on the sign-in state call logout() first to drop what earlier ones left, and those that redirect
 * QUILLO_AUTH_BASE put it back at their end.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "kyplatform_user.h"
#include "kyuser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

class UserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedTokenIsVerifiedAtStartAndLeavesTheSettings();
    void systemUserName();
    void loginDoesNotSignIn();
    void logoutAlwaysEmitsItsThreeSignals();
    void verification_data();
    void verification();
    void unreachableEndpointChangesNothing();
    void plainHttpEndpointIsRefused();

private:
    FakeWebService m_service;
};

void UserTest::initTestCase()
{
    QVERIFY(m_service.start());
    // This has to be set before KyUser is first created, since its creation already leads to a
    // request to this address.
    qputenv("QUILLO_AUTH_BASE", m_service.url("/auth-base").toUtf8());
    m_service.setReply("/auth-base/auth/verify", 200, R"({"phone":"13800000000","email":"a@example.com"})");
    // An earlier version kept the token in the clear.
    KyAppSettings::instance()->store().setValue("authToken", "legacy-token");
    // Writes the token to disk now, so the later search of the raw file looks at a file that
    // really held it.
    KyAppSettings::instance()->store().sync();
}

void UserTest::storedTokenIsVerifiedAtStartAndLeavesTheSettings()
{
    KyUser *user = KyUser::instance();
    QSignalSpy signedIn(user, &KyUser::loggedInChanged);
    QVERIFY(m_service.waitForRequests(1));
    const FakeWebService::Request request = m_service.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/auth-base/auth/verify"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(request.body).object().value("token").toString(), QStringLiteral("legacy-token"));
    QVERIFY(request.body.contains('\n')); // the indented form
    // The service has seen the request before KyUser has handled the answer, so the sign-in is
    // polled for rather than read at once.
    QTRY_VERIFY(user->isLoggedIn());
    QCOMPARE(user->phoneNumber(), QStringLiteral("13800000000"));
    QCOMPARE(user->email(), QStringLiteral("a@example.com"));

    QSettings &settings = KyAppSettings::instance()->store();
    QVERIFY(!settings.contains("authToken"));
    QCOMPARE(KyCredentialStore::instance()->read("authToken"), QStringLiteral("legacy-token"));
    // Searching the raw bytes goes further than contains(), which asks for one key only: the value
    // must not remain anywhere in the file.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("legacy-token"));
}

void UserTest::systemUserName()
{
    QCOMPARE(KyUser::getWindowsUserName(), KyPlatform::loginUserName());
    QVERIFY(!KyUser::instance()->getSystemUserName().isEmpty());
}

void UserTest::loginDoesNotSignIn()
{
    KyUser *user = KyUser::instance();
    // The logout empties the phone number, so the login below is a real change and gives exactly
    // one signal.
    user->logout();
    m_service.clearRequests();
    QSignalSpy phone(user, &KyUser::phoneNumberChanged);
    user->login("13900000000", "any");
    QCOMPARE(user->phoneNumber(), QStringLiteral("13900000000"));
    QCOMPARE(phone.count(), 1);
    QVERIFY(!user->isLoggedIn());
    // There is no event for a request that is not sent, so an unwanted one gets 100 ms to arrive.
    QTest::qWait(100);
    QVERIFY(m_service.requests().isEmpty());
}

void UserTest::logoutAlwaysEmitsItsThreeSignals()
{
    KyUser *user = KyUser::instance();
    // This first logout reaches the signed-out state, so the second one has nothing left to change
    // and must emit all the same, in the order recorded.
    user->logout();
    QStringList order;
    connect(user, &KyUser::loggedInChanged, this, [&] { order << "loggedIn"; });
    connect(user, &KyUser::phoneNumberChanged, this, [&] { order << "phone"; });
    connect(user, &KyUser::emailChanged, this, [&] { order << "email"; });
    user->logout();
    // The lambdas hold a reference to the local list while the singleton outlives this slot; left
    // connected, they would write to a dead object at the next sign-out.
    disconnect(user, nullptr, this, nullptr);
    QCOMPARE(order, (QStringList{ "loggedIn", "phone", "email" }));
    QVERIFY(!user->isLoggedIn());
    QVERIFY(user->phoneNumber().isEmpty());
    QVERIFY(user->email().isEmpty());
    // The remembered token outlives a sign-out.
    QVERIFY(!KyCredentialStore::instance()->read("authToken").isEmpty());
}

void UserTest::verification_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("phone");

    // A sign-in needs both a success status and a phone that is a JSON string. Status 201 with
    // only a phone passes; 200 with the number 137 fails, and 401 and 500 fail although their
    // bodies hold a proper phone.
    QTest::newRow("profile") << 200 << QByteArray(R"({"phone":"137","email":"e@x"})") << true << "137";
    QTest::newRow("phone only") << 201 << QByteArray(R"({"phone":"136"})") << true << "136";
    QTest::newRow("not json") << 200 << QByteArray("<html>ok</html>") << false << QString();
    QTest::newRow("empty object") << 200 << QByteArray("{}") << false << QString();
    QTest::newRow("phone of another kind") << 200 << QByteArray(R"({"phone":137,"email":"e@x"})") << false
                                           << QString();
    QTest::newRow("refused with a profile") << 401 << QByteArray(R"({"phone":"135","email":"e@x"})") << false
                                            << QString();
    QTest::newRow("server error") << 500 << QByteArray(R"({"phone":"134"})") << false << QString();
}

void UserTest::verification()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, signedIn);
    QFETCH(QString, phone);

    KyUser *user = KyUser::instance();
    user->logout();
    // A known old token shows whether the store was touched: the 401 row sends "tok-401" and must
    // still read "before", while the first row must read "tok-200".
    KyCredentialStore::instance()->write("authToken", "before");
    m_service.clearRequests();
    m_service.setReply("/auth-base/auth/verify", status, body);
    // Created after the logout so that its signal is not counted. The phone-only row expects one
    // signal too, although its email stays empty.
    QSignalSpy changed(user, &KyUser::emailChanged);
    user->loginWithToken("tok-" + QString::number(status));
    QVERIFY(m_service.waitForRequests(1));
    if (signedIn)
        QTRY_COMPARE(changed.count(), 1);
    else
        QTest::qWait(200);
    QCOMPARE(user->isLoggedIn(), signedIn);
    QCOMPARE(user->phoneNumber(), phone);
    QCOMPARE(KyCredentialStore::instance()->read("authToken"),
             signedIn ? "tok-" + QString::number(status) : QStringLiteral("before"));
}

void UserTest::unreachableEndpointChangesNothing()
{
    KyUser *user = KyUser::instance();
    user->logout();
    // Port 1 on the local machine normally has no listener, so the connection fails quickly
    // without leaving the host.
    qputenv("QUILLO_AUTH_BASE", "http://127.0.0.1:1");
    user->loginWithToken("x");
    QTest::qWait(300);
    QVERIFY(!user->isLoggedIn());
    // The environment belongs to the whole process, so the next slot would otherwise inherit the
    // dead address.
    qputenv("QUILLO_AUTH_BASE", m_service.url("/auth-base").toUtf8());
}

void UserTest::plainHttpEndpointIsRefused()
{
    KyUser *user = KyUser::instance();
    user->logout();
    qputenv("QUILLO_AUTH_BASE", "http://example.com");
    // verifyAddress() only appends the path to the base. It returns an address for this host too,
    // although loginWithToken() must not sign in with it.
    QCOMPARE(KyUser::verifyAddress(), QStringLiteral("http://example.com/auth/verify"));
    user->loginWithToken("secret");
    QTest::qWait(100);
    QVERIFY(!user->isLoggedIn());
    qputenv("QUILLO_AUTH_BASE", m_service.url("/auth-base").toUtf8());
}

QUILLO_TEST_MAIN(UserTest)
#include "tst_user.moc"
