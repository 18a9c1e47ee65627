/*
 * Saves, copies and compresses PDFs in real folders, then checks the bytes, mode, owner, links and
 * leftover files on disk along with the reason given for a failure. Each test row gets an empty
 * numbered folder from init, so that a folder listing afterwards shows exactly what the save left.
 * Most rows start from a copy of one shared source document, and failures are brought about with
 * real system means: modes, locks, links, size limits and times. The last group records a file's
 * identity first, changes the file as another program would, and then tries to save with that
 * identity as guard.
 */
#include "changedfiles.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "ky_annot_save.h"
#include "ky_context.h"
#include "rv_annot.h"
#include "rv_compress.h"
#include "rv_save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using PdfCheck::EngineDoc;

namespace {

// A path that cannot be examined gives a struct of zeros, so the mode comparisons in the tests
// fail rather than read stray memory.
struct stat statOf(const QString &path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Every entry of the folder but the document itself: what a save left behind.
QStringList leftovers(const QString &dir, const QString &document)
{
    // Hidden is needed because the temporary names begin with a dot, and System because Qt leaves
    // out broken links without it. Subfolders are not listed.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(document);
    return names;
}

// Writes a file and sets its access and modification times back by the given seconds; 0 leaves it
// as new. False means that the file could not be written whole or its time not set.
bool makeFile(const QString &path, const QByteArray &bytes, qint64 ageSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closed before the times are set, since bytes flushed later would move the modification time
    // to now again.
    file.close();
    const struct timeval then[2] = { { time(nullptr) - ageSeconds, 0 }, { time(nullptr) - ageSeconds, 0 } };
    return ::utimes(QFile::encodeName(path).constData(), then) == 0;
}

// Runs `write` with files limited to `bytes`, as a full disk would stop it
// part-way; its result, or -2 when the limit could not be set.
template<typename Write>
int underFileSizeLimit(rlim_t bytes, Write write)
{
    // Passing the limit raises this signal, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG, which the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return -2;
    // Only the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again.
    rlimit small = saved;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
        return -2;
    const int result = write();
    // The limit holds for the whole process, so it is lifted before the caller checks anything or
    // another test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    return result;
}

} // namespace

// Writing a document file: the new file keeps the original's permissions and
// owner on every kind of save, a killed save's temporary file goes at the next
// save, and a failure names its reason.
class TestSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void compressedCopyIsNoMoreReadable();
    void staleTemporaryFilesGo();
    void failureNamesItsReason();
    void readOnlyTargetIsRefused();
    void copyIsTheFileByteForByte();
    void failedCopyLeavesTheTargetAlone();
    void reasonWords_data();
    void reasonWords();
    void savesThroughLinks_data();
    void savesThroughLinks();
    void linksLeadingNowhereAreRefused_data();
    void linksLeadingNowhereAreRefused();
    void fileChangedElsewhereIsNotWrittenOver_data();
    void fileChangedElsewhereIsNotWrittenOver();

private:
    // A fresh one-page document in a folder of its own, with the mode given.
    QString freshDocument(const QString &name, mode_t mode);
    // A folder on another file system than the test's own, or empty.
    QString otherFileSystemFolder();

    QTemporaryDir m_root;
    // Made when a row first asks for it and kept for the later ones; its folder goes with the test
    // object.
    std::unique_ptr<QTemporaryDir> m_otherRoot;
    // The document that the tests copy or read from; what they write goes to other files.
    QString m_source;
    QString m_dir;
    // Raised by init before each row, so that folders run case1, case2 and so on; the folder on
    // the other file system uses the same number.
    int m_serial = 0;
};

void TestSaveFile::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    m_source = m_root.filePath(QStringLiteral("source.pdf"));
    QVERIFY(QuilloTest::makePdf(m_source, 1));
    // A usual umask, so that a new file is readable by others unless kept private.
    ::umask(022);
}

// Qt Test calls this before each test function and again before each data row. The leftover checks
// rely on it, as files from an earlier row would count as remains.
void TestSaveFile::init()
{
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
}

// Gives the new file's path, or an empty string when the copy or the mode change fails. The mode
// is set after copying because QFile::copy brings the source's permissions along.
QString TestSaveFile::freshDocument(const QString &name, mode_t mode)
{
    const QString path = QDir(m_dir).filePath(name);
    if (!QFile::copy(m_source, path) || ::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return {};
    return path;
}

void TestSaveFile::keepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<int>("garbage");
    QTest::addColumn<int>("encrypt");
    // Both modes are narrower than the 0644 that a new file gets under umask 022, so a save that
    // did not carry the mode over would show. With five kinds of save each, this makes ten rows.
    for (const int mode : { 0600, 0640 }) {
        const QByteArray octal = QByteArray::number(mode, 8);
        QTest::addRow("%s plain", octal.constData()) << mode << false << 0 << 0;
        QTest::addRow("%s garbage", octal.constData()) << mode << false << 1 << 0;
        QTest::addRow("%s append", octal.constData()) << mode << true << 0 << 0;
        QTest::addRow("%s AES-256", octal.constData()) << mode << false << 0 << 5;
        QTest::addRow("%s decrypted", octal.constData()) << mode << false << 0 << 1;
    }
}

