#include "quillotest.h"

#include "annotdump.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include "changedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// qpdf's word on a password: "owner", "user" or "" (refused).
QString passwordKind(const QString &path, const QString &password)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"),
                    { QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path }, &out);
    if (out.contains("Supplied password is owner password"))
        return QStringLiteral("owner");
    if (out.contains("Supplied password is user password"))
        return QStringLiteral("user");
    return QString();
}

QString encryptionReport(const QString &path, const QString &password)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"),
                    { QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path }, &out);
    return QString::fromUtf8(out);
}

int requiresPassword(const QString &path)
{
    return QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--requires-password"), path });
}

// Every version of the file at a path, kept as it is seen, from another
// thread that looks at the name without pause: what any other program could
// have read there meanwhile. A version is held open as soon as it is seen,
// so that it is read whole even when it is replaced at once.
class FileVersions
{
public:
    explicit FileVersions(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { watch(); })
    {
    }
    ~FileVersions() { stop(); }

    // Stops watching; the versions seen, first to last.
    QList<QByteArray> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_versions;
    }

private:
    void watch()
    {
        struct stat last = {};
        bool seen = false;
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat now = {};
            if (::fstat(fd, &now) == 0
                && (!seen || now.st_ino != last.st_ino || now.st_size != last.st_size
                    || now.st_mtim.tv_nsec != last.st_mtim.tv_nsec || now.st_mtim.tv_sec != last.st_mtim.tv_sec)) {
                QFile file;
                if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                    const QByteArray bytes = file.readAll();
                    if (m_versions.isEmpty() || m_versions.last() != bytes)
                        m_versions.append(bytes);
                }
                last = now;
                seen = true;
            }
            ::close(fd);
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_stop{ false };
    QList<QByteArray> m_versions;
    std::thread m_thread;
};

// Whether the bytes of a PDF open without a password, as qpdf reads them.
bool opensWithoutPassword(const QByteArray &bytes, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("version.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return true;
    file.close();
    const bool open = requiresPassword(path) != 0;
    QFile::remove(path);
    return open;
}

} // namespace

// New open and edit passwords: AES-256 through a temporary file, never an empty
// owner password, pending edits saved with the protection in one write that
// leaves the file as it was when it fails; and the temporary working copy.
class TestSavePasswords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void bothEmptyDoesNothing();
    void openPasswordAloneAlsoGuardsEditing();
    void editPasswordKeepsTheKnownOpenPassword();
    void samePasswordForBothKindsIsRefused();
    void unknownEditPasswordIsAskedFirst();
    void pendingEditsAreSavedWithTheProtection();
    void temporaryCopyIsReadAndDroppedBySave();
    void theFileIsNeverUnprotected_data();
    void theFileIsNeverUnprotected();
    void aFailedWriteLeavesTheFile_data();
    void aFailedWriteLeavesTheFile();

private:
    QString copy(const QString &name);

    QTemporaryDir m_dir;
    QString m_plain;
};

void TestSavePasswords::initTestCase()
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 2));
}

void TestSavePasswords::cleanup()
{
    KyModal::setResponder({});
}

QString TestSavePasswords::copy(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_plain, path) ? path : QString();
}

