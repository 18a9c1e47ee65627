#include "quillotest.h"

#include "changedfiles.h"
#include "documentaccess.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "ky_context.h"
#include "notefixtures.h"
#include "outsidetools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OutsideTools;

namespace {

// Above the size from which the program reads a file from disk as pages need it.
constexpr qint64 kLargeBytes = qint64(34) << 20;

bool isLink(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What the user reads of a file another program wrote: one that can be saved
// elsewhere, and a large one that can no longer be read whole.
const char kChangedText[] = "文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为";
const char kUnreadableText[] = "文件已被其他程序修改，文档的内容已无法完整读取，无法保存";

} // namespace

// What the document does when its file is not simply the file it read: a file
// another program wrote or replaced meanwhile is never written over, and the
// user is told and may save elsewhere; a file opened through a symbolic link
// is saved where the link leads, and the link stays.
class TestSaveChangedFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changedFileIsNotWrittenOver_data();
    void changedFileIsNotWrittenOver();
    void savesThroughALink_data();
    void savesThroughALink();
    void ownSavesAreNotTakenForAnotherProgram_data();
    void ownSavesAreNotTakenForAnotherProgram();
    void saveAsWritesTheChosenFile_data();
    void saveAsWritesTheChosenFile();
    void goneFolderIsSaidAndNothingWritten_data();
    void goneFolderIsSaidAndNothingWritten();
    void touchedFileIsNotAChangedFile_data();
    void touchedFileIsNotAChangedFile();

private:
    // A copy of the large file made once for the run, or a small file of
    // two labelled pages.
    bool makeDocument(const QString &path, bool large);

    QTemporaryDir m_root;
    QString m_large;
    QString m_dir;
    QStringList m_boxes;
    int m_serial = 0;
};

void TestSaveChangedFile::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    ::umask(022);
    m_large = m_root.filePath(QStringLiteral("large.pdf"));
    QVERIFY(ChangedFiles::makePaddedPdf(m_large, QStringLiteral("Ours"), kLargeBytes));
}

bool TestSaveChangedFile::makeDocument(const QString &path, bool large)
{
    if (large)
        return QFile::copy(m_large, path);
    return makeLabelledPdf(path, { QStringLiteral("Ours"), QStringLiteral("Ours two") });
}

void TestSaveChangedFile::init()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
    m_boxes.clear();
    // Every box is declined: "取消" where there is one.
    KyModal::setResponder([this](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (box)
            m_boxes << box->text();
        return int(box && box->button(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok);
    });
}

void TestSaveChangedFile::cleanup()
{
    KyModal::setResponder({});
}

void TestSaveChangedFile::changedFileIsNotWrittenOver_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("savedAs");
    // A large file written in place leaves the document nothing to read its
    // pages from; every other can still be saved elsewhere, whole.
    QTest::newRow("large, overwritten shorter in place") << true << "shorter" << "save" << false;
    QTest::newRow("large, overwritten longer in place") << true << "longer" << "save" << false;
    QTest::newRow("large, replaced by a rename") << true << "rename" << "save" << true;
    QTest::newRow("small, overwritten in place") << false << "shorter" << "save" << true;
    QTest::newRow("small, replaced by a rename") << false << "rename" << "save" << true;
    QTest::newRow("small, overwritten in place, page rotation") << false << "shorter" << "rotate" << true;
    QTest::newRow("small, overwritten in place, new password") << false << "shorter" << "password" << true;
    QTest::newRow("small, overwritten in place, clear password") << false << "shorter" << "clear password" << true;
    // Nothing to save first: the copy would be made of the other program's file.
    QTest::newRow("small, overwritten in place, compressed copy") << false << "shorter" << "compress" << true;
    QTest::newRow("large, replaced by a rename, compressed copy") << true << "rename" << "compress" << true;
}