void TestSaveFile::keepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(bool, incremental);
    QFETCH(int, garbage);
    QFETCH(int, encrypt);
    const QString path = freshDocument(QStringLiteral("private.pdf"), mode_t(mode));
    QVERIFY(!path.isEmpty());
    // Root can give the file to someone else; the save must not take it back.
    const bool root = ::geteuid() == 0;
    // As root, a replacement file made without care for the owner would belong to root. Ids that
    // differ from the process's own make that visible; without root the owner cannot be given
    // away, so that part is left out.
    if (root)
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    {
        // The block ends the document's life before the saved file is examined.
        EngineDoc doc(path);
        QVERIFY(doc.isOpen());
        // Gives the save a change to write, which the append rows need most. The call hands back a
        // reference of its own, dropped at once; the annotation stays in the document.
        pdf_drop_annot(doc.ctx(), rv_add_square_annot(doc.ctx(), doc.doc(), 0, nullptr, fz_rect{ 10, 10, 90, 90 },
                                                      1.0f, 0xff0000, "Ada", nullptr));
        ky_save_options options{};
        options.incremental = incremental;
        options.garbage = garbage;
        options.encrypt = encrypt;
        // Only the encrypting row, 5, has a password; the other rows pass none.
        options.owner_password = encrypt == 5 ? "owner" : nullptr;
        // Minus one sets every permission bit, so the encrypted row restricts nothing.
        options.permissions = -1;
        char error[256] = {};
        QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()),
                               QFile::encodeName(path).constData(), &options, error, sizeof error),
                 0);
    }
    const struct stat info = statOf(path);
    // The mask takes in the set-id and sticky bits as well, so one gained in the save would fail
    // the comparison too.
    QCOMPARE(int(info.st_mode & 07777), mode);
    if (root) {
        QCOMPARE(int(info.st_uid), 4321);
        QCOMPARE(int(info.st_gid), 4322);
    }
    QVERIFY(OutsideTools::qpdfCheck(path));
    QCOMPARE(leftovers(m_dir, QStringLiteral("private.pdf")), QStringList());
}

void TestSaveFile::compressedCopyIsNoMoreReadable()
{
    const QString path = freshDocument(QStringLiteral("private.pdf"), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString copy = QDir(m_dir).filePath(QStringLiteral("copy.pdf"));
    fz_context *ctx = baseContext();
    fz_buffer *buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                       size_t(bytes.size()));
    rv_save_failure failure{};
    // The content arrives as a buffer, which has no mode. The 0600 expected below comes from the
    // original's path, passed beside it; under umask 022 alone the copy could have been 0644.
    const int result = rv_compress_buffer_beside(ctx, buffer, nullptr, QFile::encodeName(copy).constData(), 0.5f,
                                                 QFile::encodeName(path).constData(), 0, &failure);
    fz_drop_buffer(ctx, buffer);
    QCOMPARE(result, 0);
    QCOMPARE(int(statOf(copy).st_mode & 0777), 0600);
    QVERIFY(OutsideTools::qpdfCheck(copy));
}

