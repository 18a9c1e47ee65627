/*
 * Runs the network manager's operations against a loopback fake service and checks both ends: the
 * request that arrived and the result the caller got. One manager, one script engine and one fake
 * server live through the whole run, so init() resets their state before each row. Most tests give
 * an operation to run(), which supplies a script function `done`, waits for it to be called and
 * turns its four arguments into an Outcome. Picture downloads go through download() and a native
 * callback instead. Functions ending in _data fill the table that the test of the same name
 * fetches row by row.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "networkoutcome.h"
#include "kyappsettings.h"
#include "kyfilehelper.h"
#include "kynetworkmanager.h"
#include "kysigntemplatefiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>

// The service operations against the loopback fake: what each one puts on the
// wire, what the replies become, the template-change signal, picture downloads
// and the address of the browser sign-in page.
namespace {
using Outcome = NetworkOutcome;

using Operation = std::function<void(KyNetworkManager *)>;

// Global because a Qt message handler is a plain function pointer and cannot carry an object. It
// keeps growing until cleared, so a test empties it before installing captureLog.
QStringList g_log;
// While installed it replaces the default output: messages of other categories are dropped, not
// printed. The match includes the dot, so a category called just "quillo" would not be kept.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category).startsWith("quillo."))
        g_log << message;
}
} // namespace
// addColumn and QFETCH store the operation through Qt's meta-type system, which needs this
// declaration. It has to stand at global scope, outside the unnamed namespace, and before the
// first use.
Q_DECLARE_METATYPE(Operation)

class ServiceOperationsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, and init() and cleanup() around every test
    // row.
    void initTestCase();
    void init();
    void cleanup();

    void wireFormat_data();
    void wireFormat();
    void scanIdFromAReplyCannotChangeThePath_data();
    void scanIdFromAReplyCannotChangeThePath();
    void templateChangeIsAnnouncedBeforeTheScriptCallback();
    void failedChangeAnnouncesNothing();
    void repliesOfEveryScenario_data();
    void repliesOfEveryScenario();
    void noServiceConfiguredSendsNothing();
    void signedOutRequestsCarryNoToken();
    void logWithholdsTokensAndSignatures();

    void downloadStoresAPicture();
    void downloadFailures_data();
    void downloadFailures();
    void downloadIsCapped();
    void templateIdWithPathPartsStaysInTheFolder();

    void loginPageAddressEncodesEveryValue();
    void loginPageNeedsAConfiguredStaticHost_data();
    void loginPageNeedsAConfiguredStaticHost();
    void loginStatesAreLongAndFresh();

private:
    Outcome run(const Operation &operation);
    Outcome download(const QString &url, const QString &savePath);

    // Shared by all tests. Recorded requests, templates and scenarios persist in it until init()
    // clears them.
    FakeWebService m_service;
    // Borrowed from KyNetworkManager::instance(); this class never deletes it.
    KyNetworkManager *m_manager = nullptr;
    // Holds the globals `client`, `done` and `got` through which results travel back from the
    // manager.
    QJSEngine m_engine;
    // Deleted with its contents at the end. downloadStoresAPicture() lists the whole folder and
    // expects one file, so a test that runs before it must leave nothing here.
    QTemporaryDir m_dir;
};

void ServiceOperationsTest::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_dir.isValid());
    // The prefix must agree with the base address set in init(), or requests would miss the
    // routes.
    m_service.serveRoutes("/api");
    m_manager = KyNetworkManager::instance();
    // The engine may take over and garbage-collect a parentless object it wraps. Explicit C++
    // ownership prevents that for the shared manager, and it is set before newQObject() does the
    // wrapping.
    QQmlEngine::setObjectOwnership(m_manager, QQmlEngine::CppOwnership);
    // Lets a row call the manager from script, so that the conversion of script arguments is
    // exercised too.
    m_engine.globalObject().setProperty("client", m_engine.newQObject(m_manager));
}

void ServiceOperationsTest::init()
{
    // loginPageNeedsAConfiguredStaticHost() leaves mode 1 and test addresses behind, so the mode
    // and all four addresses are set again for every row.
    m_manager->setIsTest(0);
    m_manager->setProductBaseUrl(m_service.url("/api"));
    m_manager->setProductBaseOssUrl(m_service.url("/static"));
    m_manager->setTestBaseUrl(QString());
    m_manager->setTestBaseOssUrl(QString());
    // Tests that count requests, such as wireFormat() with its exact 1, depend on starting from an
    // empty list.
    m_service.clearRequests();
    m_service.templates.clear();
    m_service.clearScenarios();
    // Every row starts signed out. A test that needs an accepted request sets the fake's
    // loginToken itself.
    KyAppSettings::instance()->user()->setToken(QString());
}

void ServiceOperationsTest::cleanup()
{
    // Runs even when a failed check has left the test early, so captureLog can never stay
    // installed for the next row. A null handler brings back Qt's default one.
    qInstallMessageHandler(nullptr);
}

// Makes an asynchronous operation look synchronous. If no callback comes within ten seconds, the
// Outcome is returned with its other fields untouched, so callers check `called` or a result that
// only a callback can set.
Outcome ServiceOperationsTest::run(const Operation &operation)
{
    // The result comes through the script callback, as the views receive it.
    m_engine.evaluate("var got = null; function done(s, c, m, d) { got = { s: s, c: c, m: m, d: d }; }");
    // `got` is reset to null before this call because an operation may report at once. Resetting
    // it afterwards would wipe that result and end in a timeout.
    operation(m_manager);
    Outcome outcome;
    // The wait keeps the event loop running, which the network replies need in order to arrive.
    if (!QTest::qWaitFor([&] { return m_engine.evaluate("got !== null").toBool(); }, 10000))
        return outcome;
    outcome.called = true;
    outcome.success = m_engine.evaluate("got.s").toBool();
    outcome.code = m_engine.evaluate("got.c").toInt();
    outcome.msg = m_engine.evaluate("got.m").toString();
    // A null or non-object argument turns into an empty map and so into an empty object, which is
    // what the failure tests compare with.
    outcome.data = QJsonObject::fromVariantMap(m_engine.evaluate("got.d").toVariant().toMap());
    return outcome;
}

// Expected bytes are compared exactly, so the order of parameters counts too: the rows expect them
// sorted by key, for example arch, os, version, although the version is the first argument.
void ServiceOperationsTest::wireFormat_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("sent"); // the query of a GET, else the body

    // Looked up at call time, not here: this table is built before run() has evaluated the script,
    // and on a first run `done` would still be undefined.
    auto done = [this] { return m_engine.globalObject().property("done"); };
    QTest::newRow("login info") << Operation([=](KyNetworkManager *m) { m->getWechatLoginInfo("s1", done()); })
                                << QByteArray("POST") << "/api/wechat/login" << QByteArray("state=s1");
    QTest::newRow("login result") << Operation([=](KyNetworkManager *m) { m->getWechatLoginResult("s1", done()); })
                                  << QByteArray("POST") << "/api/wechat/code/scan" << QByteArray("state=s1");
    // This operation takes a native callback, so the lambda forwards to `done` for run() to
    // notice. The data is replaced by null because only the request matters here.
    QTest::newRow("profile") << Operation([=](KyNetworkManager *m) {
        m->getUserInfo([=](bool s, int c, const QString &msg, const QJsonObject &d) {
            done().call({ s, c, msg, QJSValue(QJSValue::NullValue) });
            Q_UNUSED(d);
        });
    }) << QByteArray("GET") << "/api/userInfo" << QByteArray();
    QTest::newRow("delete account") << Operation([=](KyNetworkManager *m) { m->deleteAccount(done()); })
                                    << QByteArray("POST") << "/api/logout" << QByteArray();
    QTest::newRow("version") << Operation([=](KyNetworkManager *m) {
        m->getVersion("110", 0, 0, [=](bool s, int c, const QString &msg, const QJsonObject &) {
            done().call({ s, c, msg, QJSValue(QJSValue::NullValue) });
        });
    }) << QByteArray("GET") << "/api/version" << QByteArray("arch=0&os=0&version=110");
    // Text is sent as percent-encoded UTF-8. Each of the two characters takes three bytes, hence
    // six escapes in all.
    QTest::newRow("typed preview") << Operation([=](KyNetworkManager *m) { m->previewSignTmpl("张三", 2, done()); })
                                   << QByteArray("POST") << "/api/text/signTmpl"
                                   << QByteArray("text=%E5%BC%A0%E4%B8%89&type=2");
    // The PNG data prefix is cut off and only the Base64 text is sent. Its "+" must become %2B,
    // since a bare "+" in a form body is read as a space.
    QTest::newRow("insert png") << Operation([=](KyNetworkManager *m) {
        m->insertSignTmpl("", "data:image/png;base64,ab+c", "", done());
    }) << QByteArray("POST") << "/api/signTmpl" << QByteArray("sign2Image=ab%2Bc");
    // Only the PNG prefix is removed. Any other one stays and is escaped along with the rest.
    QTest::newRow("insert jpeg keeps its prefix") << Operation([=](KyNetworkManager *m) {
        m->insertSignTmpl("", "data:image/jpeg;base64,ab+c", "", done());
    }) << QByteArray("POST") << "/api/signTmpl" << QByteArray("sign2Image=data%3Aimage%2Fjpeg%3Bbase64%2Cab%2Bc");
    // The arguments are paths, image and template id, in that order. An image without a data
    // prefix goes out unchanged.
    QTest::newRow("insert all") << Operation([=](KyNetworkManager *m) { m->insertSignTmpl("p1", "xy", "t5", done()); })
                                << QByteArray("POST") << "/api/signTmpl"
                                << QByteArray("sign2Image=xy&signPaths=p1&tmplId=t5");
    // Empty arguments are left out entirely, so three of them still give a POST, but with an empty
    // body.
    QTest::newRow("insert nothing") << Operation([=](KyNetworkManager *m) { m->insertSignTmpl("", "", "", done()); })
                                    << QByteArray("POST") << "/api/signTmpl" << QByteArray();
    QTest::newRow("list") << Operation([=](KyNetworkManager *m) { m->getSignTmpl(done()); }) << QByteArray("GET")
                          << "/api/signTmpl" << QByteArray();
    // Ids travel in the body of the DELETE, not in its query, and the number 7 is written as text.
    QTest::newRow("delete") << Operation([=](KyNetworkManager *m) { m->deleteSignTmpl(QVariantList{ 7 }, done()); })
                            << QByteArray("DELETE") << "/api/signTmpl" << QByteArray("tmplIds=7");
    // Ignores the manager it is given and goes through the `client` global, which shows that a
    // script array arrives as a usable list.
    QTest::newRow("delete from a script array") << Operation([=](KyNetworkManager *) {
        m_engine.evaluate("client.deleteSignTmpl(['t8'], done)");
    }) << QByteArray("DELETE") << "/api/signTmpl" << QByteArray("tmplIds=t8");
    // The third argument is free text turned into a boolean. These rows fix "FALSE" and "0" as
    // false and "yes" as true; an empty text drops `up` from the body.
    QTest::newRow("move up (FALSE)") << Operation([=](KyNetworkManager *m) { m->modifySignTmpl("3", "", "FALSE", done()); })
                                     << QByteArray("PUT") << "/api/signTmpl" << QByteArray("tmplId=3&up=false");
    QTest::newRow("move down (yes)") << Operation([=](KyNetworkManager *m) { m->modifySignTmpl("3", "", "yes", done()); })
                                     << QByteArray("PUT") << "/api/signTmpl" << QByteArray("tmplId=3&up=true");
    QTest::newRow("modify 0") << Operation([=](KyNetworkManager *m) { m->modifySignTmpl("3", "", "0", done()); })
                              << QByteArray("PUT") << "/api/signTmpl" << QByteArray("tmplId=3&up=false");
    QTest::newRow("modify size") << Operation([=](KyNetworkManager *m) { m->modifySignTmpl("3", "120", "", done()); })
                                 << QByteArray("PUT") << "/api/signTmpl" << QByteArray("tmplId=3&tmplSize=120");
    // The id is sent even when empty, unlike size and `up`, which disappear.
    QTest::newRow("modify empty id") << Operation([=](KyNetworkManager *m) { m->modifySignTmpl("", "", "", done()); })
                                     << QByteArray("PUT") << "/api/signTmpl" << QByteArray("tmplId=");
    // Same prefix removal as for inserting. The three special Base64 characters "+", "/" and "="
    // become %2B, %2F and %3D.
    QTest::newRow("background removal") << Operation([=](KyNetworkManager *m) {
        m->bgRemoveImgSignTmpl("data:image/png;base64,x+y/z=", done());
    }) << QByteArray("POST") << "/api/bgRemoveImg" << QByteArray("imgBase64=x%2By%2Fz%3D");
    QTest::newRow("scan code") << Operation([=](KyNetworkManager *m) { m->getSignScanCode(done()); })
                               << QByteArray("GET") << "/api/scancode" << QByteArray();
    // Here the id becomes a path segment, which is why unsuitable ids are refused before sending,
    // as the next test shows.
    QTest::newRow("scan message") << Operation([=](KyNetworkManager *m) { m->getSignScanMessage("42", done()); })
                                  << QByteArray("GET") << "/api/scancode/message/42" << QByteArray();
}

void ServiceOperationsTest::wireFormat()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, sent);

    // Success is not checked: the rows run signed out, and the request is recorded whatever the
    // reply says.
    const Outcome outcome = run(operation);
    QVERIFY(outcome.called);
    // Exactly one also rules out retries and follow-up requests.
    QCOMPARE(m_service.requests().size(), 1);
    const FakeWebService::Request request = m_service.requests().constFirst();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    // GET carries its parameters in the query with no body; the other methods do the reverse and
    // are marked as form data even when the body is empty.
    if (method == "GET") {
        QCOMPARE(request.rawQuery, sent);
        QVERIFY(request.body.isEmpty());
    } else {
        QCOMPARE(request.body, sent);
        QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }
    // Signed out means that the header is absent, not present with an empty value.
    QVERIFY(!request.hasHeader("token"));
}

// Each id would change the request if pasted into the path: "42?x=1" would ask for message 42 with
// a query, and "a%2Fb" would turn into a slash once decoded. The empty and the 200-character id
// are refused as well.
void ServiceOperationsTest::scanIdFromAReplyCannotChangeThePath_data()
{
    QTest::addColumn<QString>("scanid");
    QTest::newRow("parent") << "../../userInfo";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("query") << "42?x=1";
    QTest::newRow("fragment") << "42#x";
    QTest::newRow("encoded slash") << "a%2Fb";
    QTest::newRow("empty") << "";
    QTest::newRow("too long") << QString(200, 'a');
}

void ServiceOperationsTest::scanIdFromAReplyCannotChangeThePath()
{
    QFETCH(QString, scanid);
    const Outcome outcome = run([&](KyNetworkManager *m) {
        m->getSignScanMessage(scanid, m_engine.globalObject().property("done"));
    });
    QVERIFY(outcome.called);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
    // The callback has already run, so this short wait gives a request sent by mistake time to
    // show up in the fake's list.
    QTest::qWait(50);
    QVERIFY(m_service.requests().isEmpty());
}

void ServiceOperationsTest::templateChangeIsAnnouncedBeforeTheScriptCallback()
{
    // Counts every emission independently of the listener below, so the two can be compared at the
    // end.
    QSignalSpy changed(m_manager, &KyNetworkManager::signTmplsChanged);
    // The listener notes whether the script callback had run when the signal came.
    QStringList order;
    // `got` is null until the script callback has run, so "true" in a note means that the signal
    // came first.
    auto connection = connect(m_manager, &KyNetworkManager::signTmplsChanged, this, [&](int type) {
        order << QStringLiteral("signal %1 %2").arg(type).arg(m_engine.evaluate("got === null").toBool() ? "true" : "false");
    });
    // Needed for the three changes to succeed, as the fake answers an unsigned request with code
    // 401.
    KyAppSettings::instance()->user()->setToken(m_service.loginToken);
    const Outcome inserted = run([&](KyNetworkManager *m) {
        m->insertSignTmpl("", FakeWebService::pictureDataUrl(), "", m_engine.globalObject().property("done"));
    });
    QVERIFY(inserted.success);
    // The service assigns the id, and the later change and deletion must use this one to hit the
    // stored template.
    const QString id = inserted.data.value("tmplId").toString();
    QVERIFY(!id.isEmpty());
    // The picture arrived whole: every "+" of its Base64 survived the form encoding.
    QCOMPARE(m_service.templates.size(), 1);
    QCOMPARE(m_service.templates.constFirst().png, FakeWebService::picturePng());
    // run() sets `got` back to null for each operation, so the order is tested afresh for each of
    // the three signals.
    QVERIFY(run([&](KyNetworkManager *m) { m->modifySignTmpl(id, "", "false", m_engine.globalObject().property("done")); }).success);
    QVERIFY(run([&](KyNetworkManager *m) { m->deleteSignTmpl(QVariantList{ id }, m_engine.globalObject().property("done")); }).success);
    // The listener writes to the local list `order`, while its context object outlives this
    // function, so the connection has to end here.
    disconnect(connection);
    // The signal argument tells the kind of change: 0 for insert, 2 for modify, 1 for delete.
    QCOMPARE(order, QStringList({ "signal 0 true", "signal 2 true", "signal 1 true" }));
    QCOMPARE(changed.size(), 3);
    QVERIFY(m_service.templates.isEmpty());
}

void ServiceOperationsTest::failedChangeAnnouncesNothing()
{
    QSignalSpy changed(m_manager, &KyNetworkManager::signTmplsChanged);
    // Two kinds of failure are covered: a broken HTTP reply here, and a well-formed reply with an
    // error code below.
    m_service.setScenario("/signTmpl", FakeWebService::Scenario::Http500);
    QVERIFY(!run([&](KyNetworkManager *m) { m->deleteSignTmpl(QVariantList{ 1 }, m_engine.globalObject().property("done")); }).success);
    m_service.setScenario("/signTmpl", FakeWebService::Scenario::Code1012);
    QVERIFY(!run([&](KyNetworkManager *m) { m->insertSignTmpl("", "ab", "", m_engine.globalObject().property("done")); }).success);
    // No extra wait is needed, because a signal would have come before the callback that run()
    // waited for.
    QCOMPARE(changed.size(), 0);
}

// Code -1 stands for replies that yield no usable object. An array is valid JSON but fails just
// like an empty body. A reply without a code counts as success with 0, while a non-zero code is
// passed on with the service's own message.
void ServiceOperationsTest::repliesOfEveryScenario_data()
{
    QTest::addColumn<FakeWebService::Scenario>("scenario");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg");
    QTest::newRow("HTTP 500") << FakeWebService::Scenario::Http500 << false << -1 << QString();
    QTest::newRow("empty body") << FakeWebService::Scenario::EmptyBody << false << -1 << "Failed to parse JSON response";
    QTest::newRow("array body") << FakeWebService::Scenario::ArrayBody << false << -1 << "Failed to parse JSON response";
    QTest::newRow("missing code") << FakeWebService::Scenario::MissingCode << true << 0 << "x";
    QTest::newRow("code 1012") << FakeWebService::Scenario::Code1012 << false << 1012 << QStringLiteral("登录已过期");
    // Late, but within the ten seconds that run() allows.
    QTest::newRow("slow") << FakeWebService::Scenario::Slow << true << 0 << "success";
}

void ServiceOperationsTest::repliesOfEveryScenario()
{
    QFETCH(FakeWebService::Scenario, scenario);
    QFETCH(bool, success);
    QFETCH(int, code);
    QFETCH(QString, msg);
    // Scenarios are keyed by the route without the "/api" prefix.
    m_service.setScenario("/wechat/code/scan", scenario);
    const Outcome outcome = run([&](KyNetworkManager *m) {
        m->getWechatLoginResult("s", m_engine.globalObject().property("done"));
    });
    QVERIFY(outcome.called);
    QCOMPARE(outcome.success, success);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.msg, msg);
    // Callers can rely on failure data being empty, whatever the reply contained.
    if (!success)
        QVERIFY(outcome.data.isEmpty());
}

void ServiceOperationsTest::noServiceConfiguredSendsNothing()
{
    // init() already emptied the test addresses, so now no address is left at all. The callback
    // must still come, or a view would wait for ever.
    m_manager->setProductBaseUrl(QString());
    const Outcome outcome = run([&](KyNetworkManager *m) { m->getSignTmpl(m_engine.globalObject().property("done")); });
    QVERIFY(outcome.called);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.msg, QStringLiteral("未配置服务"));
    QVERIFY(!KyAppSettings::instance()->serviceConfigured());
    QTest::qWait(50);
    QVERIFY(m_service.requests().isEmpty());
}

void ServiceOperationsTest::signedOutRequestsCarryNoToken()
{
    KyAppSettings::instance()->user()->setToken(m_service.loginToken);
    const Outcome signedIn = run([&](KyNetworkManager *m) { m->getSignTmpl(m_engine.globalObject().property("done")); });
    QVERIFY2(signedIn.success, qPrintable(QString::number(signedIn.code) + signedIn.msg));
    // Requests pile up within a test, so the last one is the one just sent.
    QCOMPARE(m_service.requests().constLast().header("token"), m_service.loginToken.toUtf8());
    // The token is changed between two otherwise equal calls to show that it is read for each
    // request and not kept from the first.
    KyAppSettings::instance()->user()->setToken(QString());
    const Outcome outcome = run([&](KyNetworkManager *m) { m->getSignTmpl(m_engine.globalObject().property("done")); });
    QCOMPARE(outcome.code, 401);
    QVERIFY(!m_service.requests().constLast().hasHeader("token"));
}

void ServiceOperationsTest::logWithholdsTokensAndSignatures()
{
    m_manager->setIsTest(2);
    m_manager->setProductBaseUrl(m_service.url("/api"));
    g_log.clear();
    qInstallMessageHandler(captureLog);
    // Debug messages have to be switched on, otherwise the search below would pass merely because
    // nothing was logged.
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.*.debug=true"));
    const QString picture = FakeWebService::pictureDataUrl(40, 20);
    // Skips the 22 characters of "data:image/png;base64," to leave the bare Base64 text, the form
    // in which the picture is sent.
    const QString body = picture.mid(22);
    KyAppSettings::instance()->user()->setToken(QStringLiteral("TOKEN-in-header-xyz"));
    run([&](KyNetworkManager *m) { m->getWechatLoginResult("STATE-secret-0123456789", m_engine.globalObject().property("done")); });
    run([&](KyNetworkManager *m) { m->insertSignTmpl("", picture, "", m_engine.globalObject().property("done")); });
    run([&](KyNetworkManager *m) { m->bgRemoveImgSignTmpl(picture, m_engine.globalObject().property("done")); });
    run([&](KyNetworkManager *m) { m->previewSignTmpl("签名", 1, m_engine.globalObject().property("done")); });
    run([&](KyNetworkManager *m) { m->getSignScanCode(m_engine.globalObject().property("done")); });
    m_service.scanPollsBeforeSignature = 0;
    run([&](KyNetworkManager *m) { m->getSignScanMessage(m_service.scanId, m_engine.globalObject().property("done")); });
    // Handler and filter rules are put back before the checks, since a failed check leaves the
    // function at once.
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());

    const QString log = g_log.join('\n');
    // Proves that requests were logged at all, which gives the absence checks their meaning.
    QVERIFY2(log.contains(QStringLiteral("🟡 POST 请求: ")), qPrintable(log.left(300)));
    // Only the first 40 characters of the picture are searched for, so a log line that shortens it
    // is caught as well.
    for (const QString &secret : { QStringLiteral("TOKEN-in-header-xyz"), QStringLiteral("STATE-secret-0123456789"),
                                   m_service.loginToken, body.left(40), QStringLiteral("iVBORw0KGgo") })
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

Outcome ServiceOperationsTest::download(const QString &url, const QString &savePath)
{
    Outcome outcome;
    m_manager->downloadImage(url, savePath, recorder(&outcome));
    // The QTRY macros leave the enclosing function with a bare return, which does not compile in
    // one that returns an Outcome. The lambda gives them a void function to leave.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000); }();
    return outcome;
}

void ServiceOperationsTest::downloadStoresAPicture()
{
    // Set only so that its absence from the picture request can be checked below.
    KyAppSettings::instance()->user()->setToken(QStringLiteral("never-sent-with-pictures"));
    // Serves a 30 by 20 JPEG made in memory, while the target name ends in .png, so the name and
    // the served format differ on purpose.
    m_service.setFile("/pictures/a.jpg", QImage(QSize(30, 20), QImage::Format_RGB32).isNull() ? QByteArray() : [] {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }(), "image/jpeg");
    // The space and the "#" test the conversion from file address to path: an unescaped "#" would
    // start a fragment and cut the name to "a b".
    const QString local = m_dir.filePath("a b#1.png");
    const QString fileUrl = QUrl::fromLocalFile(local).toString();
    const Outcome outcome = download(m_service.url("/pictures/a.jpg"), fileUrl);
    QVERIFY(outcome.success);
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.msg, QStringLiteral("图片下载成功"));
    // The path is reported in the form the caller passed, here a file address and not a local
    // path.
    QCOMPARE(outcome.data.value("savePath").toString(), fileUrl);
    const QImage stored(local);
    QCOMPARE(stored.size(), QSize(30, 20));
    QVERIFY(!m_service.requests().constLast().hasHeader("token"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{ "a b#1.png" });
}

void ServiceOperationsTest::downloadFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<QString>("msgStart");
    QTest::newRow("HTTP error") << "/missing.png" << "e1.png" << QStringLiteral("下载图片失败:");
    QTest::newRow("not a picture") << "/pictures/page.html" << "e2.png" << QStringLiteral("下载图片失败:");
    QTest::newRow("empty body") << "/pictures/empty.png" << "e3.png" << QStringLiteral("下载图片失败:");
    // The picture itself is fine here. The missing target folder gives a different message from a
    // failed transfer.
    QTest::newRow("folder missing") << "/pictures/ok.png" << "no/such/folder/e4.png" << QStringLiteral("无法下载图片");
    // This row and the next hold whole addresses, which the test uses as they stand instead of
    // asking the fake for one.
    QTest::newRow("plain http elsewhere") << "http://example.org/a.png" << "e5.png" << QStringLiteral("下载图片失败:");
    QTest::newRow("file address") << "file:///etc/hostname" << "e6.png" << QStringLiteral("下载图片失败:");
}

void ServiceOperationsTest::downloadFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, saveName);
    QFETCH(QString, msgStart);
    m_service.setFile("/pictures/page.html", "<html><body>not a picture</body></html>", "text/html");
    m_service.setFile("/pictures/empty.png", QByteArray(), "image/png");
    m_service.setFile("/pictures/ok.png", FakeWebService::picturePng(), "image/png");
    const QString url = path.startsWith('/') ? m_service.url(path) : path;
    const QString local = m_dir.filePath(saveName);
    const Outcome outcome = download(url, local);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
    // Only the start is compared, as the text after it depends on the cause.
    QVERIFY2(outcome.msg.startsWith(msgStart), qPrintable(outcome.msg));
    QVERIFY(outcome.data.isEmpty());
    // A failed download must not leave an empty or partial file under the target name.
    QVERIFY(!QFileInfo::exists(local));
}

void ServiceOperationsTest::downloadIsCapped()
{
    // Begins with a real picture, so size is what sets it apart from the accepted ones. The
    // padding alone is already 1024 bytes over the limit.
    QByteArray huge = FakeWebService::picturePng();
    huge.append(QByteArray(KyNetworkManager::kMaxImageBytes + 1024, 'x'));
    m_service.setFile("/pictures/huge.png", huge, "image/png");
    const QString local = m_dir.filePath("huge.png");
    const Outcome outcome = download(m_service.url("/pictures/huge.png"), local);
    QVERIFY(!outcome.success);
    QVERIFY(!QFileInfo::exists(local));
}

void ServiceOperationsTest::templateIdWithPathPartsStaysInTheFolder()
{
    m_service.templates = { { QStringLiteral("t1"), 1, FakeWebService::picturePng() } };
    // Asks the file helper where a harmless id would be stored and takes that folder as the
    // expected one.
    const QString folder = QFileInfo(KyFileHelper::instance()->getLocalPath(
                                         KyFileHelper::instance()->getSignTmplPath("x")))
                               .absolutePath();
    bool done = false;
    QString savePath;
    KySignTemplateFiles::instance()->saveSignTmpl(
        m_service.url("/img/t1.png"), "../../x", [&](bool success, int, const QString &, const QJsonObject &data) {
            // Set before the check because a failing QVERIFY leaves only this lambda. The wait
            // then still ends, and the empty savePath makes the later checks fail.
            done = true;
            QVERIFY(success);
            savePath = data.value("savePath").toString();
        });
    QTRY_VERIFY(done);
    const QFileInfo stored(KyFileHelper::instance()->getLocalPath(savePath));
    QVERIFY(stored.isFile());
    // Equality also excludes subfolders: the file must lie directly in the template folder.
    QCOMPARE(stored.absolutePath(), folder);
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("../../x.png")));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath("../../x")));
}

void ServiceOperationsTest::loginPageAddressEncodesEveryValue()
{
    // The values contain "&", "=", "?" and a space, which would split or break the query if they
    // were inserted unescaped.
    const QVariantMap info{ { "app_id", "wx&id=evil" },
                            { "scope", "snsapi login" },
                            { "redirect_url", "https://cb.example/r?a=1&b=2" },
                            { "expireMin", 5 } };
    const QString state = m_manager->newLoginState();
    // Strict mode rejects badly encoded addresses, where the default mode would quietly repair
    // them and hide the mistake.
    const QUrl page(m_manager->loginPageAddress(state, info), QUrl::StrictMode);
    QVERIFY(page.isValid());
    QCOMPARE(page.scheme(), QStringLiteral("http"));
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(page.path(), QStringLiteral("/static/varnel/login/qrcode.html"));
    const QString raw = page.query(QUrl::FullyEncoded);
    // Compares the encoded text itself. A space must be %20, and app_id and redirect_url appear
    // under the names appid and redirect_uri.
    QVERIFY2(raw.startsWith("appid=wx%26id%3Devil&scope=snsapi%20login&redirect_uri=https%3A%2F%2Fcb.example%2Fr%3Fa%3D1%26b%3D2&baseUrl="),
             qPrintable(raw));
    const QUrlQuery query(page);
    // An unescaped "&" would raise the count: "wx&id=evil" would add a seventh item called id.
    QCOMPARE(query.queryItems().size(), 6);
    QCOMPARE(query.queryItemValue("appid", QUrl::FullyDecoded), QStringLiteral("wx&id=evil"));
    QCOMPARE(query.queryItemValue("baseUrl", QUrl::FullyDecoded), m_service.url("/api"));
    QCOMPARE(query.queryItemValue("expireMin"), QStringLiteral("5"));
    QCOMPARE(query.queryItemValue("state"), state);
}

// Plain http is accepted for the loopback address in the previous test, but not for another host.
void ServiceOperationsTest::loginPageNeedsAConfiguredStaticHost_data()
{
    QTest::addColumn<QString>("staticBase");
    QTest::newRow("none") << QString();
    QTest::newRow("plain http elsewhere") << "http://static.example.org";
    QTest::newRow("not a web address") << "file:///tmp";
}

void ServiceOperationsTest::loginPageNeedsAConfiguredStaticHost()
{
    QFETCH(QString, staticBase);
    m_manager->setProductBaseOssUrl(staticBase);
    // An empty address is the sign that no page can be opened.
    QVERIFY(m_manager->loginPageAddress("abc", { { "app_id", "a" } }).isEmpty());
    // The test system's static host is used only when the test system is.
    m_manager->setTestBaseOssUrl(m_service.url("/test-static"));
    // In mode 2 the test address is ignored although it is usable; only the switch to mode 1 below
    // makes it count.
    m_manager->setIsTest(2);
    QVERIFY(m_manager->loginPageAddress("abc", {}).isEmpty());
    m_manager->setIsTest(1);
    // The page address also carries the service address as baseUrl, so mode 1 is given one of its
    // own.
    m_manager->setTestBaseUrl(m_service.url("/test-api"));
    QVERIFY(m_manager->loginPageAddress("abc", {}).startsWith(m_service.url("/test-static/")));
}

void ServiceOperationsTest::loginStatesAreLongAndFresh()
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString state = m_manager->newLoginState();
        QVERIFY(state.size() >= 22);
        // A state must also pass the manager's own check for plain ids.
        QVERIFY(KyNetworkManager::isPlainId(state));
        seen.insert(state);
    }
    // The set drops duplicates, so 50 entries mean that no state was repeated.
    QCOMPARE(seen.size(), 50);
}

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file; without
// it the test slots would have no meta-object to be found through.
QUILLO_TEST_MAIN(ServiceOperationsTest)
#include "tst_serviceoperations.moc"
