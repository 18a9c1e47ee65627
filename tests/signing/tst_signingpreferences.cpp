/*
 * Checks what choosing an identity file, an authority's address or a test of the authority does to
 * KySigningPreferences and to the settings behind it. init() restores the generated identity and
 * clears the authority before each test function and each data row, so a refusal can be checked
 * against a known state. Identity results are read back through QSettings, KySigningIdentity and
 * the credential store, addresses through KyTsaSettings. The authority test finishes later with a
 * signal, so its case runs the event loop against a local TsaServer or a port where nothing
 * listens.
 */
#include "quillotest.h"

#include "kycredentialstore.h"
#include "kysigningidentity.h"
#include "kysigningpreferences.h"
#include "kytsasettings.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// The signing settings behind the preferences' "签名" page: an identity file
// is taken only when it opens with its password and holds a key with its
// certificate, an authority's address only in the form http://host[:port]/path,
// and "测试" asks the authority for a real timestamp.
class TestSigningPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void theGeneratedIdentityIsShownByDefault();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row; renaming one without the other breaks the link.
    void anIdentityFileIsCheckedBeforeItIsTaken_data();
    void anIdentityFileIsCheckedBeforeItIsTaken();
    void aGoodIdentityFileIsTakenWithItsPasswordInTheStore();
    void tsaAddresses_data();
    void tsaAddresses();
    void aRefusedAddressChangesNothing();
    void testingTheAuthority_data();
    void testingTheAuthority();

private:
    // Declared first so that the directory outlives the members that use files in it.
    QTemporaryDir m_dir;
    TestPki m_pki;
    std::unique_ptr<TsaServer> m_tsa;
    // Path of the PKCS#12 file without a private key, which initTestCase() makes.
    QString m_keyless;
};

void TestSigningPreferences::initTestCase()
{
    // An authority can also be named through the environment, as tst_signsave.cpp does. One
    // inherited from the shell could get in the way of the addresses stored here.
    qunsetenv("QUILLO_TSA_HOST");
    qunsetenv("QUILLO_TSA_PORT");
    qunsetenv("QUILLO_TSA_PATH");
    QString error;
    QVERIFY2(m_pki.make(m_dir.filePath("pki"), &error), qPrintable(error));
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(m_tsa->port() > 0);
    // A PKCS#12 file with a certificate and no key.
    m_keyless = m_dir.filePath("keyless.p12");
    // The file gets the PKI's usual password, so the missing key is the only reason left to refuse
    // it.
    QCOMPARE(QuilloTest::run("openssl", { "pkcs12", "-export", "-nokeys", "-in", m_pki.signerCert, "-out", m_keyless,
                                          "-passout", "pass:" + m_pki.password }),
             0);
}

void TestSigningPreferences::init()
{
    // A row that stored an identity or an address must not influence the next one.
    KySigningIdentity::useGenerated();
    KyTsaSettings::store(QString(), 0, QString());
}