// Sets out one temporary file that should go and several that should stay, each for a different
// reason: too young, locked, belonging to another document, not quite the right name, or a link.
// After one save the folder must hold exactly those that stay.
void TestSaveFile::staleTemporaryFilesGo()
{
    const QString path = freshDocument(QStringLiteral("doc.pdf"), 0644);
    // The names that count are a dot, the document's name, a dot, six hexadecimal digits and the
    // suffix.
    const QString stale = QDir(m_dir).filePath(QStringLiteral(".doc.pdf.0a1b2c") + QLatin1String(RV_SAVE_TEMP_SUFFIX));
    const QString fresh = QDir(m_dir).filePath(QStringLiteral(".doc.pdf.3d4e5f") + QLatin1String(RV_SAVE_TEMP_SUFFIX));
    const QString held = QDir(m_dir).filePath(QStringLiteral(".doc.pdf.abcdef") + QLatin1String(RV_SAVE_TEMP_SUFFIX));
    const QString otherDocument =
        QDir(m_dir).filePath(QStringLiteral(".other.pdf.0a1b2c") + QLatin1String(RV_SAVE_TEMP_SUFFIX));
    // Near misses: no leading dot and no suffix, another suffix, a "g" among the digits, and seven
    // digits instead of six. All are old enough to go, so only their names can spare them.
    const QStringList notOurs{ QStringLiteral("doc.pdf.0a1b2c"), QStringLiteral(".doc.pdf.0a1b2c.tmp"),
                               QStringLiteral(".doc.pdf.0a1b2g") + QLatin1String(RV_SAVE_TEMP_SUFFIX),
                               QStringLiteral(".doc.pdf.0a1b2c3") + QLatin1String(RV_SAVE_TEMP_SUFFIX) };
    // A minute past the limit, so that the time spent running the test cannot change which side of
    // it a file falls on.
    const qint64 old = RV_SAVE_STALE_SECONDS + 60;
    QVERIFY(makeFile(stale, "%PDF-1.7 cut short", old));
    QVERIFY(makeFile(fresh, "%PDF-1.7 being written", 0));
    QVERIFY(makeFile(held, "%PDF-1.7 being written slowly", old));
    QVERIFY(makeFile(otherDocument, "%PDF-1.7", old));
    for (const QString &name : notOurs)
        QVERIFY(makeFile(QDir(m_dir).filePath(name), "%PDF-1.7", old));
    // A link by our name is never followed nor removed.
    const QString link = QDir(m_dir).filePath(QStringLiteral(".doc.pdf.999999") + QLatin1String(RV_SAVE_TEMP_SUFFIX));
    QVERIFY(QFile::link(m_source, link));
    // A save still writing holds its file's lock.
    const int lock = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(lock >= 0);
    // A flock lock belongs to this opening of the file, so a save that opens it again meets the
    // lock even though it runs in the same process. Closing the descriptor lets it go.
    QCOMPARE(::flock(lock, LOCK_EX), 0);

    {
        EngineDoc doc(path);
        QVERIFY(doc.isOpen());
        // All zero, which is the plain full save. The call below also passes no error buffer, as a
        // caller may who does not want the words.
        ky_save_options options{};
        QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()),
                               QFile::encodeName(path).constData(), &options, nullptr, 0),
                 0);
    }
    ::close(lock);

    // Everything but the stale file is expected to remain. The held one is as old as the stale
    // one, so the lock alone keeps it.
    QStringList expected = notOurs;
    expected << QFileInfo(fresh).fileName() << QFileInfo(held).fileName() << QFileInfo(otherDocument).fileName()
             << QFileInfo(link).fileName();
    // Both lists are sorted, as the order of listing is of no interest here.
    expected.sort();
    QStringList left = leftovers(m_dir, QStringLiteral("doc.pdf"));
    left.sort();
    QCOMPARE(left, expected);
    // The link leads to this file, which the later tests still copy from; it must outlast the
    // cleaning up.
    QVERIFY(QFileInfo::exists(m_source));
    // Once its save has let it go, the held one goes too.
    QCOMPARE(rv_save_remove_stale(QFile::encodeName(path).constData()), 1);
    QVERIFY(!QFileInfo::exists(held));
}

// One document opened from the shared source is saved to two places, first where no file can be
// made and then where the write is stopped part-way.
void TestSaveFile::failureNamesItsReason()
{
    EngineDoc doc(m_source);
    QVERIFY(doc.isOpen());
    fz_document *document = reinterpret_cast<fz_document *>(doc.doc());
    ky_save_options options{};
    char error[256] = {};

    // A place nobody may write to, root included.
    QCOMPARE(ky_save_write(doc.ctx(), document, "/sys/quillo-test.pdf", &options, error, sizeof error), -1);
    // The words say that there is no permission to write.
    QCOMPARE(QString::fromUtf8(error), QStringLiteral("没有写入权限"));

    // A file size limit stops the write part-way: the system's words, nothing left behind.
    const QString path = freshDocument(QStringLiteral("limited.pdf"), 0644);
    const QByteArray before = OutsideTools::fileHash(path);
    // The first 200 bytes can be written and the next write fails, so the save breaks off with
    // part of the file on disk rather than at the start.
    const int written = underFileSizeLimit(200, [&] {
        return ky_save_write(doc.ctx(), document, QFile::encodeName(path).constData(), &options, error, sizeof error);
    });
    QCOMPARE(written, -1);
    // EFBIG has no wording of its own, so the text of strerror comes through unchanged.
    QCOMPARE(QString::fromUtf8(error), QString::fromUtf8(strerror(EFBIG)));
    // An unchanged hash shows that the bytes written before the stop did not go into the document
    // itself.
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(m_dir, QStringLiteral("limited.pdf")), QStringList());
}

// Tries both ways of writing, a save and a copy, on a file whose mode has no write bit, and
// expects the same refusal from each.
void TestSaveFile::readOnlyTargetIsRefused()
{
    // 0444: read-only to its owner, and so to root as well, though the
    // system would let root write it.
    const QString path = freshDocument(QStringLiteral("read-only.pdf"), 0444);
    const QString writable = freshDocument(QStringLiteral("writable.pdf"), 0644);
    QVERIFY(rv_save_is_read_only(QFile::encodeName(path).constData()));
    QVERIFY(!rv_save_is_read_only(QFile::encodeName(writable).constData()));
    // A path with no file behind it does not count as read-only; otherwise no new file could be
    // saved.
    QVERIFY(!rv_save_is_read_only(QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("new.pdf"))).constData()));
    const QByteArray before = OutsideTools::fileHash(path);
    char error[256] = {};
    {
        // Reading the file is allowed, so the document opens and the refusal comes from the save.
        EngineDoc doc(path);
        QVERIFY(doc.isOpen());
        ky_save_options options{};
        QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()),
                               QFile::encodeName(path).constData(), &options, error, sizeof error),
                 -1);
        QCOMPARE(QString::fromUtf8(error), QStringLiteral("没有写入权限"));
    }
    QCOMPARE(ky_save_copy(QFile::encodeName(writable).constData(), QFile::encodeName(path).constData(), error,
                          sizeof error),
             -1);
    QCOMPARE(QString::fromUtf8(error), QStringLiteral("没有写入权限"));
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(int(statOf(path).st_mode & 07777), 0444);
    // The writable file is the source of the refused copy. Anything else here would be a temporary
    // file from one of the two attempts.
    QStringList left = leftovers(m_dir, QStringLiteral("read-only.pdf"));
    QCOMPARE(left, QStringList{ QStringLiteral("writable.pdf") });
}