void TestSaveChangedFile::changedFileIsNotWrittenOver()
{
    QFETCH(bool, large);
    QFETCH(QString, change);
    QFETCH(QString, kind);
    QFETCH(bool, savedAs);
    const QString path = QDir(m_dir).filePath(QStringLiteral("document.pdf"));
    const QString theirs = QDir(m_dir).filePath(QStringLiteral("theirs.pdf"));
    if (large)
        QVERIFY(ChangedFiles::makePaddedPdf(path, QStringLiteral("Ours"), kLargeBytes));
    else
        QVERIFY(makeLabelledPdf(path, { QStringLiteral("Ours"), QStringLiteral("Ours two") }));
    QString password;
    if (kind == QLatin1String("clear password")) {
        const QString plain = path + QStringLiteral(".plain");
        QVERIFY(QFile::rename(path, plain));
        QVERIFY(encryptPdf(plain, path, QStringLiteral("user1234"), QStringLiteral("owner1234")));
        QVERIFY(QFile::remove(plain));
        password = QStringLiteral("owner1234");
    }
    QVERIFY(makeLabelledPdf(theirs, { QStringLiteral("Theirs") }));
    QByteArray other = ChangedFiles::contents(theirs);
    QVERIFY(QFile::remove(theirs));
    const qint64 ours = QFileInfo(path).size();
    if (change == QLatin1String("longer"))
        other += "%" + QByteArray(ours, 'x') + "\n";
    QVERIFY(change != QLatin1String("shorter") || other.size() < ours);

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), password) > 0);
    const bool edited = kind != QLatin1String("compress");
    if (edited)
        NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));
    if (change == QLatin1String("rename"))
        QVERIFY(ChangedFiles::replaceByRename(path, other));
    else
        QVERIFY(ChangedFiles::overwriteInPlace(path, other));
    const QStringList entries = QDir(m_dir).entryList(QDir::Files | QDir::Hidden);

    if (kind == QLatin1String("save")) {
        QCOMPARE(doc.saveDocument(), -9);
    } else if (kind == QLatin1String("rotate")) {
        // The page turns in the window; where to save it is asked once the
        // operation is done.
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(doc.getPageRotate(0), 90);
    } else if (kind == QLatin1String("password")) {
        QVERIFY(!doc.resetPWD(QStringLiteral("opensesame"), QString()));
    } else if (kind == QLatin1String("clear password")) {
        QVERIFY(!doc.clearPWD(1));
    } else {
        QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(QDir(m_dir).filePath(QStringLiteral("small.pdf"))), 0.5f), -1);
    }
    // Told once, before anything was written; the other program's file is
    // as it wrote it, and the edit stays.
    const QString told = kind == QLatin1String("compress") ? QStringLiteral("压缩失败: 文件已被其他程序修改")
        : savedAs ? QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为")
                  : QStringLiteral("文件已被其他程序修改，文档的内容已无法完整读取，无法保存");
    // Declining the save elsewhere of a new protection says it was not made.
    QStringList boxes{ told };
    if (kind == QLatin1String("password"))
        boxes << QStringLiteral("未设置密码：原文件已被其他程序修改，未写入原文件，也未另存为其他文件");
    else if (kind == QLatin1String("clear password"))
        boxes << QStringLiteral("未清除密码：原文件已被其他程序修改，未写入原文件，也未另存为其他文件");
    QTRY_COMPARE(m_boxes, boxes);
    QCOMPARE(ChangedFiles::contents(path), other);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), entries);
    QCOMPARE(doc.haveSignData(), edited);

    // Save as writes the whole document, edit and all, from what it read.
    m_boxes.clear();
    const QString target = QDir(m_dir).filePath(QStringLiteral("mine.pdf"));
    if (!savedAs) {
        QCOMPARE(doc.saveDocumentAs(target), -10);
        QCOMPARE(m_boxes, QStringList{ QStringLiteral("文件已被其他程序修改，文档的内容已无法完整读取，无法保存") });
        QVERIFY(!QFile::exists(target));
        QCOMPARE(ChangedFiles::contents(path), other);
        return;
    }
    QVERIFY(doc.saveDocumentAs(target) >= 0);
    QCOMPARE(m_boxes, QStringList());
    QString report;
    const QString targetPassword = kind == QLatin1String("clear password") ? QStringLiteral("user1234") : QString();
    QVERIFY2(qpdfCheck(target, &report, targetPassword), qPrintable(report));
    if (kind == QLatin1String("rotate"))
        QCOMPARE(pageRotation(target, 1), 90);
    if (targetPassword.isEmpty()) {
        QCOMPARE(pageCount(target), large ? 1 : 2);
        QCOMPARE(pageText(target, 1).simplified(), QStringLiteral("Ours"));
        QCOMPARE(NoteFixtures::savedNoteTexts(target),
                 edited ? QStringList{ QStringLiteral("kept note") } : QStringList());
    }
    QCOMPARE(ChangedFiles::contents(path), other);
}

void TestSaveChangedFile::savesThroughALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("save") << "save";
    QTest::newRow("page rotation") << "rotate";
    QTest::newRow("new password") << "password";
    QTest::newRow("page deletion") << "delete";
    QTest::newRow("save as onto a link") << "save as";
}

