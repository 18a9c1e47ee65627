/*
 * Runs a QtTest suite that drives the timestamp client over loopback sockets. Most cases start a
 * TsaServer in a named mode, send it a SHA-256 hash through getTSAResult, and check either the
 * returned body or the refusal. Bodies that get through are then handed to
 * ky_timestamp_token_from_reply, which has to extract a token for the same hash. The cases share
 * one temporary directory and one set of test keys, made before the first case runs. Some also
 * change process-wide state, namely the lookup hook, tsa_settings and environment variables, so
 * that state has to be considered when adding or reordering cases.
 */
#include "quillotest.h"
#include "testpki.h"
#include "tsaserver.h"

#include "kytimestamptoken.h"
#include "kytsaclient.h"
#include "kytsasettings.h"
#include "kyplatform_socket.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Name servers that do not answer: the lookup waits until the test lets it go.
std::atomic<bool> g_answer{ false };

int silentLookup(const char *, sockaddr_in *)
{
    // Waits at most 3000 steps of 10 ms, about 30 s, so the thread ends even if g_answer is never
    // set.
    for (int i = 0; i < 3000 && !g_answer; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return -1;
}

// Every name is the loopback address.
int loopbackLookup(const char *, sockaddr_in *address)
{
    // inet_pton returns 1 on success, which is turned into the hook's 0. Only sin_addr is written;
    // the port has to come from the caller.
    return inet_pton(AF_INET, "127.0.0.1", &address->sin_addr) == 1 ? 0 : -1;
}
} // namespace

// The timestamp client against real local authorities: the bytes it sends, the
// replies it accepts and every kind of reply it must refuse without harm.
class TestTsaClient : public QObject
{
    Q_OBJECT

private:
    // Keys, the captured request and the token files all go here, and Qt removes the directory
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    TestPki m_pki;

    static QByteArray hashOf(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    }

    // The pointer is borrowed from the array, so the array must outlive the call that uses it and
    // stay unmodified.
    static const unsigned char *bytes(const QByteArray &data)
    {
        return reinterpret_cast<const unsigned char *>(data.constData());
    }

    // Asks the authority on port for a token over hash; the reply body, empty when none.
    static QByteArray exchange(int port, const QByteArray &hash, size_t capacity = 8000)
    {
        std::vector<unsigned char> reply(capacity);
        const int n = getTSAResult("127.0.0.1", port, "/Timestamp/rfctime.do", bytes(hash), reply.data(), capacity);
        // A result of 0 gives an empty array, which is how the cases recognise a refused exchange.
        return QByteArray(reinterpret_cast<const char *>(reply.data()), n);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // A failure here makes QtTest skip the test functions, since the servers need these keys.
        QVERIFY2(m_pki.make(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));
    }

