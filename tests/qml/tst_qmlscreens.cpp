/*
 * Drives the application's main window through its states by invoking its QML functions and
 * compares titles, sizes and tab counts beside the pictures. Qt Test runs the slots in the order
 * they are declared, and they depend on it: all share one harness and engine, and tabs, windows
 * and files left by one test are used by later ones. The tests up to twoWindows() work on m_docs,
 * a fake document registry whose opens can be held or locked. homeWithFiles() then loads another
 * main window on the real registry into the same engine and keeps it in m_real, which
 * readerViews() needs.
 */
#include "quillotest.h"

#include "fakedocuments.h"
#include "kydocument.h"
#include "kyfilestoragemanager.h"
#include "kymupdfmanager.h"
#include "kywindowmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "quickitems.h"
#include "screengrab.h"
#include "searchwait.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

// Draws the main states of the window and checks that each one was drawn: the
// home page, a tab whose file is still read, a document tab, the password prompt, the password dialog and two
// windows. With QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs
// (scripts/screenshots.sh runs this under a virtual X server).
class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void homeState();
    void documentLoading();
    void documentTab();
    void passwordPrompt();
    void passwordDialog();
    void twoWindows();
    void homeWithFiles();
    void readerViews();

private:
    QImage grab(QObject *window, const QString &name);
    // Root objects stand in load order: 0 is the window from initTestCase(), 1 the one
    // twoWindows() adds. An index past the end gives null.
    QObject *window(int index) const { return m_engine->rootObjects().value(index); }

    // Holds the PDFs the tests make or copy; the directory goes with the test object, after the
    // harness is deleted.
    QTemporaryDir m_dir;
    FakeDocumentManager m_docs;
    // Owned here and deleted in cleanupTestCase(), while m_docs, which its first window works on,
    // still exists.
    MainWindowHarness *m_harness = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    KyWindowManager *m_windows = nullptr;
    QString m_sample;
    QString m_outline;
    QString m_manual;
    // Null until homeWithFiles() has loaded its window.
    QObject *m_real = nullptr;
};

void ScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // documentTab() and twoWindows() compare window titles with this very name, so a change here
    // must be made there too.
    m_sample = m_dir.filePath("季度报告 2024.pdf");
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), m_sample));
    m_harness = new MainWindowHarness;
    m_engine = m_harness->engine();
    m_windows = m_harness->windows();
    QVERIFY(m_harness->loadMainWindow(&m_docs));
}

void ScreensTest::cleanupTestCase()
{
    // When initTestCase() stops before making the harness this deletes null, which does nothing.
    delete m_harness;
}

QImage ScreensTest::grab(QObject *window, const QString &name)
{
    return ScreenGrab::grab(window, name);
}

using ScreenGrab::looksDrawn;

void ScreensTest::homeState()
{
    const QImage image = grab(window(0), "1-home");
    QVERIFY(looksDrawn(image));
    // The preferred 1420 x 1000, or the screen's available area when smaller.
    auto *quick = qobject_cast<QQuickWindow *>(window(0));
    // The image is counted in device pixels and the window in logical ones. At a ratio of 2, a
    // 1420 x 1000 window gives a 2840 x 2000 image, and dividing by 2 brings the sizes together.
    QCOMPARE(image.size() / quick->devicePixelRatio(), quick->size());
    QVERIFY(quick->screen()->availableGeometry().contains(quick->frameGeometry()));
    // boundedTo() takes the smaller width and the smaller height separately. With 1366 x 768
    // available and a 30-pixel title bar as the only margin, 1366 x 738 is left for the window,
    // and that is the size expected.
    QCOMPARE(quick->size(), QSize(1420, 1000).boundedTo(quick->screen()->availableGeometry().size()
                                                         .shrunkBy(quick->frameMargins())));
}

// A tab whose file is still being read: there at once, with its file's name.
void ScreensTest::documentLoading()
{
    const QString slow = m_dir.filePath("年度计划 2025.pdf");
    QVERIFY(QFile::copy(m_sample, slow));
    // Set before the file is opened, so that the read stays pending while the title is compared
    // and the picture taken.
    m_docs.document(slow)->holdOpens = true;
    QMetaObject::invokeMethod(window(0), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ slow })));
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("年度计划 2025.pdf"));
    QVERIFY(looksDrawn(grab(window(0), "1b-document-loading")));
    // The tab is closed with its open still held, so documentTab() starts from a window without
    // tabs.
    QMetaObject::invokeMethod(window(0), "closeFile", Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, QUrl::fromLocalFile(slow).toString()));
    QCOMPARE(window(0)->findChild<QObject *>("tabModel")->property("count").toInt(), 0);
}