// Copies a private file to a new name, onto an existing file and onto itself, checking the content
// by hash and the mode after each of the first two.
void TestSaveFile::copyIsTheFileByteForByte()
{
    const QString source = freshDocument(QStringLiteral("source.pdf"), 0600);
    QVERIFY(!source.isEmpty());
    const QByteArray hash = OutsideTools::fileHash(source);
    char error[256] = {};

    // A new file is no more readable than the one it copies, whatever the umask.
    const QString fresh = QDir(m_dir).filePath(QStringLiteral("fresh.pdf"));
    QCOMPARE(ky_save_copy(QFile::encodeName(source).constData(), QFile::encodeName(fresh).constData(), error,
                          sizeof error),
             0);
    QCOMPARE(OutsideTools::fileHash(fresh), hash);
    // Umask 022 alone would have allowed 0644 here.
    QCOMPARE(int(statOf(fresh).st_mode & 07777), 0600);

    // A file that was there keeps its own permissions, less what the file
    // copied does not allow: a private file never becomes readable by the group.
    const QString existing = QDir(m_dir).filePath(QStringLiteral("existing.pdf"));
    QVERIFY(makeFile(existing, "%PDF-1.7 something else", 0));
    // The result is what both modes allow: 0640 and the source's 0600 give 0600, so the group's
    // read bit goes.
    QCOMPARE(::chmod(QFile::encodeName(existing).constData(), 0640), 0);
    QCOMPARE(ky_save_copy(QFile::encodeName(source).constData(), QFile::encodeName(existing).constData(), error,
                          sizeof error),
             0);
    QCOMPARE(OutsideTools::fileHash(existing), hash);
    QCOMPARE(int(statOf(existing).st_mode & 07777), 0600);

    // A copy onto the file itself writes nothing.
    const struct stat before = statOf(source);
    QCOMPARE(ky_save_copy(QFile::encodeName(source).constData(), QFile::encodeName(source).constData(), error,
                          sizeof error),
             0);
    QCOMPARE(OutsideTools::fileHash(source), hash);
    // The same inode means that the file was not replaced by an identical new one, which the hash
    // alone would not tell.
    QCOMPARE(statOf(source).st_ino, before.st_ino);
    QStringList left = leftovers(m_dir, QStringLiteral("source.pdf"));
    left.sort();
    QCOMPARE(left, (QStringList{ QStringLiteral("existing.pdf"), QStringLiteral("fresh.pdf") }));
}

// Makes a copy fail in three ways: at a place that cannot be written, from a source that is
// missing, and by a stop part-way. In the last two the target already holds other content, which
// has to stay.
void TestSaveFile::failedCopyLeavesTheTargetAlone()
{
    const QString source = freshDocument(QStringLiteral("source.pdf"), 0644);
    const QString target = QDir(m_dir).filePath(QStringLiteral("target.pdf"));
    QVERIFY(makeFile(target, "%PDF-1.7 the user's other file", 0));
    const QByteArray before = OutsideTools::fileHash(target);
    char error[256] = {};

    QCOMPARE(ky_save_copy(QFile::encodeName(source).constData(), "/sys/quillo-test.pdf", error, sizeof error), -1);
    QCOMPARE(QString::fromUtf8(error), QStringLiteral("没有写入权限"));

    const QString missing = QDir(m_dir).filePath(QStringLiteral("missing.pdf"));
    QCOMPARE(ky_save_copy(QFile::encodeName(missing).constData(), QFile::encodeName(target).constData(), error,
                          sizeof error),
             -1);
    // The words say that the file or folder does not exist. The target does exist, so they speak
    // of the source.
    QCOMPARE(QString::fromUtf8(error), QStringLiteral("文件或文件夹不存在"));
    QCOMPARE(OutsideTools::fileHash(target), before);

    // Cut short part-way by a file size limit.
    const int copied = underFileSizeLimit(200, [&] {
        return ky_save_copy(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), error,
                            sizeof error);
    });
    QCOMPARE(copied, -1);
    QCOMPARE(QString::fromUtf8(error), QString::fromUtf8(strerror(EFBIG)));
    // The source is valid and the write had begun, so this covers the case where a copy written
    // straight into the target would have destroyed it.
    QCOMPARE(OutsideTools::fileHash(target), before);
    QStringList left = leftovers(m_dir, QStringLiteral("target.pdf"));
    QCOMPARE(left, QStringList{ QStringLiteral("source.pdf") });
}