void TestSavePasswords::bothEmptyDoesNothing()
{
    const QString path = copy(QStringLiteral("none.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    int boxes = 0;
    KyModal::setResponder([&boxes](QDialog &) {
        ++boxes;
        return 0;
    });
    QVERIFY(!doc.resetPWD(QString(), QString()));
    QCOMPARE(boxes, 0);
    QCOMPARE(OutsideTools::fileHash(path), before);
}

void TestSavePasswords::openPasswordAloneAlsoGuardsEditing()
{
    const QString path = copy(QStringLiteral("open.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));

    QCOMPARE(requiresPassword(path), 0);
    const QString report = encryptionReport(path, QStringLiteral("abc123"));
    QVERIFY2(report.contains(QStringLiteral("R = 6")), qPrintable(report));
    // The owner password is not empty: it is the open password.
    QCOMPARE(passwordKind(path, QStringLiteral("abc123")), QStringLiteral("owner"));
    QCOMPARE(passwordKind(path, QString()), QString());
    QVERIFY(OutsideTools::qpdfCheck(path, nullptr, QStringLiteral("abc123")));
    QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("open.pdf*") }, QDir::Files | QDir::Hidden),
             QStringList{ QStringLiteral("open.pdf") });

    // The document reads its new file and knows the password.
    QVERIFY(doc.isEncrypted());
    QVERIFY(doc.haveOpenPWD());
    QCOMPARE(doc.openPassword(), QStringLiteral("abc123"));
    QCOMPARE(doc.getPageCount(), 2);
}

void TestSavePasswords::editPasswordKeepsTheKnownOpenPassword()
{
    const QString path = copy(QStringLiteral("both.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    QVERIFY(doc.resetPWD(QString(), QStringLiteral("edit456")));

    QCOMPARE(requiresPassword(path), 0);
    QCOMPARE(passwordKind(path, QStringLiteral("abc123")), QStringLiteral("user"));
    QCOMPARE(passwordKind(path, QStringLiteral("edit456")), QStringLiteral("owner"));
    // Permissions 0: the user password grants nothing beyond reading.
    const QString report = encryptionReport(path, QStringLiteral("abc123"));
    QVERIFY2(report.contains(QStringLiteral("modify anything: not allowed")), qPrintable(report));
    QVERIFY(doc.haveEditPWD());
    // The new edit password is not remembered: the next edit asks for it.
    QVERIFY(!doc.editPermissiOnlyCheck());

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QStringLiteral("abc123")), 2);
    QVERIFY(reopened.haveEditPWD());
}

void TestSavePasswords::samePasswordForBothKindsIsRefused()
{
    const QString path = copy(QStringLiteral("same.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    const QByteArray before = OutsideTools::fileHash(path);
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    QVERIFY(!doc.resetPWD(QString(), QStringLiteral("abc123")));
    QCOMPARE(boxes, QStringList{ QStringLiteral("编辑密码不能与查看密码相同") });
    QCOMPARE(OutsideTools::fileHash(path), before);
}

void TestSavePasswords::unknownEditPasswordIsAskedFirst()
{
    const QString path = m_dir.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_plain, path, QString(), QStringLiteral("owner-pw")));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QVERIFY(doc.haveEditPWD());
    const QByteArray before = OutsideTools::fileHash(path);

    int asked = 0;
    KyModal::setResponder([&asked](QDialog &dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            ++asked;
            input->setTextValue(asked == 1 ? QString() : QStringLiteral("owner-pw"));
            return int(asked == 1 ? QDialog::Rejected : QDialog::Accepted);
        }
        return int(QMessageBox::Ok);
    });
    QVERIFY(!doc.resetPWD(QStringLiteral("view789"), QString()));
    QCOMPARE(asked, 1);
    QCOMPARE(OutsideTools::fileHash(path), before);

    // Given the edit password, the open password joins it: the edit password stays.
    QVERIFY(doc.resetPWD(QStringLiteral("view789"), QString()));
    QCOMPARE(asked, 2);
    QCOMPARE(passwordKind(path, QStringLiteral("view789")), QStringLiteral("user"));
    QCOMPARE(passwordKind(path, QStringLiteral("owner-pw")), QStringLiteral("owner"));
}

void TestSavePasswords::pendingEditsAreSavedWithTheProtection()
{
    const QString path = copy(QStringLiteral("pending.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    NoteFixtures::addNote(doc, 0, QStringLiteral("kept"), QRectF(300, 300, 20, 20));
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    QVERIFY(!doc.haveSignData());

    const QString clear = m_dir.filePath(QStringLiteral("pending-clear.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"),
                             { QStringLiteral("--password=abc123"), QStringLiteral("--decrypt"), path, clear }),
             0);
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(clear), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value(QStringLiteral("contents")).toString(), QStringLiteral("kept"));
    // And the document shows it as saved.
    QCOMPARE(doc.getSignDataWithPage(0).size(), 1);
}

