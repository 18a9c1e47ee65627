#include "quillotest.h"

#include "changedfiles.h"
#include "documentaccess.h"
#include "dialogtyping.h"
#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJSValue>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

// What becomes of the document's file while it is open in the main window,
// on a desktop (a real X server, its mouse and keyboard): a note is placed
// with the note tool and typed, then another program deletes the file, moves
// its folder, or only sets its time. Shift+Ctrl+S and a name typed into the
// save dialog write exactly that file, the note in it (qpdf, pikepdf), and
// the tab shows it; nothing is written under the old name. Ctrl+S beside a
// folder that is gone says so in the program's words and offers Save As. A
// file whose time alone changed is saved with Ctrl+S as ever.
class TestQmlSaveAsGoneRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlSaveAsGoneRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void saveAsWritesTheChosenFile_data();
    void saveAsWritesTheChosenFile();
    void goneFolderOffersSaveAs();
    void touchedLargeFileIsSaved();

private:
    // Opens the file, places a note on page 1 with the note tool and types
    // its text, then clicks away: the save button is enabled.
    void openAndWriteNote(const QString &path, const QString &text);
    QRect settledPage();
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    QJSValue tabEntry(int index) const;
    // Sends the keys once the main window has the focus.
    void pressInWindow(const QString &keys);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_large;
};

void TestQmlSaveAsGoneRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Over the size from which a file is read from disk as pages need it.
    m_large = m_dir.filePath(QStringLiteral("large.pdf"));
    QVERIFY(ChangedFiles::makePaddedPdf(m_large, QStringLiteral("Ours"), qint64(34) << 20));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlSaveAsGoneRealX::cleanup()
{
    DialogTyping::disarmAll();
    closeTabs();
}

void TestQmlSaveAsGoneRealX::cleanupTestCase()
{
    stopMainWindow();
}

QRect TestQmlSaveAsGoneRealX::settledPage()
{
    return RealXWindow::settled([this] {
        QQuickItem *page = find("pageRow0");
        return page ? page->mapRectToScene(page->boundingRect()).toRect().translated(onScreen(QPoint())) : QRect();
    });
}

QJSValue TestQmlSaveAsGoneRealX::tabEntry(int index) const
{
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    QJSValue entry;
    if (tabs)
        QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry;
}

void TestQmlSaveAsGoneRealX::pressInWindow(const QString &keys)
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(m_x.key(keys));
}

void TestQmlSaveAsGoneRealX::openAndWriteNote(const QString &path, const QString &text)
{
    QVERIFY(open(path));
    QVERIFY(pickNoteTool(m_x));
    QVERIFY(settledPage().isValid());
    QQuickItem *content = putNote(m_x, onScreen(at(0.3 * 612, 72)));
    QVERIFY(content);
    QVERIFY(writeNoteAndClickAway(m_x, content, text));
    QTRY_VERIFY(find("saveBtn") && find("saveBtn")->property("btnEnable").toBool());
}

void TestQmlSaveAsGoneRealX::saveAsWritesTheChosenFile_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("gone");
    QTest::newRow("deleted") << false << "deleted";
    QTest::newRow("folder moved") << false << "folder moved";
    QTest::newRow("large, deleted") << true << "deleted";
}

void TestQmlSaveAsGoneRealX::saveAsWritesTheChosenFile()
{
    QFETCH(bool, large);
    QFETCH(QString, gone);
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
    const QString folder = m_dir.filePath(row + QStringLiteral("/d1"));
    const QString moved = m_dir.filePath(row + QStringLiteral("/d2"));
    const QString out = m_dir.filePath(row + QStringLiteral("/out"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(out));
    const QString path = QDir(folder).filePath(QStringLiteral("dl.pdf"));
    if (large)
        QVERIFY(QFile::copy(m_large, path));
    else
        QVERIFY(OutsideTools::makeLabelledPdf(path, { QStringLiteral("Ours") }, QStringLiteral("0 0 612 792")));
    const QByteArray original = OutsideTools::fileHash(path);
    openAndWriteNote(path, QStringLiteral("kept note"));
    if (QTest::currentTestFailed())
        return;

    // Meanwhile another program deletes the file, or moves its folder.
    if (gone == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QDir().rename(folder, moved));

    const QString target = QDir(out).filePath(QStringLiteral("dl-out.pdf"));
    bool typed = false;
    bool dialogShown = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), target);
    }, &dialogShown);
    pressInWindow(QStringLiteral("shift+ctrl+s"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown, 15000);
    QVERIFY(typed);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && !m_doc->haveSignData(), 30000);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageText(target, 1).simplified(), QStringLiteral("Ours"));
    QCOMPARE(NoteFixtures::savedNoteTexts(target), QStringList{ QStringLiteral("kept note") });
    // Nothing under the old name; the moved file is as it was.
    QVERIFY(!QFileInfo::exists(path));
    if (gone == QLatin1String("folder moved"))
        QCOMPARE(OutsideTools::fileHash(QDir(moved).filePath(QStringLiteral("dl.pdf"))), original);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("dl-out.pdf") });

    // The tab shows the new file, and the save button has nothing to save.
    QTRY_COMPARE(tabEntry(0).property("wfilePath").toString(), QUrl::fromLocalFile(target).toString());
    QCOMPARE(tabEntry(0).property("wtitle").toString(), QStringLiteral("dl-out.pdf"));
    QTRY_VERIFY(!find("saveBtn")->property("btnEnable").toBool());
}