// Several system errors share one wording: a full disk and a used-up quota both read as too little
// space, and three kinds of refusal as no permission to write. An error outside these, such as
// EIO, keeps the system's text.
void TestSaveFile::reasonWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("words");
    QTest::newRow("disk full") << ENOSPC << QStringLiteral("磁盘空间不足");
    QTest::newRow("quota") << EDQUOT << QStringLiteral("磁盘空间不足");
    QTest::newRow("refused") << EACCES << QStringLiteral("没有写入权限");
    QTest::newRow("not permitted") << EPERM << QStringLiteral("没有写入权限");
    QTest::newRow("read-only") << EROFS << QStringLiteral("没有写入权限");
    QTest::newRow("other") << EIO << QString::fromUtf8(strerror(EIO));
}

void TestSaveFile::reasonWords()
{
    QFETCH(int, error);
    QFETCH(QString, words);
    QCOMPARE(QString::fromUtf8(rv_save_reason(error)), words);
    // Zero means no error and gives null rather than words, so a caller has to check before using
    // the result as text.
    QVERIFY(!rv_save_reason(0));
}

// Offers a folder under /dev/shm when that is another file system than the test's own. An empty
// string means that there is none to use, and the caller skips its row.
QString TestSaveFile::otherFileSystemFolder()
{
    struct statfs own{};
    struct statfs shm{};
    // Both halves of the id and the type must agree before the two count as the same. The type is
    // compared too, so that file systems of different kinds reporting equal ids are still told
    // apart.
    if (::statfs(QFile::encodeName(m_root.path()).constData(), &own) != 0 || ::statfs("/dev/shm", &shm) != 0
        || (own.f_fsid.__val[0] == shm.f_fsid.__val[0] && own.f_fsid.__val[1] == shm.f_fsid.__val[1]
            && own.f_type == shm.f_type))
        return {};
    if (!m_otherRoot)
        m_otherRoot = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillo-save-XXXXXX"));
    if (!m_otherRoot->isValid())
        return {};
    // Numbered like the case's main folder, so that rows sharing this root each get an empty
    // place.
    const QString folder = m_otherRoot->filePath(QStringLiteral("case%1").arg(m_serial));
    return QDir().mkpath(folder) ? folder : QString();
}

// Five ways for a link to lead to its file, each with three kinds of writing, make fifteen rows.
void TestSaveFile::savesThroughLinks_data()
{
    QTest::addColumn<QString>("targetFolder"); // under the case's folder; "<other fs>" for another file system
    QTest::addColumn<QString>("linkText");     // what the link holds; %1 is the target folder's full path
    QTest::addColumn<bool>("throughMiddleLink");
    QTest::addColumn<QString>("write");
    const QStringList writes = { QStringLiteral("append"), QStringLiteral("rewrite"), QStringLiteral("copy") };
    for (const QString &write : writes) {
        const QByteArray how = write.toLatin1();
        // The link itself lies in "d", so here it and its file share a folder.
        QTest::addRow("absolute link, %s", how.constData()) << "d" << "%1/real.pdf" << false << write;
        // A relative link counts from the folder that holds it. From "d", "../target/real.pdf"
        // leads to the neighbouring folder, whatever the working directory is.
        QTest::addRow("relative link, %s", how.constData()) << "target" << "../target/real.pdf" << false << write;
        QTest::addRow("link to a link, %s", how.constData()) << "target" << "%1/real.pdf" << true << write;
        QTest::addRow("target in another folder, %s", how.constData()) << "target" << "%1/real.pdf" << false << write;
        // A rename cannot cross file systems, so a temporary file made beside the link could not
        // be moved onto the target. This row needs it to be made beside the real file.
        QTest::addRow("target on another file system, %s", how.constData())
            << "<other fs>" << "%1/real.pdf" << false << write;
    }
}