void TestSavePasswords::temporaryCopyIsReadAndDroppedBySave()
{
    const QString path = copy(QStringLiteral("working.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    doc.saveToTempCopy();
    const QString temp = doc.tempFilePath();
    QVERIFY(!temp.isEmpty());
    QVERIFY(QFile::exists(temp));
    QVERIFY(temp.endsWith(QStringLiteral("/working.pdf")));
    QCOMPARE(doc.getPageCount(), 2);

    NoteFixtures::addNote(doc, 0, QStringLiteral("through the copy"), QRectF(300, 300, 20, 20));
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(doc.tempFilePath(), QString());
    const QJsonArray all = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    QVERIFY2(all.size() == 1, QJsonDocument(all).toJson().constData());
}

void TestSavePasswords::theFileIsNeverUnprotected_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("no edits") << false << false;
    QTest::newRow("a pending note") << true << false;
    // Another program has the file: the protected document goes where the
    // user says, a file that did not exist before.
    QTest::newRow("a pending note, saved elsewhere") << true << true;
}

// Setting an open password: whatever another program reads at the file's name
// meanwhile is the old file or the protected one, never the document (its
// note with it) without the password.
void TestSavePasswords::theFileIsNeverUnprotected()
{
    QFETCH(bool, pending);
    QFETCH(bool, elsewhere);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("watched.pdf"));
    QVERIFY(QFile::copy(m_plain, path));
    const QByteArray original = ChangedFiles::contents(path);
    const QString target = elsewhere ? QDir(folder).filePath(QStringLiteral("elsewhere.pdf")) : path;

    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    if (pending)
        NoteFixtures::addNote(doc, 0, QStringLiteral("secret note"), QRectF(300, 300, 20, 20));
    QByteArray theirs;
    if (elsewhere) {
        // Another program writes the file (in place); the save goes elsewhere.
        QVERIFY(OutsideTools::makeLabelledPdf(QDir(folder).filePath(QStringLiteral("theirs.pdf")),
                                              { QStringLiteral("Theirs") }));
        theirs = ChangedFiles::contents(QDir(folder).filePath(QStringLiteral("theirs.pdf")));
        QVERIFY(ChangedFiles::overwriteInPlace(path, theirs));
    }
    QStringList boxes;
    KyModal::setResponder([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            files->selectFile(target);
            return int(QDialog::Accepted);
        }
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (box)
            boxes << box->text();
        return int(QMessageBox::Ok);
    });

    FileVersions versions(target);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    const QList<QByteArray> seen = versions.stop();

    QVERIFY(!seen.isEmpty());
    // The last version seen is the finished file.
    QCOMPARE(seen.last(), ChangedFiles::contents(target));
    QCOMPARE(requiresPassword(target), 0);
    for (const QByteArray &version : seen) {
        if (version == original && !elsewhere)
            continue;
        QVERIFY2(!opensWithoutPassword(version, m_dir.path()),
                 qPrintable(QStringLiteral("a version of %1 bytes opened without the password of %2 seen")
                                .arg(version.size())
                                .arg(seen.size())));
    }
    if (elsewhere) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(ChangedFiles::contents(path), theirs);
    } else {
        QCOMPARE(boxes, QStringList());
    }
    // The protected file holds the note, and nothing of the save is left.
    QVERIFY(OutsideTools::qpdfCheck(target, nullptr, QStringLiteral("abc123")));
    QCOMPARE(NoteFixtures::savedNoteTexts(target, QStringLiteral("abc123")),
             pending ? QStringList{ QStringLiteral("secret note") } : QStringList());
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("theirs.pdf"));
    const QStringList expected = elsewhere
        ? QStringList{ QStringLiteral("elsewhere.pdf"), QStringLiteral("watched.pdf") }
        : QStringList{ QStringLiteral("watched.pdf") };
    QCOMPARE(left, expected);
    QCOMPARE(doc.openPassword(), QStringLiteral("abc123"));
    QVERIFY(!doc.haveSignData());
}

void TestSavePasswords::aFailedWriteLeavesTheFile_data()
{
    QTest::addColumn<int>("clearType");
    QTest::newRow("set an open password") << 0;
    QTest::newRow("clear the open password") << 1;
}

// The file cannot be written whole (a file size limit stops the write of the
// temporary file halfway): the file stays byte for byte, no temporary file
// is left, the user is told, and the note stays pending with the document's
// passwords as they were.
void TestSavePasswords::aFailedWriteLeavesTheFile()
{
    QFETCH(int, clearType);
    const QString folder = m_dir.filePath(QStringLiteral("failing-%1").arg(clearType));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("kept.pdf"));
    const QString plain = QDir(folder).filePath(QStringLiteral("plain.pdf"));
    // Large enough that no write of it fits under the limit below.
    QVERIFY(ChangedFiles::makePaddedPdf(clearType == 0 ? path : plain, QStringLiteral("Kept"), 256 * 1024));
    QString password;
    if (clearType != 0) {
        QVERIFY(OutsideTools::encryptPdf(plain, path, QStringLiteral("user1234"), QStringLiteral("user1234")));
        QVERIFY(QFile::remove(plain));
        password = QStringLiteral("user1234");
    }
    const QByteArray before = ChangedFiles::contents(path);

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), password) > 0);
    NoteFixtures::addNote(doc, 0, QStringLiteral("pending note"), QRectF(300, 300, 20, 20));
    QStringList boxes;
    KyModal::setResponder([&](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });

    // Writes beyond 64 KB fail (with EFBIG, the signal ignored).
    struct rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 64 * 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool done = clearType == 0 ? doc.resetPWD(QStringLiteral("abc123"), QString()) : doc.clearPWD(clearType);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!done);
    QCOMPARE(ChangedFiles::contents(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("kept.pdf") });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("文件保存失败")), qPrintable(boxes.first()));
    QVERIFY(doc.haveSignData());
    QCOMPARE(doc.openPassword(), password);
    // The document still reads its file, and a save with the limit gone
    // writes the note.
    QCOMPARE(doc.getPageCount(), 1);
    QVERIFY(clearType == 0 ? doc.resetPWD(QStringLiteral("abc123"), QString()) : doc.clearPWD(clearType));
    QCOMPARE(NoteFixtures::savedNoteTexts(path, clearType == 0 ? QStringLiteral("abc123") : QString()),
             QStringList{ QStringLiteral("pending note") });
}

QUILLO_TEST_MAIN(TestSavePasswords)
#include "tst_save_passwords.moc"