// The folder of the file moved away, Ctrl+S: the program says so in its own
// words and offers "另存为", whose dialog writes the file typed into it.
void TestQmlSaveAsGoneRealX::goneFolderOffersSaveAs()
{
    const QString folder = m_dir.filePath(QStringLiteral("renamed/d1"));
    const QString moved = m_dir.filePath(QStringLiteral("renamed/d2"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("ren.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(path, { QStringLiteral("Ours") }, QStringLiteral("0 0 612 792")));
    const QByteArray original = OutsideTools::fileHash(path);
    openAndWriteNote(path, QStringLiteral("kept note"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QDir().rename(folder, moved));

    const QString target = m_dir.filePath(QStringLiteral("renamed/saved.pdf"));
    QString told;
    bool boxShown = false;
    bool dialogShown = false;
    bool typed = false;
    DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
        told = qobject_cast<QMessageBox *>(box)->text();
        DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
            typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), target);
        }, &dialogShown);
        DialogTyping::clickButton(box, QStringLiteral("另存为"));
    }, &boxShown);
    pressInWindow(QStringLiteral("ctrl+s"));
    QTRY_VERIFY_WITH_TIMEOUT(boxShown, 15000);
    QCOMPARE(told, QStringLiteral("文件所在的文件夹已被移动或删除，请另存为"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogShown, 15000);
    QVERIFY(typed);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && !m_doc->haveSignData(), 30000);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(NoteFixtures::savedNoteTexts(target), QStringList{ QStringLiteral("kept note") });
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(OutsideTools::fileHash(QDir(moved).filePath(QStringLiteral("ren.pdf"))), original);
    QCOMPARE(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("ren.pdf") });
    QTRY_COMPARE(tabEntry(0).property("wfilePath").toString(), QUrl::fromLocalFile(target).toString());
}

// A large file whose time alone another program set (its bytes the same):
// Ctrl+S saves it without a word.
void TestQmlSaveAsGoneRealX::touchedLargeFileIsSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("touched/big.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::copy(m_large, path));
    openAndWriteNote(path, QStringLiteral("kept note"));
    if (QTest::currentTestFailed())
        return;
    // What the document read is known once the digest of the file was
    // taken, beside the window, after the open.
    QTRY_VERIFY_WITH_TIMEOUT(KyDocumentTestAccess::wholeDigestDone(*m_doc), 60000);
    const QByteArray before = OutsideTools::fileHash(path);
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = info.st_mtim.tv_sec + 3600;
    times[1].tv_nsec = 0;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    QCOMPARE(OutsideTools::fileHash(path), before);

    bool boxShown = false;
    QString told;
    DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
        told = qobject_cast<QMessageBox *>(box)->text();
        DialogTyping::clickButton(box, QStringLiteral("确定"));
    }, &boxShown, 60000);
    pressInWindow(QStringLiteral("ctrl+s"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData() || boxShown, 30000);
    QVERIFY2(!boxShown, qPrintable(told));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageText(path, 1).simplified(), QStringLiteral("Ours"));
    QCOMPARE(NoteFixtures::savedNoteTexts(path), QStringList{ QStringLiteral("kept note") });
    QTRY_VERIFY(!find("saveBtn")->property("btnEnable").toBool());
}

QUILLO_REALX_TEST_MAIN(TestQmlSaveAsGoneRealX)

#include "tst_qmlsaveasgonerealx.moc"