// A save through a symbolic link writes the file the link leads to, beside
// it, and leaves the link a link, whatever kind of save it is.
void TestSaveFile::savesThroughLinks()
{
    QFETCH(QString, targetFolder);
    QFETCH(QString, linkText);
    QFETCH(bool, throughMiddleLink);
    QFETCH(QString, write);
    const QString folder =
        targetFolder == QLatin1String("<other fs>") ? otherFileSystemFolder() : QDir(m_dir).filePath(targetFolder);
    if (folder.isEmpty())
        QSKIP("no other file system to put the target on");
    const QString linkFolder = QDir(m_dir).filePath(QStringLiteral("d"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(linkFolder));
    const QString real = QDir(folder).filePath(QStringLiteral("real.pdf"));
    QVERIFY(QFile::copy(m_source, real));
    // Differs from both the 0600 of a private file and the usual 0644, so the check at the end
    // shows that the real file's own mode was kept.
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = QDir(linkFolder).filePath(QStringLiteral("link.pdf"));
    const QByteArray text = QFile::encodeName(linkText.arg(folder));
    const QString middle = QDir(linkFolder).filePath(QStringLiteral("middle.pdf"));
    // Makes a chain of two: link.pdf leads to middle.pdf, which leads to the real file. A save
    // that followed one step would replace the middle link.
    if (throughMiddleLink) {
        QCOMPARE(::symlink(text.constData(), QFile::encodeName(middle).constData()), 0);
        QCOMPARE(::symlink("middle.pdf", QFile::encodeName(link).constData()), 0);
    } else {
        QCOMPARE(::symlink(text.constData(), QFile::encodeName(link).constData()), 0);
    }
    const QByteArray linkBefore = QFile::symLinkTarget(link).toUtf8();

    char error[256] = {};
    if (write == QLatin1String("copy")) {
        // A save as onto an existing link: the copy goes where it leads.
        const QString marked = QDir(m_dir).filePath(QStringLiteral("marked.pdf"));
        {
            // The real file began as a copy of the shared source, so copying that again would
            // prove nothing. The square makes the new content differ.
            EngineDoc doc(m_source);
            pdf_drop_annot(doc.ctx(), rv_add_square_annot(doc.ctx(), doc.doc(), 0, nullptr,
                                                          fz_rect{ 10, 10, 90, 90 }, 1.0f, 0xff0000, "Ada", nullptr));
            QVERIFY(doc.save(marked));
        }
        QCOMPARE(ky_save_copy(QFile::encodeName(marked).constData(), QFile::encodeName(link).constData(), error,
                              sizeof error),
                 0);
        QCOMPARE(OutsideTools::fileHash(real), OutsideTools::fileHash(marked));
    } else {
        EngineDoc doc(link);
        QVERIFY(doc.isOpen());
        pdf_drop_annot(doc.ctx(), rv_add_square_annot(doc.ctx(), doc.doc(), 0, nullptr, fz_rect{ 10, 10, 90, 90 },
                                                      1.0f, 0xff0000, "Ada", nullptr));
        ky_save_options options{};
        // "append" sets the first option and "rewrite" the second, so each row takes one of the
        // two ways of saving.
        options.incremental = write == QLatin1String("append");
        options.garbage = write == QLatin1String("rewrite");
        options.like = QFile::encodeName(link).constData();
        QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()),
                               QFile::encodeName(link).constData(), &options, error, sizeof error),
                 0);
    }
    struct stat info{};
    // lstat looks at the link itself; stat would follow it and report a regular file even where
    // the link was intact.
    QCOMPARE(::lstat(QFile::encodeName(link).constData(), &info), 0);
    QVERIFY2(S_ISLNK(info.st_mode), "the link was replaced by a file");
    QCOMPARE(QFile::symLinkTarget(link).toUtf8(), linkBefore);
    if (throughMiddleLink) {
        QCOMPARE(::lstat(QFile::encodeName(middle).constData(), &info), 0);
        QVERIFY(S_ISLNK(info.st_mode));
    }
    // The source has no such annotation, so finding it in the real file shows that the change
    // arrived there through the link.
    QCOMPARE(ChangedFiles::annotSubtypes(real), QStringList{ QStringLiteral("/Square") });
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(real, &report), qPrintable(report));
    QCOMPARE(int(statOf(real).st_mode & 07777), 0640);
    // No temporary file stays, beside the link or beside its file.
    for (const QString &place : { linkFolder, folder }) {
        // In the first kind of row both places are the same folder. The real file and the links
        // are therefore taken out of either list, and what remains would be a temporary file.
        QStringList left = leftovers(place, QStringLiteral("real.pdf"));
        left.removeAll(QStringLiteral("link.pdf"));
        left.removeAll(QStringLiteral("middle.pdf"));
        QCOMPARE(left, QStringList());
    }
}

// A dangling link and a loop each have words of their own, the first saying that the file the link
// leads to does not exist. The read-only target gives the same words as one saved to directly.
void TestSaveFile::linksLeadingNowhereAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("link to no file") << "dangling" << QStringLiteral("链接指向的文件不存在");
    QTest::newRow("links in a loop") << "loop" << QStringLiteral("链接循环，找不到它指向的文件");
    QTest::newRow("link to a read-only file") << "read-only" << QStringLiteral("没有写入权限");
}