void TestSigningPreferences::theGeneratedIdentityIsShownByDefault()
{
    KySigningPreferences prefs;
    QVERIFY(prefs.generated());
    QVERIFY(prefs.identityError().isEmpty());
    QCOMPARE(prefs.commonName(), KySigningIdentity::userName());
    // Self-signed: it is its own issuer.
    QCOMPARE(prefs.issuer(), prefs.commonName());
    // Holds for an identity generated on the same day.
    QCOMPARE(prefs.validFrom(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Comparing strings orders dates here because yyyy-MM-dd puts the year first and pads with
    // zeros: "2030-01-01" sorts after "2029-12-31".
    QVERIFY(prefs.validTo() > prefs.validFrom());
    QVERIFY(prefs.tsaAddress().isEmpty());
}

// The refusal column holds a part of the message shown to the user, so each cause has to give its
// own text. An empty password stands for the right one.
void TestSigningPreferences::anIdentityFileIsCheckedBeforeItIsTaken_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("wrong password") << "signer.p12" << "wrong" << QStringLiteral("证书密码不正确");
    // The other files are offered with the right password.
    QTest::newRow("no private key") << "keyless.p12" << "" << QStringLiteral("没有私钥");
    // The file exists and holds a certificate, but not in a PKCS#12 container.
    QTest::newRow("not a PKCS#12 file") << "signer.crt" << "" << QStringLiteral("不是可用的证书文件");
    QTest::newRow("missing file") << "none.p12" << "" << QStringLiteral("请选择证书文件");
}

void TestSigningPreferences::anIdentityFileIsCheckedBeforeItIsTaken()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    // The file without a key lies beside the PKI's directory, not in it.
    const QString path = file == "keyless.p12" ? m_keyless : m_pki.dir + "/" + file;
    KySigningPreferences prefs;
    QSignalSpy changed(&prefs, &KySigningPreferences::identityChanged);
    const QString answer = prefs.useIdentityFile(path, password.isEmpty() ? m_pki.password : password);
    // An accepted file answers with an empty string, which contains no refusal, so this fails for
    // a file taken by mistake as well as for a wrong message.
    QVERIFY2(answer.contains(refusal), qPrintable(answer));
    // A refusal leaves the identity, the settings and the store alone, so no change is announced
    // either.
    QCOMPARE(changed.count(), 0);
    QVERIFY(prefs.generated());
    QVERIFY(!QSettings().contains(QStringLiteral("signing/identityFile")));
    // The password offered with a refused file is not kept.
    QVERIFY(KyCredentialStore::instance()->read(QStringLiteral("signing-identity-password")).isEmpty());
}

void TestSigningPreferences::aGoodIdentityFileIsTakenWithItsPasswordInTheStore()
{
    KySigningPreferences prefs;
    QCOMPARE(prefs.useIdentityFile(QUrl::fromLocalFile(m_pki.signerP12).toString(), m_pki.password), QString());
    QVERIFY(!prefs.generated());
    QCOMPARE(prefs.commonName(), QStringLiteral("Quillo Test Signer"));
    QCOMPARE(prefs.organisation(), QStringLiteral("Quillo Tests"));
    // Issued by the test CA, so issuer and common name differ, unlike for the generated identity.
    QCOMPARE(prefs.issuer(), QStringLiteral("Quillo Test CA"));
    QCOMPARE(prefs.identityFile(), m_pki.signerP12);
    QCOMPARE(QSettings().value(QStringLiteral("signing/identityFile")).toString(), m_pki.signerP12);
    QCOMPARE(KySigningIdentity::password(), m_pki.password);
    // The password is in the credential store, never in the settings file.
    QSettings settings;
    // Goes through all keys, so the password is also noticed if it was stored under an unexpected
    // name.
    for (const QString &key : settings.allKeys())
        QVERIFY2(settings.value(key).toString() != m_pki.password, qPrintable(key));

    // Going back also forgets the configured file, not just the flag.
    prefs.useGeneratedIdentity();
    QVERIFY(prefs.generated());
    QCOMPARE(prefs.commonName(), KySigningIdentity::userName());
    QVERIFY(!QSettings().contains(QStringLiteral("signing/identityFile")));
}

// Host, port and path in the refused rows are fillers; the test returns before comparing them.
void TestSigningPreferences::tsaAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::newRow("host, port and path") << "http://127.0.0.1:3180/tsa" << true << "127.0.0.1" << 3180 << "/tsa";
    // Without a port in the address, 80 is stored.
    QTest::newRow("default port") << "http://tsa.example.org/Timestamp/rfctime.do" << true << "tsa.example.org" << 80
                                  << "/Timestamp/rfctime.do";
    // Blanks around the address are dropped, and a missing path becomes "/".
    QTest::newRow("no path") << " http://tsa.example.org:8080 " << true << "tsa.example.org" << 8080 << "/";
    QTest::newRow("https") << "https://tsa.example.org/" << false << "" << 0 << "";
    QTest::newRow("no scheme") << "tsa.example.org/tsr" << false << "" << 0 << "";
    QTest::newRow("user name") << "http://me@tsa.example.org/" << false << "" << 0 << "";
    QTest::newRow("query") << "http://tsa.example.org/?x=1" << false << "" << 0 << "";
    // 99999 lies above 65535, the highest TCP port.
    QTest::newRow("bad port") << "http://tsa.example.org:99999/" << false << "" << 0 << "";
    QTest::newRow("blank in host") << "http://tsa example.org/" << false << "" << 0 << "";
    // The fixed part has 23 characters and the letters add 300, which makes 323.
    QTest::newRow("too long") << "http://tsa.example.org/" + QString(300, 'a') << false << "" << 0 << "";
}

