/*
 * Exercises the temporary and cache paths that KyFileHelper hands out, and the clean-ups that
 * remove them, on real files under the application's cache location. Whether an item may go
 * depends on a lock file beside it, a dot-named file whose first line is the owner's process id.
 * The tests write such locks for a live helper process and for ended ones, and rely on the
 * program's own locks for this process. The helper must be started before the other tests, and the
 * cache folder must not exist when the first of them runs.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kyfilehelper.h"
#include "kypagecachefolders.h"
#include "ky_context.h"
#include "kytempfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <climits>

#include <sys/stat.h>

namespace {
QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// Creates missing parent folders, so a test can plant a file anywhere in one call. An existing
// file is truncated, and a short write counts as failure.
bool write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker keeps a missing file apart from an empty one and shows up in the output of a failed
// comparison.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A lock file as QLockFile writes it, naming a process as its owner.
bool writeLock(const QString &lockPath, qint64 pid, const QString &appName)
{
    // Three lines: process id, application name, host name. QLockFile holds a lock to be stale
    // when the process with that id runs under another name, which is why locks for the helper
    // process must say "sleep".
    return write(lockPath, QByteArray::number(pid) + '\n' + appName.toUtf8() + '\n'
                               + QSysInfo::machineHostName().toUtf8() + '\n');
}

// The id of a process that has ended.
qint64 endedProcessId()
{
    QProcess ended;
    ended.start("true");
    ended.waitForFinished();
    // QProcess answers 0 when no process is running; 999999 is returned then, so the result is
    // never 0.
    return ended.processId() ? ended.processId() : 999999;
}

// Only a file: URL yields a path here. A plain path has no scheme and comes out empty, so this is
// for the strings KyFileHelper returns.
QString localOf(const QString &url)
{
    return QUrl(url).toLocalFile();
}
} // namespace

// Nothing empties the cache folder between tests, so a new test must plant or request the items it
// checks. thumbnails() lists its whole folder, and files left there by another test would break
// it.
class TempFoldersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs the slots in the order declared here. This one has to stay ahead of every test
    // that asks for a path or writes into the cache folder.
    void cacheLocationIsCreatedPrivate();
    void templatePaths();
    void templateIdsBecomeSafeNames_data();
    void templateIdsBecomeSafeNames();
    void transferPathsAreNewFoldersEachTime();
    void mergeNameHeldElsewhereGetsANumber();
    void documentNamesStayInTheirFolder();
    void startupCleanupKeepsWhatLiveProcessesHold();
    void mergeCleanupRemovesOnlyItsOwnItems();
    void deleteTempFilePath();
    void moveFile();
    void thumbnails();
    void longNamesAreCutByBytes_data();
    void longNamesAreCutByBytes();
    void onlyTheTemporaryFoldersAreCleared_data();
    void onlyTheTemporaryFoldersAreCleared();
    void pageCachesNoInstanceHoldsGoAtStartup();

private:
    QProcess m_otherInstance; // stands for a second running copy of the program
};

void TempFoldersTest::initTestCase()
{
    // The 60 seconds bound the whole run: locks naming this process count as held only while it
    // lives.
    m_otherInstance.start("sleep", { "60" });
    QVERIFY(m_otherInstance.waitForStarted());
}

void TempFoldersTest::cleanupTestCase()
{
    m_otherInstance.kill();
    // Waiting after the kill lets the process end before the QProcess member is destroyed.
    m_otherInstance.waitForFinished();
}

void TempFoldersTest::cacheLocationIsCreatedPrivate()
{
    QVERIFY(!QFileInfo::exists(cacheDir()));
    // Asking for a path is enough to create the cache folder and signTmpls in it; the image itself
    // is not written.
    const QString url = KyFileHelper::instance()->getSignTmplPath("abc");
    QVERIFY(QFileInfo(cacheDir() + "/signTmpls").isDir());
    struct stat info = {};
    QCOMPARE(stat(QFile::encodeName(cacheDir()).constData(), &info), 0);
    // The mask drops the file type bits of st_mode. What remains must be full access for the owner
    // and none for group or others.
    QCOMPARE(int(info.st_mode & 0777), 0700);
    QCOMPARE(url, QUrl::fromLocalFile(cacheDir() + "/signTmpls/abc.png").toString());
}

void TempFoldersTest::templatePaths()
{
    KyFileHelper *h = KyFileHelper::instance();
    // A template's path depends on its id alone, whereas the temporary path below differs from
    // call to call.
    QCOMPARE(h->getSignTmplPath("t-1_A"), h->getSignTmplPath("t-1_A"));
    const QString temp = h->getSignTmplTempPath();
    QVERIFY(QRegularExpression("/tempSignTmpls/[A-Za-z0-9]{6}\\.png$").match(temp).hasMatch());
    QVERIFY(QFileInfo(cacheDir() + "/tempSignTmpls").isDir());
    QVERIFY(h->getSignTmplTempPath() != temp);
}

void TempFoldersTest::templateIdsBecomeSafeNames_data()
{
    QTest::addColumn<QString>("id");
    // True for ids of ASCII letters, digits, underscore and hyphen up to 64 characters; the rows
    // of 64 and 65 sit on either side of that limit.
    QTest::addColumn<bool>("keptAsIs");
    QTest::newRow("plain") << "Tmpl_01-ab" << true;
    QTest::newRow("64 long") << QString(64, 'a') << true;
    QTest::newRow("65 long") << QString(65, 'a') << false;
    QTest::newRow("traversal") << "../../evil" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("dot") << "a.b" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("chinese") << "模板" << false;
}

void TempFoldersTest::templateIdsBecomeSafeNames()
{
    QFETCH(QString, id);
    QFETCH(bool, keptAsIs);
    const QString path = localOf(KyFileHelper::instance()->getSignTmplPath(id));
    QCOMPARE(QFileInfo(path).absolutePath(), cacheDir() + "/signTmpls");
    // completeBaseName() drops only the last suffix, so an id such as a.b, if wrongly kept, would
    // appear whole and not as a.
    const QString name = QFileInfo(path).completeBaseName();
    if (keptAsIs) {
        QCOMPARE(name, id);
    } else {
        // A SHA-256 digest in hex is 64 characters without separators, so the replacement name
        // itself satisfies the rule for ids kept as they are.
        QCOMPARE(name, QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(localOf(KyFileHelper::instance()->getSignTmplPath(id)), path); // stable
    }
}

void TempFoldersTest::transferPathsAreNewFoldersEachTime()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString a = localOf(h->getTempTransferFilePath("未标题"));
    const QString b = localOf(h->getTempTransferFilePath("未标题"));
    // Equal titles get separate folders, so two transfers of documents with the same name cannot
    // overwrite each other, and the visible file name stays unchanged.
    QVERIFY(a != b);
    const QRegularExpression shape("/tempTransferFiles/[A-Za-z0-9]{6}/未标题\\.pdf$");
    QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
    QVERIFY(QFileInfo(QFileInfo(a).absolutePath()).isDir());
    QVERIFY(QFileInfo(QFileInfo(b).absolutePath()).isDir());
    // Each carries the lock of this process beside it.
    const QFileInfo folderA(QFileInfo(a).absolutePath());
    // The lock lies next to the folder, not in it: for tempTransferFiles/aB3x9Z it is
    // tempTransferFiles/.aB3x9Z.lock.
    QCOMPARE(read(folderA.absolutePath() + "/." + folderA.fileName() + ".lock").split('\n').value(0),
             QByteArray::number(QCoreApplication::applicationPid()));
    // Merge files share one folder, so the title decides the path. Asking twice shows that a name
    // this process already holds is given out again, not numbered.
    QCOMPARE(localOf(h->getTempMergeFilePath("合并")), cacheDir() + "/tempMergeFiles/合并.pdf");
    QCOMPARE(localOf(h->getTempMergeFilePath("合并")), cacheDir() + "/tempMergeFiles/合并.pdf");
}

void TempFoldersTest::mergeNameHeldElsewhereGetsANumber()
{
    const QString merge = cacheDir() + "/tempMergeFiles";
    // The lock alone makes the name taken, as busy.pdf is never written here. The lock's name
    // includes the extension.
    QVERIFY(writeLock(merge + "/.busy.pdf.lock", m_otherInstance.processId(), "sleep"));
    QCOMPARE(localOf(KyFileHelper::instance()->getTempMergeFilePath("busy")), merge + "/busy(2).pdf");
    // Once that instance has ended, the name is free again.
    QVERIFY(writeLock(merge + "/.busy.pdf.lock", 999999, "sleep"));
    QCOMPARE(localOf(KyFileHelper::instance()->getTempMergeFilePath("busy")), merge + "/busy.pdf");
}

void TempFoldersTest::documentNamesStayInTheirFolder()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString merge = localOf(h->getTempMergeFilePath("../../outside"));
    QCOMPARE(QFileInfo(merge).absolutePath(), cacheDir() + "/tempMergeFiles");
    const QString transfer = localOf(h->getTempTransferFilePath("a/../../b"));
    // A transfer file lies in a folder of its own, one level deeper than a merge file, hence
    // absolutePath() twice.
    QCOMPARE(QFileInfo(QFileInfo(transfer).absolutePath()).absolutePath(), cacheDir() + "/tempTransferFiles");
}

// Plants one item for each case, runs a single clean-up over both folders, then checks what stayed
// and what went. An item stays while its lock names a running process; with an ended owner, or
// with no lock at all, it goes.
void TempFoldersTest::startupCleanupKeepsWhatLiveProcessesHold()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString transfer = cacheDir() + "/tempTransferFiles";
    const QString merge = cacheDir() + "/tempMergeFiles";

    // Ours: made by this process and still shown in a tab.
    const QString ours = localOf(h->getTempTransferFilePath("ours"));
    QVERIFY(write(ours, "%PDF ours"));
    // Another running instance's document.
    QVERIFY(write(transfer + "/Other1/doc.pdf", "%PDF other"));
    QVERIFY(writeLock(transfer + "/.Other1.lock", m_otherInstance.processId(), "sleep"));
    QVERIFY(write(merge + "/other-merge.pdf", "%PDF other merge"));
    QVERIFY(writeLock(merge + "/.other-merge.pdf.lock", m_otherInstance.processId(), "sleep"));
    // Left behind by an instance that ended.
    QVERIFY(write(transfer + "/Dead01/doc.pdf", "%PDF dead"));
    QVERIFY(writeLock(transfer + "/.Dead01.lock", endedProcessId(), "Quillo"));
    // Left by a version that made no locks.
    QVERIFY(write(transfer + "/NoLock/doc.pdf", "%PDF unlocked"));
    QVERIFY(write(merge + "/old-merge.pdf", "%PDF old"));
    // A link to a folder elsewhere goes, and what it points to stays.
    QTemporaryDir elsewhere;
    QVERIFY(write(elsewhere.filePath("precious.pdf"), "%PDF precious"));
    QVERIFY(QFile::link(elsewhere.path(), transfer + "/Linked"));
    // A lock left without its item.
    QVERIFY(writeLock(transfer + "/.Orphan.lock", 999999, "Quillo"));
    QVERIFY(writeLock(transfer + "/.LiveOrphan.lock", m_otherInstance.processId(), "sleep"));
    // Hidden entries are not the clean-up's business.
    QVERIFY(write(transfer + "/.keep", "hidden"));

    h->clearAllTempFiles();

    QCOMPARE(read(ours), QByteArray("%PDF ours"));
    QCOMPARE(read(transfer + "/Other1/doc.pdf"), QByteArray("%PDF other"));
    QCOMPARE(read(merge + "/other-merge.pdf"), QByteArray("%PDF other merge"));
    QVERIFY(!QFileInfo::exists(transfer + "/Dead01"));
    QVERIFY(!QFileInfo::exists(transfer + "/.Dead01.lock"));
    QVERIFY(!QFileInfo::exists(transfer + "/NoLock"));
    QVERIFY(!QFileInfo::exists(merge + "/old-merge.pdf"));
    QVERIFY(QFileInfo::exists(transfer + "/.keep"));
    // isSymLink() looks at the entry itself, while exists() would follow the link and answer for
    // its target.
    QVERIFY(!QFileInfo(transfer + "/Linked").isSymLink());
    QCOMPARE(read(elsewhere.filePath("precious.pdf")), QByteArray("%PDF precious"));
    QVERIFY(!QFileInfo::exists(transfer + "/.Orphan.lock"));
    // The owner still runs, so its lock is kept although the item is absent: a name can be held
    // before its file is written.
    QVERIFY(QFileInfo::exists(transfer + "/.LiveOrphan.lock"));

    // When the other instance has ended, its leftovers go at the next start.
    QVERIFY(writeLock(transfer + "/.Other1.lock", 999999, "sleep"));
    // Clears one folder, named with its leading slash, by the same rule that clearAllTempFiles()
    // applied above.
    h->clearTempFiles("/tempTransferFiles");
    QVERIFY(!QFileInfo::exists(transfer + "/Other1"));
    QVERIFY(QFileInfo::exists(ours));
    // A missing folder is no error.
    h->clearTempFiles("/notThere");
}

void TempFoldersTest::mergeCleanupRemovesOnlyItsOwnItems()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString input1 = localOf(h->getTempTransferFilePath("in1"));
    const QString input2 = localOf(h->getTempTransferFilePath("in2"));
    const QString otherTab = localOf(h->getTempTransferFilePath("open elsewhere"));
    for (const QString &path : { input1, input2, otherTab })
        QVERIFY(write(path, "%PDF"));
    const QString outside = QuilloTest::sandboxDir() + "/kept.pdf";
    QVERIFY(write(outside, "%PDF mine"));

    // Takes URLs and plain paths alike. The listed transfer items go although this process holds
    // them, which clearTempFiles() would not do; the path outside the temporary folders is passed
    // over.
    h->clearTempItems({ QUrl::fromLocalFile(input1).toString(), input2, outside });
    QVERIFY(!QFileInfo::exists(QFileInfo(input1).absolutePath()));
    QVERIFY(!QFileInfo::exists(QFileInfo(input2).absolutePath()));
    QVERIFY(QFileInfo::exists(otherTab));
    QVERIFY(QFileInfo::exists(outside));

    // The generic clean-up after a merge leaves this instance's open documents alone.
    h->clearTempFiles("/tempTransferFiles");
    QVERIFY(QFileInfo::exists(otherTab));
}

void TempFoldersTest::deleteTempFilePath()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString url = h->getTempTransferFilePath("gone");
    const QString path = localOf(url);
    QVERIFY(write(path, "%PDF"));
    h->deleteTempFilePath(url);
    QVERIFY(!QFileInfo::exists(path));
    // The emptied transfer folder and its lock go with it.
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(QFileInfo(folder).absolutePath() + "/." + QFileInfo(folder).fileName() + ".lock"));
    h->deleteTempFilePath(url); // missing: logged only
}

void TempFoldersTest::moveFile()
{
    KyFileHelper *h = KyFileHelper::instance();
    QTemporaryDir dir;
    const QString source = dir.filePath("source.pdf");
    const QString dest = dir.filePath("dest 目标.pdf");
    QVERIFY(write(source, "new content"));
    QVERIFY(write(dest, "old content"));

    QVERIFY(h->moveFile(QUrl::fromLocalFile(source).toString(), QUrl::fromLocalFile(dest).toString()));
    QCOMPARE(read(dest), QByteArray("new content"));
    // The source is still there with its content, so callers get a copy that replaces the
    // destination.
    QCOMPARE(read(source), QByteArray("new content"));
    // Source and destination make two. Hidden files are listed too, so a leftover with a dot name
    // would be counted.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left

    // Onto itself: the file stays as it is.
    QVERIFY(h->moveFile(source, source));
    // Comparing the two strings would not reveal this case: one is a path, the other a URL of the
    // same file.
    QVERIFY(h->moveFile(source, QUrl::fromLocalFile(source).toString()));
    QCOMPARE(read(source), QByteArray("new content"));

    // A missing source leaves the destination alone.
    QVERIFY(!h->moveFile(dir.filePath("missing.pdf"), dest));
    QCOMPARE(read(dest), QByteArray("new content"));

    // A destination that cannot be written leaves it untouched.
    QVERIFY(!h->moveFile(source, dir.filePath("no/such/folder/x.pdf")));
}

void TempFoldersTest::thumbnails()
{
    KyFileHelper *h = KyFileHelper::instance();
    const QString folder = cacheDir() + "/thumbnails/";
    const QString doc = "/data/合同 #1.pdf";
    const QString other = "/data/other.pdf";
    // Thumbnail names begin with the MD5 of the document's local path in UTF-8, so the spelling of
    // the path that gets hashed must match exactly.
    auto digest = [](const QString &path) {
        return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
    };
    // Restores all three files before each form of the call. A failing QVERIFY in here leaves only
    // the lambda, though the test is still marked as failed.
    auto fill = [&] {
        for (const QString &name : { digest(doc) + "_0_120_160.jpg", digest(doc) + "_7_240_320.jpg",
                                     digest(other) + "_0_120_160.jpg" })
            QVERIFY(write(folder + name, "jpg"));
    };

    fill();
    h->removeThumbnailsForFiles({ doc });
    // Listing the whole folder proves both that the document's two images are gone and that the
    // other document's image was not touched.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{ digest(other) + "_0_120_160.jpg" });
    fill();
    h->removeThumbnailsForFiles({ QUrl::fromLocalFile(doc).toString() });
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{ digest(other) + "_0_120_160.jpg" });
    fill();
    // The percent-encoded form must be decoded before hashing: %20 is the space and %23 the # of
    // the name in doc, which would otherwise start a URL fragment.
    h->deletePdfThumbnails("file:///data/%E5%90%88%E5%90%8C%20%231.pdf");
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{ digest(other) + "_0_120_160.jpg" });
    // An empty list must remove nothing, and not be taken to mean every thumbnail.
    h->removeThumbnailsForFiles({});
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
}

void TempFoldersTest::longNamesAreCutByBytes_data()
{
    QTest::addColumn<QString>("title");
    // Three bytes each in UTF-8, 900 in all; at most 66 characters, 198 bytes, fit into 200.
    QTest::newRow("Chinese") << QString(300, QChar(0x6587));
    // Four bytes in UTF-8 but two QChars each, so at most 50 fit, and a cut counted in QChars
    // could split a pair.
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x93\x84").repeated(120);
    // The single leading byte shifts the boundary: 1 + 66 * 3 = 199, where the first row reaches
    // 198.
    QTest::newRow("mixed") << QStringLiteral("a") + QString(150, QChar(0x5408));
    QTest::newRow("short") << QStringLiteral("合并文档");
}

// A long title becomes a name the file system takes, cut between characters.
void TempFoldersTest::longNamesAreCutByBytes()
{
    QFETCH(QString, title);
    const QString name = KyTempFolders::documentFileName(title);
    // The limit counts encoded bytes, as the file system does. It leaves room for what is added
    // later: 200 + 4 for .pdf + 1 for the dot + 5 for .lock = 210, below the 255 Linux allows.
    QVERIFY(QFile::encodeName(name).size() <= 200);
    QVERIFY(title.startsWith(name));
    QVERIFY(!name.isEmpty() && !name.back().isHighSurrogate());
    // Half a surrogate pair does not survive the trip through UTF-8, so equality shows that no
    // character was split.
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
    if (QFile::encodeName(title).size() <= 200)
        QCOMPARE(name, title);

    KyFileHelper *h = KyFileHelper::instance();
    const QString merge = localOf(h->getTempMergeFilePath(title));
    QVERIFY(write(merge, "%PDF merge"));
    // The lock has the longest name of the set, so its presence shows that the limit holds for it
    // as well.
    QVERIFY(QFileInfo::exists(QFileInfo(merge).absolutePath() + "/." + QFileInfo(merge).fileName() + ".lock"));
    const QString transfer = localOf(h->getTempTransferFilePath(title));
    QVERIFY(write(transfer, "%PDF transfer"));
    QVERIFY(QFile::encodeName(QFileInfo(transfer).fileName()).size() < NAME_MAX);
    h->clearTempItems({ merge, transfer });
}

void TempFoldersTest::onlyTheTemporaryFoldersAreCleared_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("up and over") << "/../sibling";
    QTest::newRow("up twice") << "/../..";
    // Begins with a permitted folder name, so a mere prefix check would let it through, yet it
    // resolves to a folder beside the cache.
    QTest::newRow("through a known folder") << "/tempTransferFiles/../../sibling";
    QTest::newRow("the cache itself") << "";
    QTest::newRow("another cache folder") << "/signTmpls";
    QTest::newRow("absolute") << "//tmp";
}

// The folder to clear comes from the views: only the known names are taken.
void TempFoldersTest::onlyTheTemporaryFoldersAreCleared()
{
    QFETCH(QString, folder);
    // One witness lies beside the cache folder and the next inside it, in a folder that is not
    // temporary; together they cover paths that climb out and names that stay in.
    const QString sibling = QDir::cleanPath(cacheDir() + "/../sibling/kept.pdf");
    const QString own = cacheDir() + "/signTmpls/kept.png";
    QVERIFY(write(sibling, "%PDF sibling"));
    QVERIFY(write(own, "png"));
    KyFileHelper::instance()->clearTempFiles(folder);
    QCOMPARE(read(sibling), QByteArray("%PDF sibling"));
    QCOMPARE(read(own), QByteArray("png"));
}

// Rendered pages of a crashed instance do not stay: at start-up the cache
// folders that no running instance holds go.
void TempFoldersTest::pageCachesNoInstanceHoldsGoAtStartup()
{
    initBaseContext();
    const QString reader = cacheDir() + "/reader";
    QString ours;
    {
        // The inner block sets the document's lifetime: its hold on the folder ends at the closing
        // brace, before the second clean-up.
        KyDocument doc(baseContext(), nullptr);
        doc.setFilePath(QStringLiteral("/tmp/quillo-cache-test.pdf"));
        ours = doc.makeTempDir();
        QVERIFY(!ours.isEmpty());
        // The folder's lock is taken on a thread of the pool.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        // Written after the wait, when the lock attempt has finished. Without a lock the folder
        // would be treated like the one named unlocked below.
        QVERIFY(write(ours + "/page.png", "ours"));
        // Another running instance's folder, one of an instance that ended,
        // and one of a version that made no locks.
        QVERIFY(write(reader + "/other/page.png", "other"));
        // Page cache locks carry a number between the folder name and .lock. 4242 is not the
        // helper's process id; that is written inside the file.
        QVERIFY(writeLock(reader + "/.other.4242.lock", m_otherInstance.processId(), "sleep"));
        QVERIFY(write(reader + "/crashed/page.png", "decrypted page"));
        QVERIFY(writeLock(reader + "/.crashed.77.lock", endedProcessId(), "Quillo"));
        QVERIFY(write(reader + "/unlocked/page.png", "old"));
        // Page caches lie under tmpFile as well as reader, so one call on the cache root has to
        // cover both.
        QVERIFY(write(cacheDir() + "/tmpFile/left/page.png", "old"));

        KyPageCacheFolders::removeUnheld(cacheDir());
        QCOMPARE(read(ours + "/page.png"), QByteArray("ours"));
        QCOMPARE(read(reader + "/other/page.png"), QByteArray("other"));
        QVERIFY(!QFileInfo::exists(reader + "/crashed"));
        QVERIFY(!QFileInfo::exists(reader + "/.crashed.77.lock"));
        QVERIFY(!QFileInfo::exists(reader + "/unlocked"));
        QVERIFY(!QFileInfo::exists(cacheDir() + "/tmpFile/left"));
    }
    // Once the document is gone, nothing holds its folder any more.
    KyPageCacheFolders::removeUnheld(cacheDir());
    QVERIFY(!QFileInfo::exists(ours));
    QVERIFY(QFileInfo::exists(reader + "/other/page.png"));

    // Two documents of one file in one process: the folder is held while either lives.
    KyDocument first(baseContext(), nullptr);
    first.setFilePath(QStringLiteral("/tmp/quillo-cache-test.pdf"));
    const QString shared = first.makeTempDir();
    {
        KyDocument second(baseContext(), nullptr);
        second.setFilePath(QStringLiteral("/tmp/quillo-cache-test.pdf"));
        // The folder follows from the file path, so the second document joins the first one's
        // folder.
        QCOMPARE(second.makeTempDir(), shared);
        // Waiting inside the block lets the second document's lock work finish before that
        // document is destroyed.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    }
    QVERIFY(write(shared + "/page.png", "shared"));
    KyPageCacheFolders::removeUnheld(cacheDir());
    // The second document is gone by now, so the page survives only if its end did not release the
    // hold of the first.
    QCOMPARE(read(shared + "/page.png"), QByteArray("shared"));
}

QUILLO_TEST_MAIN(TempFoldersTest)
#include "tst_tempfolders.moc"