// A document opened through a link is saved into the file the link leads to;
// the link stays a link. A save as onto an existing link does the same.
void TestSaveChangedFile::savesThroughALink()
{
    QFETCH(QString, kind);
    QVERIFY(QDir(m_dir).mkpath(QStringLiteral("d")) && QDir(m_dir).mkpath(QStringLiteral("target")));
    const QString real = QDir(m_dir).filePath(QStringLiteral("target/real.pdf"));
    const QString link = QDir(m_dir).filePath(QStringLiteral("d/link.pdf"));
    const QString opened = kind == QLatin1String("save as") ? QDir(m_dir).filePath(QStringLiteral("d/mine.pdf")) : link;
    QVERIFY(makeLabelledPdf(kind == QLatin1String("save as") ? opened : real,
                            { QStringLiteral("Ours"), QStringLiteral("Ours two"), QStringLiteral("Ours three") }));
    if (kind == QLatin1String("save as"))
        QVERIFY(makeLabelledPdf(real, { QStringLiteral("Old") }));
    QCOMPARE(::symlink("../target/real.pdf", QFile::encodeName(link).constData()), 0);

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(opened), QString()) > 0);
    QString password;
    if (kind == QLatin1String("save")) {
        NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));
        QVERIFY(doc.saveDocument() >= 0);
    } else if (kind == QLatin1String("rotate")) {
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(pageRotation(real, 1), 90);
    } else if (kind == QLatin1String("password")) {
        QVERIFY(doc.resetPWD(QStringLiteral("opensesame"), QString()));
        password = QStringLiteral("opensesame");
    } else if (kind == QLatin1String("delete")) {
        doc.deletePage(1, 1);
        QCOMPARE(pageCount(real), 2);
    } else {
        NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));
        QVERIFY(doc.saveDocumentAs(link) >= 0);
    }
    QCOMPARE(m_boxes, QStringList());
    QVERIFY2(isLink(link), "the link was replaced by a file");
    QCOMPARE(QFile::symLinkTarget(link), real);
    QString report;
    QVERIFY2(qpdfCheck(real, &report, password), qPrintable(report));
    if (kind == QLatin1String("save") || kind == QLatin1String("save as"))
        QCOMPARE(NoteFixtures::savedNoteTexts(real), QStringList{ QStringLiteral("kept note") });
    if (kind == QLatin1String("password"))
        QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--is-encrypted"), real }), 0);
    // Nothing of the save stays beside the link or its file.
    QCOMPARE(QDir(m_dir).entryList({ QStringLiteral("*") }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
                 + QDir(m_dir + QStringLiteral("/d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 + QDir(m_dir + QStringLiteral("/target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (kind == QLatin1String("save as") ? QStringList{ QStringLiteral("link.pdf"), QStringLiteral("mine.pdf") }
                                               : QStringList{ QStringLiteral("link.pdf") })
                 + QStringList{ QStringLiteral("real.pdf") });
}

void TestSaveChangedFile::ownSavesAreNotTakenForAnotherProgram_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("saveAsFirst");
    QTest::newRow("small") << false << false;
    QTest::newRow("large") << true << false;
    QTest::newRow("small, after a save as") << false << true;
    QTest::newRow("large, after a save as") << true << true;
}

// What the program itself wrote is the file it expects: saves follow each
// other, in the file it opened or in the one it saved as, without a word.
void TestSaveChangedFile::ownSavesAreNotTakenForAnotherProgram()
{
    QFETCH(bool, large);
    QFETCH(bool, saveAsFirst);
    const QString path = QDir(m_dir).filePath(QStringLiteral("document.pdf"));
    if (large)
        QVERIFY(ChangedFiles::makePaddedPdf(path, QStringLiteral("Ours"), kLargeBytes));
    else
        QVERIFY(makeLabelledPdf(path, { QStringLiteral("Ours") }));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QString saved = path;
    NoteFixtures::addNote(doc, 0, QStringLiteral("first"));
    if (saveAsFirst) {
        saved = QDir(m_dir).filePath(QStringLiteral("mine.pdf"));
        QVERIFY(doc.saveDocumentAs(saved) >= 0);
        QCOMPARE(doc.filePath(), saved);
    } else {
        QVERIFY(doc.saveDocument() >= 0);
    }
    NoteFixtures::addNote(doc, 0, QStringLiteral("second"), QRectF(120, 40, 20, 20));
    QVERIFY(doc.saveDocument() >= 0);
    doc.updatePageRotate(0, 0, 0, 90);
    QCOMPARE(pageRotation(saved, 1), 90);
    QVERIFY(doc.resetPWD(QStringLiteral("opensesame"), QString()));
    QCOMPARE(m_boxes, QStringList());
    QString report;
    QVERIFY2(qpdfCheck(saved, &report, QStringLiteral("opensesame")), qPrintable(report));
    QCOMPARE(NoteFixtures::savedNoteTexts(saved, QStringLiteral("opensesame")),
             (QStringList{ QStringLiteral("first"), QStringLiteral("second") }));
}

void TestSaveChangedFile::saveAsWritesTheChosenFile_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<bool>("edited");
    QTest::newRow("small, deleted") << false << "deleted" << true;
    QTest::newRow("large, deleted") << true << "deleted" << true;
    QTest::newRow("small, folder moved") << false << "folder moved" << true;
    QTest::newRow("large, folder moved") << true << "folder moved" << true;
    QTest::newRow("small, deleted, nothing changed") << false << "deleted" << false;
    QTest::newRow("large, folder moved, nothing changed") << true << "folder moved" << false;
}

