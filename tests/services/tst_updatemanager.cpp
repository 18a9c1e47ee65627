/*
 * Runs real KyUpdateManager checks against a local fake web service and judges them from outside:
 * by the signals emitted, the requests the service recorded, the files left in the update folder
 * and the marker a started installer leaves. Most tests set up a version reply, usually with
 * offer(), attach a signal spy, call checkForUpdates() and wait, and some then call
 * startUpdater(). One key pair and one installer script are made for the whole run, while init()
 * gives each test a new manager, a removed update folder and zeroed counters. The file name and
 * batch script tests call static functions and need no check.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "kyappsettings.h"
#include "kynetworkmanager.h"
#include "kyupdatemanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

// The update against the loopback fake: the version query, the download into
// the update folder, its MD5 and signature checks, and starting the installer
// (a small shell script that leaves a marker file) only after the quit is
// accepted and the file verified again.
class UpdateManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queryCarriesVersionSystemAndArchitecture();
    void verifiedInstallerStartsAfterTheQuitIsAccepted();
    void refusedQuitStartsNothing();
    void installerChangedAfterTheDownloadIsNotStarted();
    void rejectedDownloads_data();
    void rejectedDownloads();
    void withoutAKeyTheInstallerIsOnlyShown();
    void plainHttpInstallerIsNotFetched();
    void notNewerVersionsAreIgnored_data();
    void notNewerVersionsAreIgnored();
    void noUpdateEmptiesTheFolder();
    void replyAfterTheManagerIsGone();
    void oneCheckAtATime();
    void noServiceConfiguredChecksNothing();
    void verifiedFileAlreadyThereIsNotDownloadedAgain();
    void fileNamesStayInsideTheFolder_data();
    void fileNamesStayInsideTheFolder();
    void scriptTextIsTheWindowsBatchFile();

private:
    // Offers the installer bytes at route with the given digest and signature.
    void offer(const QByteArray &installer, qint64 version = 111, const QByteArray &md5 = QByteArray(),
               const QByteArray &signature = QByteArray(), const QString &route = "/files/Quillo-Setup_1.1.1.run");
    QByteArray sign(const QByteArray &bytes);
    QStringList updateFiles() const;
    // Offers the test installer and runs one check until it is ready.
    bool installerReady();

    // Shared by all tests; init() clears its recorded requests and scenarios, so request counts
    // start at zero in each test.
    FakeWebService m_service;
    QTemporaryDir m_dir;
    QString m_keyPath;
    QString m_publicKeyPath;
    QString m_marker;
    QByteArray m_installer;
    // Owned by the test object: init() creates it and cleanup() deletes it, so a test that
    // replaces it must delete the old one first.
    KyUpdateManager *m_manager = nullptr;
    // The answer the quit check gives the manager; init() sets it back to true.
    bool m_allowQuit = true;
    // Counts how often the manager asked whether it may quit, while m_quits counts how often it
    // went on to quit. A refused quit must leave 1 and 0.
    int m_quitChecks = 0;
    int m_quits = 0;
};

void UpdateManagerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_service.start());
    m_service.serveRoutes("/api");
    // The running version that offers are measured against. It goes out as 110 in the query, so
    // the default 111 in offer() is newer.
    QCoreApplication::setApplicationVersion("1.1.0");
    m_keyPath = m_dir.filePath("update-key.pem");
    m_publicKeyPath = m_dir.filePath("update-key.pub.pem");
    // The private half stays in a file for sign(), and the public half is what the manager gets
    // through the environment in init(). Both calls must succeed, or no signed offer could pass.
    QCOMPARE(QuilloTest::run("openssl", { "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                          "-out", m_keyPath }),
             0);
    QCOMPARE(QuilloTest::run("openssl", { "pkey", "-in", m_keyPath, "-pubout", "-out", m_publicKeyPath }), 0);
    m_marker = m_dir.filePath("installer-ran");
    // The path is in single quotes so that the shell takes it as one word even when the temporary
    // folder has spaces in its name.
    m_installer = "#!/bin/sh\necho started > '" + m_marker.toUtf8() + "'\n";
}

void UpdateManagerTest::init()
{
    // Set again for each test because withoutAKeyTheInstallerIsOnlyShown() removes it from the
    // environment of the whole process. The base address below is set again for the same reason:
    // noServiceConfiguredChecksNothing() clears it on the shared instance.
    qputenv("QUILLO_UPDATE_PUBLIC_KEY", m_publicKeyPath.toUtf8());
    KyNetworkManager::instance()->setIsTest(0);
    KyNetworkManager::instance()->setProductBaseUrl(m_service.url("/api"));
    m_service.clearRequests();
    m_service.clearScenarios();
    QFile::remove(m_marker);
    // A verified installer left by an earlier test would be taken as it is and not downloaded,
    // which would upset the request counts of the next test.
    QDir(KyUpdateManager::updateFolder()).removeRecursively();
    m_allowQuit = true;
    m_quitChecks = 0;
    m_quits = 0;
    m_manager = new KyUpdateManager;
    // The second handler only counts, so an accepted quit does not end the test process. Both
    // capture this, and the manager is deleted in cleanup(), before the test object goes.
    m_manager->setQuitHandlers([this] { ++m_quitChecks; return m_allowQuit; }, [this] { ++m_quits; });
}

void UpdateManagerTest::cleanup()
{
    // Qt Test calls this after a failed test too, so a manager with a check still running does not
    // live on into the next test.
    delete m_manager;
    m_manager = nullptr;
}

// Makes a detached signature over the SHA-256 digest of the bytes by handing them to openssl in a
// file. Returns the raw signature, or a null array when a file cannot be written or read or
// openssl fails.
QByteArray UpdateManagerTest::sign(const QByteArray &bytes)
{
    const QString data = m_dir.filePath("to-sign.bin");
    const QString signature = m_dir.filePath("to-sign.sig");
    QFile file(data);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QByteArray();
    // Closing flushes the buffered bytes; without it openssl could sign a file that is still
    // short.
    file.close();
    if (QuilloTest::run("openssl", { "dgst", "-sha256", "-sign", m_keyPath, "-out", signature, data }) != 0)
        return QByteArray();
    QFile result(signature);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// A null md5 or signature means "work out the right one", while a non-null array, even an empty
// one, is sent as given. That is how a test spoils one of the two and leaves the other correct.
// The signature goes out in Base64, the MD5 as hex text.
void UpdateManagerTest::offer(const QByteArray &installer, qint64 version, const QByteArray &md5,
                              const QByteArray &signature, const QString &route)
{
    m_service.setFile(route, installer);
    // The whole reply object is replaced, so no field of an earlier offer remains.
    m_service.version = QJsonObject{
        { "version", version },
        { "content", QStringLiteral("修复了若干问题。\n签名更快。") },
        { "installUrl", m_service.url(route) },
        { "md5", QString::fromLatin1(md5.isNull() ? QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex() : md5) },
        { "signature", QString::fromLatin1((signature.isNull() ? sign(installer) : signature).toBase64()) },
    };
}

QStringList UpdateManagerTest::updateFiles() const
{
    // Folders are listed as well as files, so a leftover subfolder also counts as not empty. A
    // folder that does not exist gives an empty list.
    return QDir(KyUpdateManager::updateFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

bool UpdateManagerTest::installerReady()
{
    offer(m_installer);
    // The spy has to be connected before the check starts, or a signal could be missed. The result
    // is false if nothing is ready within five seconds.
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    return ready.wait(5000) && QFile::exists(m_manager->filePath());
}

void UpdateManagerTest::queryCarriesVersionSystemAndArchitecture()
{
    // The same version as the running one, so the check ends after the query and there is no
    // download to wait for.
    m_service.version = QJsonObject{ { "version", 110 } };
    QSignalSpy finished(m_manager, &KyUpdateManager::updateCheckFinished);
    m_manager->checkForUpdates();
    QVERIFY(finished.wait(5000));
    const QList<FakeWebService::Request> queries = m_service.requestsTo("/version");
    QCOMPARE(queries.size(), 1);
    // A name such as "arm64" contains "arm" and gives 1; "x86_64" gives 0.
    const QString arch = QSysInfo::currentCpuArchitecture().contains("arm") ? "1" : "0";
    // The raw query is compared as one string, so the order of the parameters counts as well as
    // their values.
    QCOMPARE(queries.constFirst().rawQuery, QStringLiteral("arch=%1&os=2&version=110").arg(arch).toLatin1());
    QCOMPARE(queries.constFirst().method, QByteArray("GET"));
}

void UpdateManagerTest::verifiedInstallerStartsAfterTheQuitIsAccepted()
{
    offer(m_installer);
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    QVERIFY(ready.wait(5000));
    // The signal carries the version as text first and the path of the stored installer second.
    QCOMPARE(ready.constFirst().at(0).toString(), QStringLiteral("111"));
    const QString path = ready.constFirst().at(1).toString();
    // The stored name is the last part of the download address.
    QCOMPARE(path, QDir(KyUpdateManager::updateFolder()).filePath("Quillo-Setup_1.1.1.run"));
    QCOMPARE(KyUpdateManager::updateFolder(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("update"));
    QCOMPARE(m_manager->filePath(), path);
    QVERIFY(m_manager->canInstall());
    QCOMPARE(m_manager->content(), QStringLiteral("修复了若干问题。\n签名更快。"));
    QFile stored(path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), m_installer);

    m_manager->startUpdater();
    // Compared with no wait, so the quit question has to be asked inside startUpdater() itself.
    // The script runs as a separate process, which is why the marker is waited for.
    QCOMPARE(m_quitChecks, 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 10000);
    QCOMPARE(m_quits, 1);
}

void UpdateManagerTest::refusedQuitStartsNothing()
{
    QVERIFY(installerReady());
    m_allowQuit = false;
    m_manager->startUpdater();
    QCOMPARE(m_quitChecks, 1);
    // Nothing signals that no process was started, so the test leaves 700 ms in which a marker
    // could turn up.
    QTest::qWait(700);
    QVERIFY(!QFile::exists(m_marker));
    QCOMPARE(m_quits, 0);
}

void UpdateManagerTest::installerChangedAfterTheDownloadIsNotStarted()
{
    QVERIFY(installerReady());
    // Something rewrites the installer while the quit question is open.
    m_manager->setQuitHandlers(
        [this] {
            // The file passed its checks when it was downloaded and changes only now, inside the
            // quit check. The added line is valid shell, so the script would still leave its
            // marker if it were started. A missing marker therefore means the second verification
            // stopped it.
            QFile file(m_manager->filePath());
            if (file.open(QIODevice::Append))
                file.write("echo more >> /dev/null\n");
            return true;
        },
        [this] { ++m_quits; });
    m_manager->startUpdater();
    QTest::qWait(700);
    QVERIFY(!QFile::exists(m_marker));
    QCOMPARE(m_quits, 0);
}

void UpdateManagerTest::rejectedDownloads_data()
{
    // The number selects the case in the switch of rejectedDownloads().
    QTest::addColumn<int>("kind");
    QTest::newRow("wrong signature") << 0;
    QTest::newRow("signature of other bytes") << 1;
    QTest::newRow("no signature") << 2;
    QTest::newRow("upper-case MD5") << 3;
    QTest::newRow("wrong MD5") << 4;
    QTest::newRow("transfer fails") << 5;
}

void UpdateManagerTest::rejectedDownloads()
{
    QFETCH(int, kind);
    const QByteArray md5 = QCryptographicHash::hash(m_installer, QCryptographicHash::Md5).toHex();
    switch (kind) {
    case 0: {
        QByteArray bad = sign(m_installer);
        // Changes one byte in the middle and keeps the length. XOR with a non-zero value always
        // gives a different byte: 0x30 becomes 0x65, for example.
        bad[bad.size() / 2] = char(bad.at(bad.size() / 2) ^ 0x55);
        offer(m_installer, 111, md5, bad);
        break;
    }
    case 1:
        // A genuine signature from the right key, but over another script, so it must be tied to
        // the downloaded bytes and not just to the key.
        offer(m_installer, 111, md5, sign("#!/bin/sh\necho other\n"));
        break;
    case 2:
        offer(m_installer, 111, md5, QByteArray(""));
        break;
    case 3:
        // The signature is left to offer() and is correct here, as in the next case, so only the
        // MD5 can cause the rejection. The right digest in upper case must fail, so the comparison
        // is case-sensitive.
        offer(m_installer, 111, md5.toUpper());
        break;
    case 4:
        // The length of an MD5 in hex, but not the digest of the installer.
        offer(m_installer, 111, QByteArray(32, '0'));
        break;
    case 5:
        offer(m_installer);
        // Only the download route fails; the version query is still answered as usual.
        m_service.setScenario("/files/Quillo-Setup_1.1.1.run", FakeWebService::Scenario::Http500);
        break;
    }
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    // The query and the download: this shows that the installer was really requested before it was
    // turned down. The wait that follows leaves time for checking and removing it.
    QVERIFY(m_service.waitForRequests(2));
    QTest::qWait(500);
    QCOMPARE(ready.size(), 0);
    QVERIFY2(updateFiles().isEmpty(), qPrintable(updateFiles().join(", ")));
    m_manager->startUpdater();
    // With no accepted installer, startUpdater() must return before it even asks about quitting.
    QCOMPARE(m_quitChecks, 0);
    QTest::qWait(300);
    QVERIFY(!QFile::exists(m_marker));
}

void UpdateManagerTest::withoutAKeyTheInstallerIsOnlyShown()
{
    // The manager already exists at this point, so the key has to be looked up after construction
    // for this to have an effect. The download still completes and the file stays, but
    // canInstall() is false.
    qunsetenv("QUILLO_UPDATE_PUBLIC_KEY");
    QVERIFY(installerReady());
    QVERIFY(!m_manager->canInstall());
    m_manager->startUpdater();
    QCOMPARE(m_quitChecks, 0);
    QTest::qWait(500);
    QVERIFY(!QFile::exists(m_marker));
    QCOMPARE(m_quits, 0);
}

void UpdateManagerTest::plainHttpInstallerIsNotFetched()
{
    offer(m_installer);
    // Changes only the address and keeps the valid MD5 and signature, so the refusal can come from
    // nothing else.
    m_service.version.insert("installUrl", "http://updates.example.org/Quillo-Setup_1.1.1.run");
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    QVERIFY(m_service.waitForRequests(1));
    QTest::qWait(500);
    QCOMPARE(ready.size(), 0);
    QVERIFY(updateFiles().isEmpty());
    // The check has ended: the next one is sent.
    m_manager->checkForUpdates();
    // The service counts on from the first check, so two requests mean a second query arrived. A
    // check still marked as running would have dropped the call.
    QVERIFY(m_service.waitForRequests(2));
}

void UpdateManagerTest::notNewerVersionsAreIgnored_data()
{
    QTest::addColumn<qint64>("version");
    // The running version counts as 110, so an offer must be strictly greater to be taken.
    QTest::newRow("same") << qint64(110);
    QTest::newRow("older") << qint64(109);
    QTest::newRow("missing") << qint64(0);
}

void UpdateManagerTest::notNewerVersionsAreIgnored()
{
    QFETCH(qint64, version);
    offer(m_installer, version);
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    QSignalSpy finished(m_manager, &KyUpdateManager::updateCheckFinished);
    m_manager->checkForUpdates();
    // The finished signal comes even when there is nothing to install, so it can be waited for in
    // place of a fixed delay.
    QVERIFY(finished.wait(5000));
    QCOMPARE(ready.size(), 0);
    QCOMPARE(m_service.requests().size(), 1); // the query only, no download
}

// A version reply that comes after its manager was deleted reaches nobody.
void UpdateManagerTest::replyAfterTheManagerIsGone()
{
    // Version 110 is not newer, so the second manager's check ends without a download.
    offer(m_installer, 110);
    m_service.setScenario("/version", FakeWebService::Scenario::Slow);
    m_manager->checkForUpdates();
    // The first query must have reached the service before the manager is deleted, or there would
    // be no reply on its way to test with.
    QTRY_COMPARE(m_service.requests().size(), 1);
    delete m_manager;
    // A second manager's slower-started check answers after the first reply.
    m_manager = new KyUpdateManager();
    QSignalSpy finished(m_manager, &KyUpdateManager::updateCheckFinished);
    m_manager->checkForUpdates();
    QVERIFY(finished.wait(10000));
    // The spy listens to the second manager alone, so a count of 1 means that only its own reply
    // was delivered to it.
    QCOMPARE(finished.size(), 1);
}

void UpdateManagerTest::noUpdateEmptiesTheFolder()
{
    const QDir folder(KyUpdateManager::updateFolder());
    // init() removed the update folder, so this also creates the folder itself and must come
    // before the file is opened in it. The nested folder checks that clearing goes below the first
    // level.
    QVERIFY(folder.mkpath("old/inner"));
    QFile old(folder.filePath("old-setup.run"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // 999 is newer than 110, so it is not the version number that ends this check.
    m_service.version = QJsonObject{ { "version", 999 }, { "installUrl", "" } };
    QSignalSpy finished(m_manager, &KyUpdateManager::updateCheckFinished);
    m_manager->checkForUpdates();
    QVERIFY(finished.wait(5000));
    // Only the contents go; the folder itself has to remain.
    QVERIFY(folder.exists());
    QVERIFY(updateFiles().isEmpty());
}

void UpdateManagerTest::oneCheckAtATime()
{
    offer(m_installer);
    // The slow reply keeps the first check open while the next two calls come in. They must be
    // dropped, not queued: after the extra 300 ms there is still one query and one ready signal.
    m_service.setScenario("/version", FakeWebService::Scenario::Slow);
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    m_manager->checkForUpdates();
    m_manager->checkForUpdates();
    QVERIFY(ready.wait(8000));
    QTest::qWait(300);
    QCOMPARE(m_service.requestsTo("/version").size(), 1);
    QCOMPARE(ready.size(), 1);
    // Once it has ended, a new check may run.
    m_manager->checkForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 8000);
}

void UpdateManagerTest::noServiceConfiguredChecksNothing()
{
    KyNetworkManager::instance()->setProductBaseUrl(QString());
    QSignalSpy finished(m_manager, &KyUpdateManager::updateCheckFinished);
    m_manager->checkForUpdates();
    QTest::qWait(300);
    QVERIFY(m_service.requests().isEmpty());
    // Without a base address the call returns silently, so a caller must not wait for the finished
    // signal in this state.
    QCOMPARE(finished.size(), 0);
}

void UpdateManagerTest::verifiedFileAlreadyThereIsNotDownloadedAgain()
{
    offer(m_installer);
    QSignalSpy ready(m_manager, &KyUpdateManager::updateReady);
    m_manager->checkForUpdates();
    QVERIFY(ready.wait(5000));
    m_service.clearRequests();
    m_manager->checkForUpdates();
    QTRY_COMPARE(ready.size(), 2);
    // The one request is the version query. The file from the first check is reused, and
    // updateReady is still emitted a second time.
    QCOMPARE(m_service.requests().size(), 1);
    QVERIFY(m_manager->canInstall());
}

void UpdateManagerTest::fileNamesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    // A plain name is kept as it is. When no usable name is left, the expected one is built from
    // the version: "120" gives "update_120.bin".
    QTest::newRow("plain") << "https://u.example/d/Quillo_1.2.0-x64.exe" << "Quillo_1.2.0-x64.exe";
    QTest::newRow("trailing slash") << "https://u.example/d/" << "update_120.bin";
    // The encoded slashes count as separators once decoded: "../../evil.sh" keeps only what
    // follows the last one, "evil.sh".
    QTest::newRow("encoded parent") << "https://u.example/d/..%2F..%2Fevil.sh" << "evil.sh";
    QTest::newRow("encoded dots") << "https://u.example/d/%2E%2E" << "update_120.bin";
    QTest::newRow("dot") << "https://u.example/d/%2E" << "update_120.bin";
    // Backslashes are dropped, not treated as separators, so "a\..\b.exe" becomes the harmless
    // single name "a..b.exe".
    QTest::newRow("backslash") << "https://u.example/d/a%5C..%5Cb.exe" << "a..b.exe";
    // The Chinese characters and the space are dropped and the rest is kept, which leaves "1.exe".
    // In the next row nothing remains, so the version name is used.
    QTest::newRow("spaces and Chinese") << "https://u.example/d/%E5%AE%89%E8%A3%85 1.exe" << "1.exe";
    QTest::newRow("nothing usable") << "https://u.example/d/%E5%AE%89" << "update_120.bin";
    QTest::newRow("our own suffix") << "https://u.example/d/x.part" << "update_120.bin";
}

void UpdateManagerTest::fileNamesStayInsideTheFolder()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    // Tolerant parsing is needed for the row with a bare space in its address, which strict
    // parsing would refuse.
    const QString made = KyUpdateManager::installerFileName(QUrl(address, QUrl::TolerantMode), "120");
    QCOMPARE(made, name);
    const QString folder = KyUpdateManager::updateFolder();
    // Joined to the folder, the name must still have that folder as its direct parent, so it
    // cannot carry a path of its own.
    QCOMPARE(QFileInfo(QDir(folder).filePath(made)).absolutePath(), QDir::cleanPath(folder));
}

void UpdateManagerTest::scriptTextIsTheWindowsBatchFile()
{
    // Three pings are sent about a second apart, which gives the two-second wait. The empty quotes
    // after start are the window title; without them the quoted path would be taken as the title.
    const QByteArray expected = "\n@echo off\n:: Wait for 2 seconds\nping 127.0.0.1 -n 3 > nul\n"
                                ":: Start the installer\nstart \"\" \"C:\\Users\\li lei\\AppData\\update\\setup.exe\"\n"
                                ":: Exit this batch file\nexit\n";
    // Forward slashes must come out as backslashes, and the quotes keep the space in the user name
    // from splitting the path.
    QCOMPARE(KyUpdateManager::installerScriptText("C:/Users/li lei/AppData/update/setup.exe"), expected);
    // The template itself is 125 bytes; "%1" gives way to the path.
    QCOMPARE(KyUpdateManager::installerScriptText(QString()).size(), 125 - 2);
    // A name outside ASCII is written to the script as UTF-8.
    QCOMPARE(KyUpdateManager::installerScriptText(QStringLiteral("安装.exe")),
             QByteArray("\n@echo off\n:: Wait for 2 seconds\nping 127.0.0.1 -n 3 > nul\n:: Start the installer\n"
                        "start \"\" \"") + QStringLiteral("安装.exe").toUtf8()
                 + "\"\n:: Exit this batch file\nexit\n");
}

QUILLO_TEST_MAIN(UpdateManagerTest)
#include "tst_updatemanager.moc"