void ScreensTest::documentTab()
{
    // The tab stays open after this test; twoWindows() opens the same file a second time.
    QMetaObject::invokeMethod(window(0), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ m_sample })));
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("季度报告 2024.pdf"));
    QVERIFY(looksDrawn(grab(window(0), "2-document")));
}

void ScreensTest::passwordPrompt()
{
    const QString locked = m_dir.filePath("合同.pdf");
    QVERIFY(QFile::copy(m_sample, locked));
    // The password must be on the fake document before the open, as it is the open that brings up
    // the prompt.
    m_docs.document(locked)->fileOpenPassword = "secret";
    QMetaObject::invokeMethod(window(0), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ locked })));
    QObject *dialog = window(0)->findChild<QObject *>("pwdDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(looksDrawn(grab(window(0), "3-password-prompt")));
    dialog->setProperty("text", "secret");
    QMetaObject::invokeMethod(dialog, "confirm");
    // The right password has to close the prompt; otherwise it would still lie over this window.
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void ScreensTest::passwordDialog()
{
    // The same path as in passwordPrompt(), which made the file.
    FakeDocument *doc = m_docs.document(m_dir.filePath("合同.pdf"));
    QQmlComponent component(m_engine, QUrl("qrc:/qml/KyPasswordSetWindow.qml"));
    // The component is declared first and so outlives the dialog, which the scoped pointer deletes
    // on leaving the test. Creation gives null when the QML fails to load, and the next check then
    // prints the component's errors.
    QScopedPointer<QObject> dialog(component.createWithInitialProperties(
        { { "transientParent", QVariant::fromValue(window(0)) },
          { "document", QVariant::fromValue<QObject *>(doc) } }));
    QVERIFY2(dialog, qPrintable(component.errorString()));
    auto *quick = qobject_cast<QQuickWindow *>(dialog.data());
    quick->show();
    // A window draws nothing until it is exposed, so the picture has to wait for that.
    QTRY_VERIFY(quick->isExposed());
    QVERIFY(looksDrawn(grab(dialog.data(), "4-password-dialog")));
}

void ScreensTest::twoWindows()
{
    m_windows->createNewWindow(QUrl::fromLocalFile(m_sample).toString());
    QCOMPARE(m_engine->rootObjects().size(), 2);
    // The first window still has the sample open from documentTab(), and the second one's title
    // carries ":2" after the file name.
    QCOMPARE(window(1)->property("title").toString(), QStringLiteral("季度报告 2024.pdf:2"));
    // The toast is shown on the second window's content item just before the grab, so that it can
    // be in the picture.
    m_windows->showToast(qobject_cast<QQuickWindow *>(window(1))->contentItem(), "密码设置",
                         "已设置查看文件密码。");
    QVERIFY(looksDrawn(grab(window(1), "5-second-window")));
}

// A window on the real document registry, its home page listing several files
// with their thumbnails.
void ScreensTest::homeWithFiles()
{
    m_outline = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    // A path that is unset or names no existing file falls back to the fixture, so the test also
    // runs without the variable.
    if (m_outline.isEmpty() || !QFile::exists(m_outline))
        m_outline = QuilloTest::fixture("outline.pdf");
    const QString landscape = m_dir.filePath("横向 plan.pdf");
    // The page box is 842 wide and 595 high, which gives the list a landscape file among the
    // others.
    QVERIFY(QuilloTest::makePdf(landscape, 3, "0 0 842 595"));
    KyFileStorageManager *records = KyFileStorageManager::instance();
    m_manual = m_dir.filePath("用户手册.pdf");
    QVERIFY(QFile::copy(m_sample, m_manual));
    for (const QString &file : { landscape, m_outline, m_manual }) {
        records->saveFileRecord(file, "", "", false, false, "", KyFileStorageManager::FileRecordTypeOpenFile);
        // Keeps the three records a few milliseconds apart, so that they are not all saved in the
        // same instant.
        QTest::qWait(5);
    }
    // Only the manual and the outline file are starred; the landscape one stays plain, so the page
    // has both kinds to show. The records have to be saved by the loop above first.
    records->saveFileRecord(m_manual, "", "", false, true, "", KyFileStorageManager::FileRecordTypeUpdateStarredStatus);
    records->saveFileRecord(m_outline, "", "", false, true, "", KyFileStorageManager::FileRecordTypeUpdateStarredStatus);

    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    // The window just loaded is the last root object. After twoWindows() there are three, so this
    // takes index 2.
    m_real = window(m_engine->rootObjects().size() - 1);
    // A window without documents shows its home page.
    QObject *home = nullptr;
    // The inner parentheses hold an assignment: each retry looks the page up again, and home keeps
    // the object once it is there.
    QTRY_VERIFY((home = m_real->findChild<QObject *>("homePage")));
    QMetaObject::invokeMethod(home, "updateFiles");
    QTest::qWait(1500); // thumbnails render off the GUI thread
    QVERIFY(looksDrawn(grab(m_real, "6-home-files")));
}

// The reader on real documents: 100 %, fit width, the thumbnail panel, the
// outline panel of a document with a nested outline, and a search hit.
void ScreensTest::readerViews()
{
    // Stops here when homeWithFiles() did not get as far as loading its window.
    QVERIFY(m_real);
    // Made before the first open, so that the check after the failed search covers everything from
    // here on.
    ModalRecorder boxes;
    KyDocument *doc = MainWindowTab::open(m_real, m_manual);
    QVERIFY(doc && doc->isOpened());
    QTest::qWait(300);
    doc->setRenderScale(1.0f);
    // Pages are drawn after the call returns, so each change of view is given time before its
    // grab.
    QTest::qWait(1500);
    QVERIFY(looksDrawn(grab(m_real, "7-reader-100")));
    doc->readerScaleToFitWidth();
    QTest::qWait(1500);
    QVERIFY(looksDrawn(grab(m_real, "8-reader-fit-width")));
    doc->setShowThumbnail(true);
    QTest::qWait(1500);
    QVERIFY(looksDrawn(grab(m_real, "9-thumbnails")));
    QVERIFY(SearchWait::search(*doc, "sample"));
    QTest::qWait(1500);
    QVERIFY(looksDrawn(grab(m_real, "11-search-hit")));
    doc->clearSearch();
    // The search bar saying that nothing was found, in its own line.
    QQuickItem *bar = QuickItems::find(qobject_cast<QQuickWindow *>(m_real)->contentItem(), "searchView");
    QVERIFY(bar);
    QMetaObject::invokeMethod(bar, "showSearch");
    bar->setProperty("searchText", QStringLiteral("zzqxj"));
    // Has to return true although this text is the one not found, so the result cannot be read as
    // a hit.
    QVERIFY(SearchWait::search(*doc, "zzqxj"));
    QTest::qWait(500);
    QVERIFY(looksDrawn(grab(m_real, "11-search-not-found")));
    // A search without a hit must say so in the bar and raise no message box.
    QVERIFY(boxes.texts().isEmpty());
    QMetaObject::invokeMethod(bar, "hideSearch");

    KyDocument *book = MainWindowTab::open(m_real, m_outline);
    QVERIFY(book && book->isOpened());
    book->setShowOutline(true);
    QTest::qWait(500);
    // Open the first two chapters, as a reader would.
    auto *tree = QuickItems::find(qobject_cast<QQuickWindow *>(m_real)->contentItem(), "outlineTree");
    // Without an outline tree the expanding is skipped and the panel is still pictured.
    if (tree) {
        // The later row goes first. Opening row 0 puts its children below it: with three of them,
        // the second chapter would move from row 1 to row 4, and expand(1) would then reach a
        // child of the first.
        QMetaObject::invokeMethod(tree, "expand", Q_ARG(int, 1));
        QMetaObject::invokeMethod(tree, "expand", Q_ARG(int, 0));
    }
    QTest::qWait(1500);
    QVERIFY(looksDrawn(grab(m_real, "10-outline")));
}

QUILLO_TEST_MAIN(ScreensTest)
#include "tst_qmlscreens.moc"