// The document's file deleted, or its folder moved, by another program: save
// as writes the chosen file, and only it, from the bytes the document read
// through the descriptor it opened; the document is the new file's from then on.
void TestSaveChangedFile::saveAsWritesTheChosenFile()
{
    QFETCH(bool, large);
    QFETCH(QString, gone);
    QFETCH(bool, edited);
    const QString folder = QDir(m_dir).filePath(QStringLiteral("d1"));
    const QString moved = QDir(m_dir).filePath(QStringLiteral("d2"));
    const QString out = QDir(m_dir).filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(out));
    const QString path = QDir(folder).filePath(QStringLiteral("dl.pdf"));
    QVERIFY(makeDocument(path, large));
    const QByteArray original = OutsideTools::fileHash(path);

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    if (edited)
        NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));
    if (gone == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QDir().rename(folder, moved));

    const QString target = QDir(out).filePath(QStringLiteral("dl-out.pdf"));
    QVERIFY(doc.saveDocumentAs(target) >= 0);
    QCOMPARE(m_boxes, QStringList());
    QString report;
    QVERIFY2(qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(pageText(target, 1).simplified(), QStringLiteral("Ours"));
    QCOMPARE(NoteFixtures::savedNoteTexts(target), edited ? QStringList{ QStringLiteral("kept note") } : QStringList());
    if (!edited)
        QCOMPARE(OutsideTools::fileHash(target), original);
    // Nothing under the old name, nothing of the save beside the new one, and
    // the moved file as it was.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("dl-out.pdf") });
    if (gone == QLatin1String("folder moved")) {
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("dl.pdf") });
        QCOMPARE(OutsideTools::fileHash(QDir(moved).filePath(QStringLiteral("dl.pdf"))), original);
    }
    QCOMPARE(doc.filePath(), target);
    QVERIFY(!doc.haveSignData());

    // The next save goes into the new file.
    NoteFixtures::addNote(doc, 0, QStringLiteral("second"), QRectF(120, 40, 20, 20));
    QVERIFY(doc.saveDocument() >= 0);
    QCOMPARE(m_boxes, QStringList());
    QVERIFY2(qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(NoteFixtures::savedNoteTexts(target),
             edited ? (QStringList{ QStringLiteral("kept note"), QStringLiteral("second") })
                    : QStringList{ QStringLiteral("second") });
    QVERIFY(!QFileInfo::exists(path));
}

void TestSaveChangedFile::goneFolderIsSaidAndNothingWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("save") << "save";
    QTest::newRow("page rotation") << "rotate";
    QTest::newRow("new password") << "password";
}

// The folder of the document's file moved away: nothing can be written
// beside its name. The user reads why, in the program's words, and is
// offered to save elsewhere; nothing is written anywhere, the edit stays.
void TestSaveChangedFile::goneFolderIsSaidAndNothingWritten()
{
    QFETCH(QString, kind);
    const QString folder = QDir(m_dir).filePath(QStringLiteral("d1"));
    const QString moved = QDir(m_dir).filePath(QStringLiteral("d2"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("ren.pdf"));
    QVERIFY(makeDocument(path, false));
    const QByteArray original = OutsideTools::fileHash(path);

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));
    QVERIFY(QDir().rename(folder, moved));

    if (kind == QLatin1String("save")) {
        QCOMPARE(doc.saveDocument(), -9);
    } else if (kind == QLatin1String("rotate")) {
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(doc.getPageRotate(0), 0);
    } else {
        QVERIFY(!doc.resetPWD(QStringLiteral("opensesame"), QString()));
    }
    QCOMPARE(m_boxes, QStringList{ QStringLiteral("文件所在的文件夹已被移动或删除，请另存为") });
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("ren.pdf") });
    QCOMPARE(OutsideTools::fileHash(QDir(moved).filePath(QStringLiteral("ren.pdf"))), original);
    QVERIFY(doc.haveSignData());
    QCOMPARE(doc.filePath(), path);
}

