#include "quillotest.h"

#include "changedfiles.h"
#include "dialogtyping.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "notefixtures.h"
#include "outsidetools.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// A file another program writes while it is open in the main window: a note
// placed and typed, the file written over (in place, as cp does, or replaced,
// as mv does), Ctrl+S. The program says that another program changed the
// file and writes nothing over it; its "另存为" opens the save dialog, into
// which a name is typed, and the new file holds the document with its note
// (qpdf, pdftotext, pikepdf). A large file written in place can no longer be
// read whole: the program says so, and the note stays in the window.
class SaveChangedFileTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void anotherProgramsFileIsKept_data();
    void anotherProgramsFileIsKept();
    void noteSavedThroughALink();

private:
    // Opens the file in a tab, places a note on page 1 and types its text.
    void openAndWriteNote(const QString &path, const QString &text);

    QTemporaryDir m_dir;
    QStringList m_opened;
};

void SaveChangedFileTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void SaveChangedFileTest::cleanup()
{
    closeTabs();
    for (const QString &path : std::as_const(m_opened))
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(path));
    m_opened.clear();
}

void SaveChangedFileTest::cleanupTestCase()
{
    stopMainWindow();
}

void SaveChangedFileTest::openAndWriteNote(const QString &path, const QString &text)
{
    m_opened << path;
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QVERIFY(MainWindowTab::waitForOpens(m_window));
    m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(m_doc && m_doc->isOpened());
    QTRY_VERIFY(find("saveBtn") && findAll("pageRow0").size() == 1);
    QTest::qWait(300); // the tab lays itself out and fits the page
    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(80, 80));
    QTRY_VERIFY(find("replyThread"));
    click(find("annotContent"));
    type(text);
    clickAt(at(350, 230));
    QTRY_VERIFY(!find("replyThread"));
    QTRY_VERIFY(find("saveBtn")->property("btnEnable").toBool());
}

void SaveChangedFileTest::anotherProgramsFileIsKept_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("savedAs");
    QTest::newRow("small, overwritten in place") << false << true << true;
    QTest::newRow("large, replaced by a rename") << true << false << true;
    QTest::newRow("large, overwritten in place") << true << true << false;
}

void SaveChangedFileTest::anotherProgramsFileIsKept()
{
    QFETCH(bool, large);
    QFETCH(bool, inPlace);
    QFETCH(bool, savedAs);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("big1.pdf"));
    if (large)
        QVERIFY(ChangedFiles::makePaddedPdf(path, QStringLiteral("Ours"), qint64(34) << 20));
    else
        QVERIFY(OutsideTools::makeLabelledPdf(path, { QStringLiteral("Ours") }, QStringLiteral("0 0 612 792")));
    const QString theirs = QDir(folder).filePath(QStringLiteral("theirs.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(theirs, { QStringLiteral("Theirs") }));
    const QByteArray other = ChangedFiles::contents(theirs);
    QVERIFY(QFile::remove(theirs));

    openAndWriteNote(path, QStringLiteral("kept note"));
    if (QTest::currentTestFailed())
        return;

    // Meanwhile another program writes the file.
    if (inPlace)
        QVERIFY(ChangedFiles::overwriteInPlace(path, other));
    else
        QVERIFY(ChangedFiles::replaceByRename(path, other));

    // Ctrl+S: the program says why it does not save, and offers to save as.
    QString told;
    bool boxShown = false;
    bool dialogShown = false;
    bool typed = false;
    DialogTyping::onNextModal("QMessageBox", [&](QWidget *dialog) {
        told = qobject_cast<QMessageBox *>(dialog)->text();
        if (!savedAs) {
            DialogTyping::clickButton(dialog, QStringLiteral("确定"));
            return;
        }
        DialogTyping::onNextModal("QFileDialog", [&](QWidget *fileDialog) {
            typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(fileDialog), QStringLiteral("mine.pdf"));
        }, &dialogShown);
        DialogTyping::clickButton(dialog, QStringLiteral("另存为"));
    }, &boxShown);
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(boxShown);
    QCOMPARE(told, savedAs ? QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为")
                           : QStringLiteral("文件已被其他程序修改，文档的内容已无法完整读取，无法保存"));
    const QString target = QDir(folder).filePath(QStringLiteral("mine.pdf"));
    if (!savedAs) {
        QTest::qWait(500);
        QVERIFY(!dialogShown);
        QCOMPARE(ChangedFiles::contents(path), other);
        // The note stays, to be kept in the window, and the save button with it.
        QVERIFY(m_doc->haveSignData());
        QVERIFY(find("saveBtn")->property("btnEnable").toBool());
        QVERIFY(!QFile::exists(target));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown, 10000);
    QVERIFY(typed);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 10000);
    m_opened << target;
    QTRY_VERIFY(!m_doc->haveSignData());

    // The other program's file is as it wrote it; the new file is the
    // document, its note and all.
    QCOMPARE(ChangedFiles::contents(path), other);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageText(target, 1).simplified(), QStringLiteral("Ours"));
    QCOMPARE(NoteFixtures::savedNoteTexts(target), QStringList{ QStringLiteral("kept note") });
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList{ QStringLiteral("big1.pdf"), QStringLiteral("mine.pdf") }));
}

// A file opened through a symbolic link (relative, into another folder), a
// note typed, Ctrl+S: the note is in the file the link leads to, and the link
// is still a link.
void SaveChangedFileTest::noteSavedThroughALink()
{
    const QString folder = m_dir.filePath(QStringLiteral("linked"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/d")) && QDir().mkpath(folder + QStringLiteral("/target")));
    const QString real = folder + QStringLiteral("/target/real.pdf");
    const QString link = folder + QStringLiteral("/d/link.pdf");
    QVERIFY(OutsideTools::makeLabelledPdf(real, { QStringLiteral("Ours") }, QStringLiteral("0 0 612 792")));
    QCOMPARE(::symlink("../target/real.pdf", QFile::encodeName(link).constData()), 0);

    openAndWriteNote(link, QStringLiteral("through the link"));
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());

    struct stat info{};
    QCOMPARE(::lstat(QFile::encodeName(link).constData(), &info), 0);
    QVERIFY2(S_ISLNK(info.st_mode), "the link was replaced by a file");
    QCOMPARE(QFile::symLinkTarget(link), real);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(real, &report), qPrintable(report));
    QCOMPARE(NoteFixtures::savedNoteTexts(real), QStringList{ QStringLiteral("through the link") });
    QCOMPARE(QDir(folder + QStringLiteral("/d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("link.pdf") });
    QCOMPARE(QDir(folder + QStringLiteral("/target")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("real.pdf") });
}

QUILLO_TEST_MAIN(SaveChangedFileTest)
#include "tst_qmlsavechangedfile.moc"