// A link that cannot be followed, or whose file may not be written, is
// refused with its reason: the link, its file and both folders stay as they were.
void TestSaveFile::linksLeadingNowhereAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString link = QDir(m_dir).filePath(QStringLiteral("link.pdf"));
    const QString real = QDir(m_dir).filePath(QStringLiteral("real.pdf"));
    const QByteArray linkPath = QFile::encodeName(link);
    if (kind == QLatin1String("dangling")) {
        // Not even the folder "gone" exists, so making the missing file would also mean making a
        // folder for it.
        QCOMPARE(::symlink("gone/real.pdf", linkPath.constData()), 0);
    } else if (kind == QLatin1String("loop")) {
        // link.pdf leads to other.pdf and that back to link.pdf, so following them never reaches a
        // file.
        QCOMPARE(::symlink("other.pdf", linkPath.constData()), 0);
        QCOMPARE(::symlink("link.pdf", QFile::encodeName(QDir(m_dir).filePath(QStringLiteral("other.pdf"))).constData()),
                 0);
    } else {
        QVERIFY(QFile::copy(m_source, real));
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0444), 0);
        QCOMPARE(::symlink("real.pdf", linkPath.constData()), 0);
    }
    // Taken once the links are in place. Folders are listed as well as files, so a folder made on
    // the link's behalf would show in the comparison at the end.
    const QStringList entries = QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // There is no real.pdf in the dangling and loop rows; the comparison has weight in the
    // read-only row.
    const QByteArray before = OutsideTools::fileHash(real);
    const QString linkBefore = QFile::symLinkTarget(link);

    // Opened from the shared source, as two of the three links could not be opened themselves.
    EngineDoc doc(m_source);
    QVERIFY(doc.isOpen());
    char error[256] = {};
    ky_save_options options{};
    QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()), linkPath.constData(), &options,
                           error, sizeof error),
             -1);
    QCOMPARE(QString::fromUtf8(error), reason);
    // The copy has to give the same reason as the save, so both must judge the link alike.
    QCOMPARE(ky_save_copy(QFile::encodeName(m_source).constData(), linkPath.constData(), error, sizeof error), -1);
    QCOMPARE(QString::fromUtf8(error), reason);

    struct stat info{};
    QCOMPARE(::lstat(linkPath.constData(), &info), 0);
    QVERIFY(S_ISLNK(info.st_mode));
    QCOMPARE(QFile::symLinkTarget(link), linkBefore);
    QCOMPARE(OutsideTools::fileHash(real), before);
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
}

// "refused" is the outcome expected, and "whole" says whether the recorded identity also holds a
// digest of the full content. The digest changes the outcome for a file that was merely touched.
void TestSaveFile::fileChangedElsewhereIsNotWrittenOver_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("whole");
    for (const QString write : { QStringLiteral("save"), QStringLiteral("packed page deletion") }) {
        const QByteArray how = write.toLatin1();
        QTest::addRow("overwritten in place, shorter, %s", how.constData()) << "shorter" << write << true << false;
        QTest::addRow("overwritten in place, longer, %s", how.constData()) << "longer" << write << true << false;
        QTest::addRow("replaced by a rename, %s", how.constData()) << "rename" << write << true << false;
        // The row with no change shows that the guard lets an ordinary save through.
        QTest::addRow("unchanged, %s", how.constData()) << "none" << write << false << false;
    }
    // A program that keeps the time and the size of what it wrote still
    // changes the file's end, where its cross-reference table is.
    QTest::newRow("same size and time, new end, save") << "same size and time" << "save" << true << false;
    // A touched file is taken for a written one while nothing tells its
    // content; with the digest of the whole file it is the same file, and one
    // whose middle was written stays another.
    QTest::newRow("only touched, save") << "touched" << "save" << true << false;
    QTest::newRow("only touched, whole digest, save") << "touched" << "save" << false << true;
    QTest::newRow("only touched, whole digest, packed page deletion")
        << "touched" << "packed page deletion" << false << true;
    // One byte in the middle differs while size and end stay the same, so the recorded digest must
    // not excuse this file as it does a touched one.
    QTest::newRow("middle written, same size, whole digest, save") << "middle" << "save" << true << true;
    // Nothing is there to lose: the document is written.
    QTest::newRow("deleted, save") << "deleted" << "save" << false << false;
}