void TestSaveChangedFile::touchedFileIsNotAChangedFile_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("kind");
    QTest::newRow("small, time set later") << false << "later" << "save";
    QTest::newRow("large, time set later") << true << "later" << "save";
    QTest::newRow("large, time set earlier") << true << "earlier" << "save";
    QTest::newRow("large, time set later, page rotation") << true << "later" << "rotate";
    QTest::newRow("large, time set earlier, save as") << true << "earlier" << "save as";
    // A byte of the middle written in place: the time changed for a reason.
    QTest::newRow("small, a byte written") << false << "byte" << "save";
    QTest::newRow("large, a byte written") << true << "byte" << "save";
}

// A backup or sync program that sets the file's time and writes nothing:
// the bytes are those the document read, and it saves as ever. A file whose
// bytes did change stays refused.
void TestSaveChangedFile::touchedFileIsNotAChangedFile()
{
    QFETCH(bool, large);
    QFETCH(QString, change);
    QFETCH(QString, kind);
    const QString path = QDir(m_dir).filePath(QStringLiteral("big.pdf"));
    QVERIFY(makeDocument(path, large));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    if (kind != QLatin1String("rotate"))
        NoteFixtures::addNote(doc, 0, QStringLiteral("kept note"));

    // What the document read of a large file is known once its digest was
    // taken, beside the window, after the open.
    QTRY_VERIFY_WITH_TIMEOUT(KyDocumentTestAccess::wholeDigestDone(doc), 60000);
    const QByteArray before = OutsideTools::fileHash(path);
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    if (change == QLatin1String("byte")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2));
        const char old = file.read(1).at(0);
        QVERIFY(file.seek(file.size() / 2));
        QCOMPARE(file.write(QByteArray(1, char(old ^ 0x5a))), 1);
        file.close();
        QCOMPARE(QFileInfo(path).size(), qint64(info.st_size));
    }
    // A time of its own in any case: a write may come within the same tick.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = change == QLatin1String("earlier") ? 978307200 : info.st_mtim.tv_sec + 3600;
    times[1].tv_nsec = 0;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const QByteArray changed = OutsideTools::fileHash(path);
    QCOMPARE(changed == before, change != QLatin1String("byte"));

    if (change == QLatin1String("byte")) {
        QCOMPARE(doc.saveDocument(), -9);
        QCOMPARE(m_boxes, QStringList{ QString::fromUtf8(large ? kUnreadableText : kChangedText) });
        QCOMPARE(OutsideTools::fileHash(path), changed);
        QVERIFY(doc.haveSignData());
        return;
    }
    QString saved = path;
    if (kind == QLatin1String("save")) {
        QVERIFY(doc.saveDocument() >= 0);
    } else if (kind == QLatin1String("rotate")) {
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(pageRotation(path, 1), 90);
    } else {
        saved = QDir(m_dir).filePath(QStringLiteral("mine.pdf"));
        QVERIFY(doc.saveDocumentAs(saved) >= 0);
        QCOMPARE(OutsideTools::fileHash(path), before);
    }
    QCOMPARE(m_boxes, QStringList());
    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageText(saved, 1).simplified(), QStringLiteral("Ours"));
    QCOMPARE(NoteFixtures::savedNoteTexts(saved),
             kind == QLatin1String("rotate") ? QStringList() : QStringList{ QStringLiteral("kept note") });
    QVERIFY(!doc.haveSignData());

    // Touched again after the save: the next save is not refused either.
    QCOMPARE(::stat(QFile::encodeName(saved).constData(), &info), 0);
    times[1].tv_sec = info.st_mtim.tv_sec + 7200;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(saved).constData(), times, 0), 0);
    NoteFixtures::addNote(doc, 0, QStringLiteral("second"), QRectF(120, 40, 20, 20));
    QVERIFY(doc.saveDocument() >= 0);
    QCOMPARE(m_boxes, QStringList());
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QVERIFY(NoteFixtures::savedNoteTexts(saved).contains(QStringLiteral("second")));
}

QUILLO_TEST_MAIN(TestSaveChangedFile)
#include "tst_save_changedfile.moc"
