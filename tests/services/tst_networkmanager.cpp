/*
 * Sends requests through the shared KyNetworkManager to a FakeWebService and checks both ends:
 * what the service received and what the callbacks were given. Most tests set a reply, call
 * send(), which waits until the callback has run, and then read the recorded requests or the
 * Outcome. The manager and the user in KyAppSettings outlive each test, so init() resets the mode,
 * base addresses, recorded requests and token, and cleanup() resets the timeout and the message
 * handler. The last tests go through KyAppSettings::getUserInfo() and follow the reply into the
 * stored profile.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "networkoutcome.h"
#include "kyappsettings.h"
#include "kynetworkmanager.h"
#include "kywireformat.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QQmlEngine>

namespace {
using Outcome = NetworkOutcome;

// Kept outside the class because a Qt message handler is a plain function with no pointer to a
// test object.
QStringList g_log;
// Keeps the messages of the network category and drops all others while it is installed. The
// category arrives as a C string, so it is wrapped in a QByteArray to compare the text and not the
// pointer.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "quillo.network")
        g_log << message;
}
} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test, for data-driven
// tests around each row. A slot whose name ends in _data supplies the rows of the test it is named
// after.
class NetworkManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encodesParameters_data();
    void encodesParameters();
    void formBodyDecodesToTheValuesSent();
    void getCarriesTheQuery();
    void methodsAndContentType_data();
    void methodsAndContentType();
    void reducesReplies_data();
    void reducesReplies();
    void verboseErrorCarriesTheErrorText();
    void tokenHeaderOnlyWhenSignedIn();
    void testSwitchSelectsTheBase();
    void refusesPlainHttpToOtherHosts();
    void timesOut();
    void repliesInReverseOrderReachTheirOwnCallbacks();
    void scriptCallbackGetsTheFourValues();
    void logWithholdsSecrets();
    void addressesComeFromTheEnvironment();

    void profileRefreshStoresTheReply();
    void profileRefreshWithoutTokenSendsNothing();
    void failedProfileRefreshKeepsTheProfile();

private:
    Outcome send(KyNetworkManager::RequestType method, const QString &path, const QJsonObject &params);
    FakeWebService m_service;
    // The shared instance, fetched in initTestCase() and not deleted here. What a test changes on
    // it lasts until init() sets it again.
    KyNetworkManager *m_manager = nullptr;
};

// Runs before the first init(), which takes its base addresses from the service started here.
void NetworkManagerTest::initTestCase()
{
    QVERIFY(m_service.start());
    m_manager = KyNetworkManager::instance();
}

// The production and test bases lead to the same service and differ only in their path prefix, so
// the recorded path tells which one was used. Clearing the requests lets a test count them from
// zero, and the empty token means that nobody is signed in.
void NetworkManagerTest::init()
{
    m_manager->setIsTest(0);
    m_manager->setProductBaseUrl(m_service.url("/api"));
    m_manager->setTestBaseUrl(m_service.url("/test-api"));
    m_service.clearRequests();
    KyAppSettings::instance()->user()->setToken(QString());
}

// Runs after a failed test too. A check that returns early from timesOut() or
// logWithholdsSecrets() therefore leaves neither the short timeout nor the capturing handler to
// the next test.
void NetworkManagerTest::cleanup()
{
    qunsetenv("QUILLO_SERVICE_TIMEOUT_MS");
    qInstallMessageHandler(nullptr);
}

// Sends one request without a script callback and waits up to ten seconds for the program's
// callback. If none comes, the test is marked as failed and the returned outcome still has called
// set to false.
Outcome NetworkManagerTest::send(KyNetworkManager::RequestType method, const QString &path, const QJsonObject &params)
{
    Outcome outcome;
    m_manager->sendRequest(method, path, params, QJSValue(), recorder(&outcome));
    // The macro contains a plain return, which would not compile in a function that returns an
    // Outcome, so it sits in a lambda that returns nothing.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000); }();
    return outcome;
}

// The rows fix the text form of the parameters: pairs sorted by name, names and values
// percent-encoded as UTF-8, pairs joined by an ampersand.
void NetworkManagerTest::encodesParameters_data()
{
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("none") << QJsonObject() << QByteArray();
    // The order goes by character code, which puts the capital C before a and b.
    QTest::newRow("names ascending") << QJsonObject{ { "b", "2" }, { "a", "1" }, { "C", "3" } }
                                     << QByteArray("C=3&a=1&b=2");
    QTest::newRow("kinds") << QJsonObject{ { "n", 42 }, { "t", true }, { "f", false }, { "neg", -7 } }
                           << QByteArray("f=false&n=42&neg=-7&t=true");
    // A percent sign followed by two hex digits counts as an escape made earlier and is passed
    // through. Encoding it again would give %252B, which the server would decode to the text %2B.
    QTest::newRow("prepared escape kept") << QJsonObject{ { "img", "ab%2Bcd%2B" } } << QByteArray("img=ab%2Bcd%2B");
    // A bare plus has to be escaped because form decoding reads it as a space.
    QTest::newRow("plain plus encoded") << QJsonObject{ { "text", "A+B" } } << QByteArray("text=A%2BB");
    // Neither percent sign starts a valid escape, as one is followed by a space and the other by
    // "zz". Both become %25, and the space becomes %20.
    QTest::newRow("lone percent") << QJsonObject{ { "p", "100% %zz" } } << QByteArray("p=100%25%20%25zz");
    QTest::newRow("reserved") << QJsonObject{ { "q", "a&b=c/d?e#f" } } << QByteArray("q=a%26b%3Dc%2Fd%3Fe%23f");
    QTest::newRow("utf-8") << QJsonObject{ { "名", "签名" } } << QByteArray("%E5%90%8D=%E7%AD%BE%E5%90%8D");
    // The name and the equals sign stay when the value is empty, so the server can tell an empty
    // parameter from an absent one.
    QTest::newRow("empty value") << QJsonObject{ { "tmplId", "" } } << QByteArray("tmplId=");
}

void NetworkManagerTest::encodesParameters()
{
    QFETCH(QJsonObject, params);
    QFETCH(QByteArray, expected);
    QCOMPARE(KyWireFormat::encodeParams(params), expected);
}

// Checks the encoding from the receiving end: the service decodes the body, and the values must
// come out as meant. One value carries plus signs that are already escaped, the other a typed plus
// between spaces and Chinese text.
void NetworkManagerTest::formBodyDecodesToTheValuesSent()
{
    const QJsonObject params{ { "sign2Image", "iVBOR%2Bw%2B%2B==" }, { "text", "张三 + 李四" }, { "n", 3 } };
    const Outcome outcome = send(KyNetworkManager::Post, "/signTmpl", params);
    QVERIFY(outcome.success);
    QCOMPARE(m_service.requests().size(), 1);
    const QMap<QString, QString> form = m_service.requests().first().form();
    // The server reads the prepared escapes as plus signs, and a typed plus stays a plus.
    QCOMPARE(form.value("sign2Image"), QStringLiteral("iVBOR+w++=="));
    QCOMPARE(form.value("text"), QStringLiteral("张三 + 李四"));
    QCOMPARE(form.value("n"), QStringLiteral("3"));
}

// Since send() waits for each callback, the requests are recorded in the order of these calls. The
// parameters of a GET go into the query, sorted by name, and the body stays empty.
void NetworkManagerTest::getCarriesTheQuery()
{
    send(KyNetworkManager::Get, "/version", QJsonObject{ { "version", "1.1.0" }, { "os", 1 }, { "arch", 2 } });
    send(KyNetworkManager::Get, "/userInfo", QJsonObject());
    send(KyNetworkManager::Get, "/scancode/message/42", QJsonObject());
    const QList<FakeWebService::Request> requests = m_service.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).path, QStringLiteral("/api/version"));
    QCOMPARE(requests.at(0).rawQuery, QByteArray("arch=2&os=1&version=1.1.0"));
    QVERIFY(requests.at(0).body.isEmpty());
    QCOMPARE(requests.at(1).path, QStringLiteral("/api/userInfo"));
    // Without parameters the query is empty.
    QVERIFY(requests.at(1).rawQuery.isEmpty());
    QCOMPARE(requests.at(2).path, QStringLiteral("/api/scancode/message/42"));
    QVERIFY(requests.at(2).rawQuery.isEmpty());
}

// POST, PUT and DELETE carry their parameters in the body, in the form that encodesParameters()
// checks.
void NetworkManagerTest::methodsAndContentType_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("post") << int(KyNetworkManager::Post) << QByteArray("POST") << QJsonObject{ { "state", "s1" } }
                          << QByteArray("state=s1");
    QTest::newRow("post without parameters") << int(KyNetworkManager::Post) << QByteArray("POST") << QJsonObject()
                                             << QByteArray();
    QTest::newRow("put") << int(KyNetworkManager::Put) << QByteArray("PUT")
                         << QJsonObject{ { "tmplId", "7" }, { "up", false } } << QByteArray("tmplId=7&up=false");
    // A body on DELETE is unusual in HTTP, but here the parameters travel in it as for the other
    // two methods.
    QTest::newRow("delete carries a body") << int(KyNetworkManager::Del) << QByteArray("DELETE")
                                           << QJsonObject{ { "tmplIds", "9" } } << QByteArray("tmplIds=9");
}

void NetworkManagerTest::methodsAndContentType()
{
    QFETCH(int, method);
    QFETCH(QByteArray, verb);
    QFETCH(QJsonObject, params);
    QFETCH(QByteArray, body);

    send(KyNetworkManager::RequestType(method), "/signTmpl", params);
    QCOMPARE(m_service.requests().size(), 1);
    const FakeWebService::Request request = m_service.requests().first();
    QCOMPARE(request.method, verb);
    QCOMPARE(request.body, body);
    // Holds for the row without parameters too: the form type is declared even when the body is
    // empty.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

// A reply is reduced in steps. An HTTP error or a body that is no JSON object gives code -1.
// Otherwise the object's code decides: 0 means success, and a code that is absent or not a whole
// number within int range counts as 0. The data reaches the caller only on success and only if it
// is an object, and a message that is not text becomes empty.
void NetworkManagerTest::reducesReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QJsonObject>("data");

    // The HTTP status wins over the body: although the body claims code 0, neither its message nor
    // its data gets through.
    QTest::newRow("http error with json body")
        << 500 << QByteArray(R"({"code":0,"msg":"fine","data":{"a":1}})") << false << -1 << QString() << QJsonObject();
    QTest::newRow("empty body") << 200 << QByteArray() << false << -1 << "Failed to parse JSON response"
                                << QJsonObject();
    QTest::newRow("json array") << 200 << QByteArray("[1,2]") << false << -1 << "Failed to parse JSON response"
                                << QJsonObject();
    QTest::newRow("lone value") << 200 << QByteArray("5") << false << -1 << "Failed to parse JSON response"
                                << QJsonObject();
    QTest::newRow("object without code") << 200 << QByteArray(R"({"msg":"x"})") << true << 0 << "x" << QJsonObject();
    QTest::newRow("code 0 with data") << 200 << QByteArray(R"({"code":0,"msg":"ok","data":{"uid":"u1","n":2}})")
                                      << true << 0 << "ok" << QJsonObject{ { "uid", "u1" }, { "n", 2 } };
    // Data of another kind than an object does not make the call fail; the caller gets an empty
    // object.
    QTest::newRow("code 0 with array data") << 200 << QByteArray(R"({"code":0,"data":[1]})") << true << 0 << QString()
                                            << QJsonObject();
    // On a failure reported by the service the code and message are passed on, but the data is
    // dropped.
    QTest::newRow("code 1012") << 200 << QByteArray(R"({"code":1012,"msg":"二维码已过期","data":{"a":1}})") << false
                               << 1012 << "二维码已过期" << QJsonObject();
    QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"5","msg":7})") << true << 0 << QString()
                                  << QJsonObject();
    // 4294967296 is two to the power of 32, one more than 32 bits can hold, so the code falls back
    // to 0 and the reply counts as a success.
    QTest::newRow("code out of range") << 200 << QByteArray(R"({"code":4294967296})") << true << 0 << QString()
                                       << QJsonObject();
    QTest::newRow("fractional code") << 200 << QByteArray(R"({"code":1.5})") << true << 0 << QString()
                                     << QJsonObject();
}

void NetworkManagerTest::reducesReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(int, code);
    QFETCH(QString, msg);
    QFETCH(QJsonObject, data);

    // The reply is registered under the full path, whereas send() gets the path without the /api
    // prefix that init() put into the base address.
    m_service.setReply("/api/reply", status, body);
    const Outcome outcome = send(KyNetworkManager::Get, "/reply", QJsonObject());
    QCOMPARE(outcome.success, success);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.msg, msg);
    QCOMPARE(outcome.data, data);
}

// In mode 2 an HTTP error comes with a message that starts with "Reply error: ". In mode 0 the
// message is empty, as the first row of reducesReplies_data() shows; the code is -1 in both.
void NetworkManagerTest::verboseErrorCarriesTheErrorText()
{
    m_manager->setIsTest(2);
    m_service.setReply("/api/broken", 404, "{}");
    const Outcome outcome = send(KyNetworkManager::Get, "/broken", QJsonObject());
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
    QVERIFY2(outcome.msg.startsWith("Reply error: "), qPrintable(outcome.msg));
}

// The token is set between two requests of the same manager, so it has to be looked up for each
// request and not once at the start. While it is empty the header is left out altogether, and
// characters outside ASCII are sent as UTF-8 bytes.
void NetworkManagerTest::tokenHeaderOnlyWhenSignedIn()
{
    send(KyNetworkManager::Get, "/userInfo", QJsonObject());
    KyAppSettings::instance()->user()->setToken(QStringLiteral("tok-值"));
    send(KyNetworkManager::Post, "/userInfo", QJsonObject());
    const QList<FakeWebService::Request> requests = m_service.requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests.at(0).hasHeader("token"));
    QCOMPARE(requests.at(1).header("token"), QStringLiteral("tok-值").toUtf8());
}

// Only mode 1 uses the test base. Mode 2 turns on the log and longer error messages and keeps the
// production address, so it must not be treated as a second test mode.
void NetworkManagerTest::testSwitchSelectsTheBase()
{
    m_manager->setIsTest(1);
    send(KyNetworkManager::Get, "/a", QJsonObject());
    m_manager->setIsTest(2); // logs, but talks to production
    send(KyNetworkManager::Get, "/b", QJsonObject());
    QCOMPARE(m_service.requests().at(0).path, QStringLiteral("/test-api/a"));
    QCOMPARE(m_service.requests().at(1).path, QStringLiteral("/api/b"));
}

// A refused address still leads to a callback, with success false and code -1, so the caller is
// not left waiting. The token is set because a request that went out would carry it in a header.
void NetworkManagerTest::refusesPlainHttpToOtherHosts()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("secret-token"));
    m_manager->setProductBaseUrl(QStringLiteral("http://example.com/api"));
    const Outcome outcome = send(KyNetworkManager::Get, "/userInfo", QJsonObject());
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
    QVERIFY(m_service.requests().isEmpty());
}

// The variable is set long after the manager was created and must still apply to this request. The
// service holds the connection without answering, so the callback can come only from the timeout
// of 300 ms, far below the ten seconds that send() waits.
void NetworkManagerTest::timesOut()
{
    qputenv("QUILLO_SERVICE_TIMEOUT_MS", "300");
    FakeWebService::Reply silent;
    silent.hang = true;
    m_service.setReply("/api/slow", silent);
    const Outcome outcome = send(KyNetworkManager::Get, "/slow", QJsonObject());
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
}

// Both requests are under way at once, and the 300 ms delay makes the first one finish last. Each
// callback notes its turn and then hands its values to its own recorder, so a mix-up would show in
// the messages and codes as well as in the order.
void NetworkManagerTest::repliesInReverseOrderReachTheirOwnCallbacks()
{
    FakeWebService::Reply slow;
    slow.body = R"({"code":0,"msg":"first"})";
    slow.delayMs = 300;
    m_service.setReply("/api/first", slow);
    m_service.setReply("/api/second", 200, R"({"code":7,"msg":"second"})");
    Outcome first, second;
    QStringList order;
    m_manager->sendRequest(KyNetworkManager::Get, "/first", {}, QJSValue(),
                           [&](bool s, int c, const QString &m, const QJsonObject &d) {
                               order << "first";
                               recorder(&first)(s, c, m, d);
                           });
    m_manager->sendRequest(KyNetworkManager::Get, "/second", {}, QJSValue(),
                           [&](bool s, int c, const QString &m, const QJsonObject &d) {
                               order << "second";
                               recorder(&second)(s, c, m, d);
                           });
    // Waiting for both also keeps the local variables that the callbacks refer to alive until the
    // callbacks have run.
    QTRY_VERIFY(first.called && second.called);
    QCOMPARE(order, (QStringList{ "second", "first" }));
    QCOMPARE(first.msg, QStringLiteral("first"));
    QVERIFY(first.success);
    QCOMPARE(second.code, 7);
    QVERIFY(!second.success);
}

// Passes a JavaScript function and a C++ callback with the same request and expects both to run.
// The script variable got stays null until done() is called, which is what the wait below looks
// for.
void NetworkManagerTest::scriptCallbackGetsTheFourValues()
{
    QJSEngine engine;
    // Has to come before newQObject(): an object without a parent would otherwise belong to the
    // script engine, whose garbage collection could delete the shared manager.
    QQmlEngine::setObjectOwnership(m_manager, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty("client", engine.newQObject(m_manager));
    engine.evaluate("var got = null; function done(s, c, m, d) { got = [s, c, m, d.tmplId]; }");
    m_service.setReply("/api/signTmpl", 200, R"({"code":0,"msg":"ok","data":{"tmplId":"t9"}})");
    Outcome outcome;
    m_manager->sendRequest(KyNetworkManager::Get, "/signTmpl", {}, engine.globalObject().property("done"),
                           recorder(&outcome));
    QTRY_VERIFY(engine.evaluate("got !== null").toBool());
    // Checked without waiting: once the script function has run, the program's callback must have
    // run as well.
    QVERIFY(outcome.called);
    // Reading tmplId inside the function shows that the data arrives as a script object and not as
    // text.
    QCOMPARE(engine.evaluate("got.join('|')").toString(), QStringLiteral("true|0|ok|t9"));

    // A script value that is no function is skipped; the program's callback still runs.
    Outcome second;
    m_manager->sendRequest(KyNetworkManager::Get, "/signTmpl", {}, QJSValue(QJSValue::UndefinedValue),
                           recorder(&second));
    QTRY_VERIFY(second.called);
}

// Secrets are placed in the token header, the request's parameters and the reply's data. Harmless
// values stand next to them in the request and the reply; finding those in the log proves that it
// was captured, so that missing secrets cannot just mean an empty log.
void NetworkManagerTest::logWithholdsSecrets()
{
    const QString image = "data:image/png;base64," + QString(600, 'A');
    KyAppSettings::instance()->user()->setToken(QStringLiteral("TOKEN-9f8e7d"));
    m_manager->setIsTest(2);
    m_service.setReply("/api/bgRemoveImg", 200,
                       QJsonDocument(QJsonObject{ { "code", 0 },
                                                  { "data", QJsonObject{ { "base64", QString(900, 'Q') },
                                                                         { "token", "REPLY-TOKEN-1" },
                                                                         { "name", "visible-name" } } } })
                           .toJson());
    g_log.clear();
    qInstallMessageHandler(captureLog);
    // Debug messages of a category can be switched off by filter rules; this rule makes sure that
    // they reach captureLog().
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.network.debug=true"));
    send(KyNetworkManager::Post, "/bgRemoveImg",
         QJsonObject{ { "imgBase64", image }, { "state", "STATE-abc123" }, { "kind", "visible-kind" } });
    // The handler is taken out before the checks, so that messages from here on are not swallowed
    // by captureLog().
    qInstallMessageHandler(nullptr);

    const QString log = g_log.join('\n');
    QVERIFY2(log.contains("visible-kind"), qPrintable(log));
    QVERIFY(log.contains("visible-name"));
    QVERIFY(log.contains(QStringLiteral("🟡 POST 请求: ") + m_service.url("/api/bgRemoveImg")));
    // The two long values are searched for as runs of 100 characters. A log that shortens such a
    // value to fewer than 100 passes, while one that prints all 600 or 900 fails. The failure text
    // shows at most 20 characters of the value.
    for (const QString &secret : { QStringLiteral("TOKEN-9f8e7d"), QStringLiteral("STATE-abc123"),
                                   QStringLiteral("REPLY-TOKEN-1"), QString(100, 'A'), QString(100, 'Q') })
        QVERIFY2(!log.contains(secret), qPrintable(secret.left(20)));
}

// The variable is read when reloadConfig() is called, and the address found there stays in use
// after the variable is gone. The next init() puts the usual base back.
void NetworkManagerTest::addressesComeFromTheEnvironment()
{
    qputenv("QUILLO_API_BASE", m_service.url("/from-env").toUtf8());
    m_manager->reloadConfig();
    // Unset before the first check, since a failing check returns at once and cleanup() does not
    // clear this variable.
    qunsetenv("QUILLO_API_BASE");
    QCOMPARE(m_manager->productBaseUrl(), m_service.url("/from-env"));
    send(KyNetworkManager::Get, "/x", QJsonObject());
    QCOMPARE(m_service.requests().first().path, QStringLiteral("/from-env/x"));

    // QML reads the addresses but cannot write them.
    const QMetaObject *meta = m_manager->metaObject();
    for (const char *name : { "isTest", "testBaseUrl", "productBaseUrl", "testBaseOssUrl", "productBaseOssUrl" })
        QVERIFY2(!meta->property(meta->indexOfProperty(name)).isWritable(), name);
}

// The refresh reports its end through userInfoSaved, so the test waits for that signal before it
// looks at the fields. The reply's kinds are converted on the way: the number 12345 becomes the
// text "12345", and a payStatus of 1 becomes true. The reply holds no token, and the stored one
// must survive that.
void NetworkManagerTest::profileRefreshStoresTheReply()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    user->setToken(QStringLiteral("t-1"));
    m_service.setReply("/api/userInfo", 200,
                       R"({"code":0,"data":{"username":"张三","uid":12345,"payStatus":1,"registerTime":1700000000}})");
    QSignalSpy saved(user, &KyUserModel::userInfoSaved);
    KyAppSettings::instance()->getUserInfo();
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(m_service.requests().first().header("token"), QByteArray("t-1"));
    QCOMPARE(user->username(), QStringLiteral("张三"));
    QCOMPARE(user->uid(), QStringLiteral("12345"));
    QVERIFY(user->payStatus());
    QCOMPARE(user->registerTime(), 1700000000);
    QCOMPARE(user->token(), QStringLiteral("t-1"));
    // The user object is shared by all tests, and init() resets only its token, so the rest of the
    // profile is cleared here.
    user->clear();
}

// The token is empty after init(). That nothing is sent cannot be waited for, so a stray request
// gets 200 ms to arrive before the check.
void NetworkManagerTest::profileRefreshWithoutTokenSendsNothing()
{
    KyAppSettings::instance()->getUserInfo();
    QTest::qWait(200);
    QVERIFY(m_service.requests().isEmpty());
}

// The failure is in the body, code 401 under HTTP status 200. The reply carries another user name,
// which must not be stored, and the token is kept as well, so a failed refresh does not sign the
// user out.
void NetworkManagerTest::failedProfileRefreshKeepsTheProfile()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    user->setToken(QStringLiteral("t-2"));
    user->setUsername(QStringLiteral("kept"));
    m_service.setReply("/api/userInfo", 200, R"({"code":401,"msg":"expired","data":{"username":"other"}})");
    QSignalSpy saved(user, &KyUserModel::userInfoSaved);
    KyAppSettings::instance()->getUserInfo();
    QVERIFY(m_service.waitForRequests(1));
    // The service has seen the request by now, but the reply may still be on its way. Without this
    // pause the checks could pass before the reply was handled at all.
    QTest::qWait(200);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(user->username(), QStringLiteral("kept"));
    QCOMPARE(user->token(), QStringLiteral("t-2"));
    user->clear();
}

QUILLO_TEST_MAIN(NetworkManagerTest)
#include "tst_networkmanager.moc"