// The file a document was read from is written over only while it is still
// what was read; another program's file stays byte for byte as it wrote it.
void TestSaveFile::fileChangedElsewhereIsNotWrittenOver()
{
    QFETCH(QString, change);
    QFETCH(QString, write);
    QFETCH(bool, refused);
    QFETCH(bool, whole);
    const QString path = QDir(m_dir).filePath(QStringLiteral("document.pdf"));
    // Three pages, so that one can be deleted.
    QVERIFY(QuilloTest::makePdf(path, 3));
    const QByteArray pathName = QFile::encodeName(path);
    // Recorded before anything changes, this stands for the file as it was when the document was
    // read.
    rv_file_identity identity{};
    QCOMPARE(rv_file_identity_of_path(pathName.constData(), &identity), 0);
    QVERIFY(identity.known);
    // The digest is an addition to the identity already taken, and reads the file through a
    // descriptor opened for it.
    if (whole) {
        const int fd = ::open(pathName.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(rv_file_identity_digest_whole(fd, &identity, nullptr), 0);
        ::close(fd);
        QVERIFY(identity.whole_known);
    }

    // Kept in memory because the file on disk is about to be changed or removed, while the save
    // still needs the document as first read.
    const QByteArray original = ChangedFiles::contents(path);
    // Holds what the other program wrote, for comparison after a refusal. It stays empty for
    // "none" and "deleted", which are not refused.
    QByteArray other;
    QVERIFY(QuilloTest::makePdf(QDir(m_dir).filePath(QStringLiteral("other.pdf")), 1));
    const QByteArray otherPdf = ChangedFiles::contents(QDir(m_dir).filePath(QStringLiteral("other.pdf")));
    // Removed once its bytes are read, or the leftover checks at the end would find it.
    QVERIFY(QFile::remove(QDir(m_dir).filePath(QStringLiteral("other.pdf"))));
    if (change == QLatin1String("shorter")) {
        // At most half the original's size, so it is shorter whatever the length of the one-page
        // file.
        other = otherPdf.left(original.size() / 2);
        QVERIFY(ChangedFiles::overwriteInPlace(path, other));
    } else if (change == QLatin1String("longer")) {
        // Adding as many spaces as the original has bytes makes it longer whatever the length of
        // the one-page file.
        other = otherPdf + QByteArray(original.size(), ' ');
        QVERIFY(ChangedFiles::overwriteInPlace(path, other));
    } else if (change == QLatin1String("rename")) {
        // The same bytes in a new file: size and content agree with what was read, yet the save is
        // still refused.
        other = original;
        QVERIFY(ChangedFiles::replaceByRename(path, other));
    } else if (change == QLatin1String("same size and time") || change == QLatin1String("touched")
               || change == QLatin1String("middle")) {
        other = original;
        // Five characters replace five, so the length stays and the difference lies in the last
        // bytes of the file.
        if (change == QLatin1String("same size and time"))
            other.replace(other.lastIndexOf("%%EOF"), 5, "%%EOX");
        // Flips one bit of the middle byte, so that the size is unchanged but the byte is sure to
        // differ; an "A", 0x41, would become "a", 0x61.
        if (change == QLatin1String("middle"))
            other[other.size() / 2] = char(other.at(other.size() / 2) ^ 0x20);
        QVERIFY(ChangedFiles::overwriteInPlace(path, other));
        // Overwriting moved the modification time, so it is put back to the nanosecond. Size and
        // time then both match the identity, leaving the changed end to give the file away.
        if (change == QLatin1String("same size and time")) {
            const struct timespec times[2] = { { identity.mtime_seconds, identity.mtime_nanoseconds },
                                               { identity.mtime_seconds, identity.mtime_nanoseconds } };
            QCOMPARE(::utimensat(AT_FDCWD, pathName.constData(), times, 0), 0);
            QCOMPARE(qint64(statOf(path).st_size), qint64(identity.size));
        }
    } else if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    }
    // The check is asked on its own first, so that a wrong answer shows here and not as a puzzling
    // save result. A deleted file counts as unchanged, giving 0.
    QCOMPARE(rv_save_changed_elsewhere(pathName.constData(), &identity), refused ? 1 : 0);

    char error[256] = {};
    int result = -1;
    if (write == QLatin1String("save")) {
        // The document as it was read, from its bytes.
        fz_context *ctx = baseContext();
        // Buffer, stream and document build on one another, so the document reads from memory and
        // does not see what happened to the file. The append save still has its original bytes to
        // hand.
        fz_buffer *bytes = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(original.constData()),
                                                          size_t(original.size()));
        fz_stream *stream = fz_open_buffer(ctx, bytes);
        pdf_document *doc = pdf_open_document_with_stream(ctx, stream);
        pdf_drop_annot(ctx, rv_add_square_annot(ctx, doc, 0, nullptr, fz_rect{ 10, 10, 90, 90 }, 1.0f, 0xff0000,
                                                "Ada", nullptr));
        ky_save_options options{};
        options.incremental = 1;
        // The guard is passed by pointer and not const, as a successful save also brings it up to
        // date, which the end of the test checks.
        options.guard = &identity;
        result = ky_save_write(ctx, reinterpret_cast<fz_document *>(doc), pathName.constData(), &options, error,
                               sizeof error);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, bytes);
    } else {
        // This way takes the path and not an open document, so it reads the file on disk itself.
        // One of the three pages goes, leaving the two counted below.
        result = ky_save_delete_pages_packed(pathName.constData(), nullptr, 1, 1, 3, &identity, error, sizeof error);
    }

    if (refused) {
        QCOMPARE(result, -1);
        QCOMPARE(QString::fromUtf8(error), QStringLiteral("文件已被其他程序修改"));
        // Compared with the other program's bytes and not with the original, since it is that
        // program's work which must survive.
        QCOMPARE(ChangedFiles::contents(path), other);
        QCOMPARE(leftovers(m_dir, QStringLiteral("document.pdf")), QStringList());
        // What follows expects a saved PDF, and a refused row may have left a cut or altered file
        // in place.
        return;
    }
    QCOMPARE(result, 0);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    if (write == QLatin1String("save"))
        QCOMPARE(ChangedFiles::annotSubtypes(path), QStringList{ QStringLiteral("/Square") });
    else
        QCOMPARE(OutsideTools::pageCount(path), 2);
    // What the save wrote is now what the file is expected to be.
    QCOMPARE(rv_save_changed_elsewhere(pathName.constData(), &identity), 0);
    // The identity has to name the file now on disk, even where it was deleted and made anew; with
    // the old inode, the next save under this guard could be refused because of our own write.
    QCOMPARE(identity.inode, (unsigned long long)statOf(path).st_ino);
    QCOMPARE(leftovers(m_dir, QStringLiteral("document.pdf")), QStringList());
}

QUILLO_TEST_MAIN(TestSaveFile)
#include "tst_save_file.moc"