    void sendsTheFixedRequest()
    {
        const QString capture = m_dir.filePath(QStringLiteral("request.bin"));
        TsaServer server(QStringLiteral("capture"), m_pki.dir, capture);
        QVERIFY(server.port() > 0);
        const QByteArray hash = hashOf("signature value");
        QVERIFY(!exchange(server.port(), hash).isEmpty());

        QFile file(capture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // The DER request is a 24-byte prefix, the 32-byte hash and a 3-byte suffix, 59 in all.
        // The outer length byte 0x39 is 57, the total less its own two header bytes. The prefix
        // holds version 1 and the SHA-256 identifier; the suffix is a true boolean asking for the
        // signer's certificate.
        const QByteArray der = QByteArray::fromHex("30390201013031300d060960864801650304020105000420") + hash
            + QByteArray::fromHex("0101ff");
        QCOMPARE(der.size(), 59);
        // The comparison is byte for byte, so header order and the bare LF line ends are fixed
        // too. The last newline follows the body and is not counted in Content-Length.
        const QByteArray expected = "POST /Timestamp/rfctime.do HTTP/1.1\n"
                                    "Host: 127.0.0.1\n"
                                    "Content-Type: application/timestamp-query\n"
                                    "Content-Length: 59\n"
                                    "Character-Encoding: binary\n"
                                    "Connection: close\n"
                                    "\n"
            + der + "\n";
        QCOMPARE(raw, expected);

        // The builder on its own must give the same bytes that went over the wire.
        unsigned char built[KY_TSA_REQUEST_SIZE];
        ky_tsa_build_request(bytes(hash), built);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(built), KY_TSA_REQUEST_SIZE), der);
    }

    void acceptsAGrantedTokenForOurHash()
    {
        TsaServer server(QStringLiteral("ok"), m_pki.dir);
        const QByteArray hash = hashOf("another signature");
        const QByteArray reply = exchange(server.port(), hash);
        QVERIFY(!reply.isEmpty());

        size_t len = 0;
        unsigned char *token = ky_timestamp_token_from_reply(bytes(reply), size_t(reply.size()), bytes(hash), &len);
        QVERIFY(token);
        // Copies the token before it is released; the caller owns the buffer and frees it with
        // free().
        const QByteArray der(reinterpret_cast<const char *>(token), int(len));
        free(token);

        // The token verifies with openssl against the data whose hash we sent.
        const QString tokenFile = m_dir.filePath(QStringLiteral("token.der"));
        const QString dataFile = m_dir.filePath(QStringLiteral("data.bin"));
        QFile t(tokenFile), d(dataFile);
        QVERIFY(t.open(QIODevice::WriteOnly) && t.write(der) == der.size());
        QVERIFY(d.open(QIODevice::WriteOnly) && d.write("another signature") > 0);
        // Closing flushes QFile's buffers, so openssl reads complete files.
        t.close();
        d.close();
        QByteArray out;
        // The file holds the bare token and not the whole reply, hence -token_in.
        QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                                 { "ts", "-verify", "-data", dataFile, "-in", tokenFile, "-token_in", "-CAfile",
                                   m_pki.caCert, "-untrusted", m_pki.tsaCert },
                                 &out),
                 0);
        QVERIFY(out.contains("Verification: OK"));
    }

    void aReplyIsUsedWhenTheAuthorityKeepsTheConnectionOpen()
    {
        TsaServer server(QStringLiteral("hold"), m_pki.dir);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!exchange(server.port(), hashOf("held")).isEmpty());
        // The complete body ends the exchange; no read waits for the close,
        // which comes 8 s after the reply.
        QVERIFY(timer.elapsed() < 6000);
    }

    void refusesBadReplies_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("bodyDelivered"); // the HTTP layer passes it, the token check refuses it
        QTest::newRow("HTTP 500") << "status500" << false;
        QTest::newRow("truncated body") << "truncated" << false;
        QTest::newRow("huge Content-Length") << "hugelength" << false;
        QTest::newRow("no Content-Length") << "nolength" << false;
        QTest::newRow("token for another imprint") << "wrongimprint" << true;
        QTest::newRow("rejected") << "rejected" << true;
    }

    void refusesBadReplies()
    {
        QFETCH(QString, mode);
        QFETCH(bool, bodyDelivered);
        TsaServer server(mode, m_pki.dir);
        QVERIFY(server.port() > 0);
        const QByteArray hash = hashOf(mode.toUtf8());
        // The pattern matches any non-empty warning. QtTest fails the row if none arrives, so each
        // refusal must also be logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        const QByteArray reply = exchange(server.port(), hash);
        QCOMPARE(!reply.isEmpty(), bodyDelivered);
        if (bodyDelivered) {
            // Starts at a non-zero value so that the check below proves a refusal resets the
            // length.
            size_t len = 123;
            QVERIFY(!ky_timestamp_token_from_reply(bytes(reply), size_t(reply.size()), bytes(hash), &len));
            QCOMPARE(len, size_t(0));
        }
    }

    void aReplyLargerThanTheBufferIsRefused()
    {
        // The same mode succeeds with the default 8000 bytes, so only the 64-byte capacity can
        // cause this refusal.
        TsaServer server(QStringLiteral("ok"), m_pki.dir);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unusable")));
        QVERIFY(exchange(server.port(), hashOf("small"), 64).isEmpty());
    }

    void unreachableOrUnsetAuthorityGivesNothing()
    {
        const QByteArray hash = hashOf("x");
        std::vector<unsigned char> reply(8000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("connect error")));
        QCOMPARE(getTSAResult("127.0.0.1", closedLoopbackPort(), "/ts", bytes(hash), reply.data(), reply.size()), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("port not set")));
        QCOMPARE(getTSAResult("127.0.0.1", 0, "/ts", bytes(hash), reply.data(), reply.size()), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no timestamp authority")));
        QCOMPARE(getTSAResult("", 80, "/ts", bytes(hash), reply.data(), reply.size()), 0);
        // A newline in the path would otherwise end the request line and add a header of its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("control characters")));
        QCOMPARE(getTSAResult("127.0.0.1", 80, "/ts HTTP/1.1\nX-Injected: 1", bytes(hash), reply.data(),
                              reply.size()),
                 0);
    }

    // The exchange's deadline covers the name lookup too.
    void aSilentNameServerIsGivenUpOn()
    {
        ky_socket_set_lookup(silentLookup);
        g_answer = false;
        QElapsedTimer timer;
        timer.start();
        const char *error = nullptr;
        // The deadline is an absolute time, 300 ms from now. The 3 s limit below is far under the
        // stub's 30 s, so the call must stop waiting before the lookup returns.
        QCOMPARE(ky_socket_connect("tsa.test", 80, ky_socket_now_ms() + 300, &error), -1);
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(QByteArray(error), QByteArray("host name lookup timed out"));
        // Releases the lookup that is still sleeping in the stub.
        g_answer = true;
        ky_socket_set_lookup(nullptr);
    }

    void namesAreLookedUp()
    {
        ky_socket_set_lookup(loopbackLookup);
        TsaServer server(QStringLiteral("ok"), m_pki.dir);
        const QByteArray hash = hashOf("named");
        std::vector<unsigned char> reply(8000);
        const int n = getTSAResult("tsa.test", server.port(), "/Timestamp/rfctime.do", bytes(hash), reply.data(),
                                   reply.size());
        // The hook is removed before the check, because a failing QVERIFY returns at once and
        // would leave it installed for later cases.
        ky_socket_set_lookup(nullptr);
        QVERIFY(n > 0);
    }

    void aSilentAuthorityIsGivenUpOn()
    {
        TsaServer server(QStringLiteral("silent"), m_pki.dir);
        QElapsedTimer timer;
        timer.start();
        // The server sends no usable header, so the client's own time limit has to end the
        // exchange, within 6 s.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no complete HTTP header")));
        QVERIFY(exchange(server.port(), hashOf("silence")).isEmpty());
        QVERIFY(timer.elapsed() < 6000);
    }

    void storedSettingsKeepUnsetFields()
    {
        QCOMPARE(ky_tsa_store_settings("tsa.example", 8080, "/a"), 0);
        // A null string or a zero port means "leave as it is", so the values of the first call
        // must survive.
        QCOMPARE(ky_tsa_store_settings(nullptr, 0, nullptr), 0);
        QCOMPARE(QByteArray(tsa_settings.host), QByteArray("tsa.example"));
        QCOMPARE(tsa_settings.port, 8080);
        QCOMPARE(QByteArray(tsa_settings.path), QByteArray("/a"));

        const QByteArray longHost(200, 'h');
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too long")));
        // A host of 200 characters is refused, not cut short, and the stored host ends up empty
        // instead of staying "tsa.example".
        QCOMPARE(ky_tsa_store_settings(longHost.constData(), 0, nullptr), -1);
        QCOMPARE(QByteArray(tsa_settings.host), QByteArray());
    }

    void settingsComeFromTheEnvironmentFirst()
    {
        qputenv("QUILLO_TSA_HOST", "127.0.0.1");
        qputenv("QUILLO_TSA_PORT", "3180");
        // With the path unset, the default path is expected beside the host and port from the
        // environment.
        qunsetenv("QUILLO_TSA_PATH");
        QCOMPARE(KyTsaSettings::host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(KyTsaSettings::port(), 3180);
        QCOMPARE(KyTsaSettings::path(), QStringLiteral("/Timestamp/rfctime.do"));
        qunsetenv("QUILLO_TSA_HOST");
        qunsetenv("QUILLO_TSA_PORT");
        // Once the variables are gone the port falls back to 80, while the host has no default and
        // comes back empty.
        QCOMPARE(KyTsaSettings::host(), QString());
        QCOMPARE(KyTsaSettings::port(), 80);
    }
};

// The class is declared in a .cpp file, so moc's output is included below to supply its
// meta-object, through which QtTest finds the slots.
QUILLO_TEST_MAIN(TestTsaClient)
#include "tst_tsaclient.moc"