void TestSigningPreferences::tsaAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, taken);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    KySigningPreferences prefs;
    const QString answer = prefs.setTsaAddress(address);
    // setTsaAddress() answers with a message on refusal and with an empty string when it takes the
    // address.
    QCOMPARE(answer.isEmpty(), taken);
    if (!taken) {
        // init() cleared the host, so anything found here would come from the refused address.
        QVERIFY(KyTsaSettings::host().isEmpty());
        return;
    }
    QCOMPARE(KyTsaSettings::host(), host);
    QCOMPARE(KyTsaSettings::port(), port);
    QCOMPARE(KyTsaSettings::path(), path);
    QCOMPARE(prefs.tsaAddress(), QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path));
}

void TestSigningPreferences::aRefusedAddressChangesNothing()
{
    KySigningPreferences prefs;
    QCOMPARE(prefs.setTsaAddress(QStringLiteral("http://127.0.0.1:3180/tsa")), QString());
    QVERIFY(!prefs.setTsaAddress(QStringLiteral("ftp://127.0.0.1/tsa")).isEmpty());
    // The address set before the refused one is still in force.
    QCOMPARE(prefs.tsaAddress(), QStringLiteral("http://127.0.0.1:3180/tsa"));
    // An empty address removes the authority.
    QCOMPARE(prefs.setTsaAddress(QString()), QString());
    QVERIFY(prefs.tsaAddress().isEmpty());
    // The key itself is gone, not merely set to an empty value.
    QVERIFY(!QSettings().contains(QStringLiteral("signing/tsaHost")));
}

void TestSigningPreferences::testingTheAuthority_data()
{
    QTest::addColumn<QString>("mode"); // empty: nothing listens
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("says");
    QTest::newRow("answers") << "ok" << true << QStringLiteral("Quillo Test TSA");
    QTest::newRow("nothing listens") << "" << false << QStringLiteral("没有应答");
    // A server that replies with an error is reported like one that does not reply at all.
    QTest::newRow("server error") << "status500" << false << QStringLiteral("没有应答");
    // Here a reply does arrive, but its token is for a different hash than the one sent, so the
    // message is about the timestamp and not the connection.
    QTest::newRow("wrong imprint") << "wrongimprint" << false << QStringLiteral("不是有效的时间戳");
}

void TestSigningPreferences::testingTheAuthority()
{
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(QString, says);
    std::unique_ptr<TsaServer> server;
    // Stays in use only for the row with an empty mode; the others replace it with their server's
    // port.
    int port = closedLoopbackPort();
    if (!mode.isEmpty()) {
        // Held by the function's own pointer, so the server lives until the signal has arrived.
        server = std::make_unique<TsaServer>(mode, m_pki.dir);
        QVERIFY(server->port() > 0);
        port = server->port();
    }
    KySigningPreferences prefs;
    QSignalSpy finished(&prefs, &KySigningPreferences::tsaTestFinished);
    // The address is passed in directly and has not been stored, so the test does not depend on
    // the saved settings.
    prefs.testTsa(QStringLiteral("http://127.0.0.1:%1/Timestamp/rfctime.do").arg(port));
    // The call returns while the test is still running. The result has to come through the event
    // loop, since wait() below would miss a signal sent before it started.
    QVERIFY(prefs.testing());
    QVERIFY(finished.wait(15000));
    QVERIFY(!prefs.testing());
    // The signal carries the outcome first and the text for the user second.
    QCOMPARE(finished.first().at(0).toBool(), ok);
    const QString message = finished.first().at(1).toString();
    QVERIFY2(message.contains(says), qPrintable(message));
    if (ok) {
        // The authority's time, to the minute, in local time.
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // The minute may turn between the stamp and this check: stamped at 10:59:59 and checked at
        // 11:00:00, the message says 10:59, which only this second value matches.
        const QString before = QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY2(message.contains(now) || message.contains(before), qPrintable(message));
    }
}

QUILLO_TEST_MAIN(TestSigningPreferences)
#include "tst_signingpreferences.moc"
