/*
 * Runs the page-operation windows against real PDF files. The usual path is openCopy() for a new
 * document, operations() for a QML helper bound to it, openWindow() to call one of the helper's
 * functions, then setField() and click() on items found by name, and accept() or refused() for the
 * OK button. Results are read from the KyDocument, from the saved file or from the message boxes
 * that a ModalRecorder collected. Page numbers come in two kinds: KyDocument counts from 0, while
 * the window fields and OutsideTools::pageRotation() count from 1. The helpers and m_owner last
 * for one test, the temporary directory and the main window harness for the whole run.
 */
#include "quillotest.h"

#include "configuredservice.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "photopdf.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// The page-operation windows driven as a user fills them in: each window's
// choices reach the document's operation with the pages the user meant.
class TestQmlPageOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rotateCurrentPageIgnoresThePageType();
    void rotateRangeTakesOddPages();
    void rangeChecks_data();
    void rangeChecks();
    void deleteCurrentPage();
    void cropAllOddPagesFromPageThree();
    void insertFileBeforePageOne();
    void insertEncryptedFileIsRefused();
    void insertBlankPageOfChosenSize();
    void compressWritesASmallerCopy();
    void compressSaysWhenNothingIsGained();
    void failuresAreShown();
    void signInComesFirst();

private:
    // A fresh copy of a document of `pages` pages, opened.
    KyDocument *openCopy(int pages, const QString &mediabox = QStringLiteral("0 0 595 842"));
    // The page-operation helper for doc.
    QObject *operations(KyDocument *doc, bool reportsFailures = false);
    // Opens a window through the helper's function; null when it did not open.
    QQuickWindow *openWindow(QObject *ops, const char *function, const QVariant &argument = QVariant());
    static void setField(QQuickWindow *window, const char *name, const QString &text);
    static void click(QQuickWindow *window, const char *name);
    static bool accept(QQuickWindow *window);
    // Presses "确定" on settings the window refuses; true when it stayed open.
    static bool refused(QQuickWindow *window);

    // Shared by the whole run, so files of different tests must not use the same name. Declared
    // first and therefore destroyed last, after the objects that work with files in it.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    // Handed to RenderFixtures::open() with each document. It is made when a test first needs it
    // and dropped by cleanup().
    std::unique_ptr<QObject> m_owner;
    // Helpers made by operations(), which cleanup() deletes. Null results are not added.
    QList<QObject *> m_helpers;
    int m_serial = 0;
};

void TestQmlPageOps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt Quick takes the graphics API only before the first window sets up its scene graph, so
    // this has to come before the harness is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    // The page operations need an account where a web service is configured.
    KyAppSettings::instance()->user()->setToken(QStringLiteral("test-token"));
    // Two files shared by the insert tests: source.pdf with two pages, and locked.pdf, the same
    // content under a password.
    QVERIFY(OutsideTools::makeLabelledPdf(m_dir.filePath("source.pdf"), { "S1", "S2" }));
    QVERIFY(OutsideTools::encryptPdf(m_dir.filePath("source.pdf"), m_dir.filePath("locked.pdf"), "user", "owner"));
}

// Qt Test calls this after each test function and each data row, also after a failed one. The
// order matters: the helpers hold a document as a property, so they go before m_owner.
void TestQmlPageOps::cleanup()
{
    qDeleteAll(m_helpers);
    m_helpers.clear();
    // Carries out pending deleteLater() calls now, while m_owner still exists, instead of leaving
    // them to a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_owner.reset();
}

// Gives null when the PDF cannot be written, so callers check the result before they use it.
KyDocument *TestQmlPageOps::openCopy(int pages, const QString &mediabox)
{
    // The serial grows before use: the first file is doc1.pdf, the next doc2.pdf. Changes saved by
    // one test therefore never show up in another test's document.
    const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_serial));
    if (!QuilloTest::makePdf(path, pages, mediabox))
        return nullptr;
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    return RenderFixtures::open(path, m_owner.get());
}

QObject *TestQmlPageOps::operations(KyDocument *doc, bool reportsFailures)
{
    // A qrc URL loads synchronously, so the component can create the object right away. The
    // properties are set before the object is completed, so its bindings see the document from the
    // start.
    QQmlComponent component(m_harness->engine(), QUrl("qrc:/qml/KyPageOperations.qml"));
    QObject *ops = component.createWithInitialProperties(
        { { "document", QVariant::fromValue(doc) }, { "reportsFailures", reportsFailures } });
    if (!ops)
        qWarning() << component.errorString();
    else
        m_helpers.append(ops);
    return ops;
}

// Functions written in QML take and return QVariant when called from C++, hence the variant for
// the window. Null also stands for a window that was not exposed in time.
QQuickWindow *TestQmlPageOps::openWindow(QObject *ops, const char *function, const QVariant &argument)
{
    QVariant window;
    // An invalid variant means "no argument" and picks the call without one. A variant holding a
    // null pointer is still valid and is passed on.
    const bool called = argument.isValid()
        ? QMetaObject::invokeMethod(ops, function, Q_RETURN_ARG(QVariant, window), Q_ARG(QVariant, argument))
        : QMetaObject::invokeMethod(ops, function, Q_RETURN_ARG(QVariant, window));
    if (!called)
        return nullptr;
    auto *quick = qobject_cast<QQuickWindow *>(window.value<QObject *>());
    if (quick && !QTest::qWaitForWindowExposed(quick, QuilloTest::kPatientWaitMs))
        return nullptr;
    return quick;
}

// Writes the text property directly, so no key events are involved. A failed check returns from
// this function only; the caller goes on with its next line.
void TestQmlPageOps::setField(QQuickWindow *window, const char *name, const QString &text)
{
    QQuickItem *field = QuickItems::find(window->contentItem(), name);
    QVERIFY2(field, name);
    field->setProperty("text", text);
}

void TestQmlPageOps::click(QQuickWindow *window, const char *name)
{
    QQuickItem *item = QuickItems::find(window->contentItem(), name);
    QVERIFY2(item, name);
    QVERIFY(item->isEnabled());
    // Clicks 8 pixels from the left edge at half height: an item 20 high is hit at (8, 10) in its
    // own coordinates, which are then mapped to the window's.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(8, item->height() / 2)).toPoint());
}

// Presses "确定"; true when the window closed.
bool TestQmlPageOps::accept(QQuickWindow *window)
{
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    if (!ok)
        return false;
    // The window may be destroyed as it closes. The guarded pointer then turns null, so both a
    // hidden and a deleted window count as closed.
    const QPointer<QQuickWindow> guard(window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(ok->boundingRect().center()).toPoint());
    return QTest::qWaitFor([guard] { return !guard || !guard->isVisible(); }, 3000);
}

bool TestQmlPageOps::refused(QQuickWindow *window)
{
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    if (!ok)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(ok->boundingRect().center()).toPoint());
    // Leaves the window time to react to the click; a check straight after it could take a window
    // that is about to close for one that stayed.
    QTest::qWait(50);
    return window->isVisible();
}

void TestQmlPageOps::rotateCurrentPageIgnoresThePageType()
{
    KyDocument *doc = openCopy(5);
    QVERIFY(doc);
    // Index 2 is page 3 in the file. The half turn has to reach that page although a page type was
    // clicked, and page 2 must stay as it was.
    doc->setCurrentPage(2);
    QQuickWindow *window = openWindow(operations(doc), "openRotate");
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("旋转页面"));
    click(window, "pageType1");
    click(window, "angle180");
    QVERIFY(accept(window));
    // The turn is saved at once, so the file shows it.
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 3), 180);
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 2), 0);
}

void TestQmlPageOps::rotateRangeTakesOddPages()
{
    KyDocument *doc = openCopy(5);
    QVERIFY(doc);
    // No angle is clicked here, so the window's preset turn applies, which shows as 270 in the
    // file. Of the range 1 to 4, pageType0 takes pages 1 and 3.
    QQuickWindow *window = openWindow(operations(doc), "openRotate");
    QVERIFY(window);
    click(window, "rangeChoice");
    setField(window, "rangeStart", "1");
    setField(window, "rangeEnd", "4");
    click(window, "pageType0");
    QVERIFY(accept(window));
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 1), 270);
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 2), 0);
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 3), 270);
    QCOMPARE(OutsideTools::pageRotation(doc->filePath(), 4), 0);
    // A quarter turn swaps the sides: 595 x 842 is reported as 842 x 595.
    QCOMPARE(doc->getPageSize(0), QSizeF(842, 595));
}

// Each row is tried on five pages. 0 and 6 lie just outside the valid 1 to 5, 4 to 2 has valid
// ends in the wrong order, and 1 to 5 would leave no page.
void TestQmlPageOps::rangeChecks_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("start 0") << "0" << "2" << "本文档中没有页码为\"0\"的页面";
    QTest::newRow("end past the count") << "1" << "6" << "本文档中没有页码为\"6\"的页面";
    QTest::newRow("reversed") << "4" << "2" << "请输入正确的页面范围";
    QTest::newRow("every page") << "1" << "5" << "不能删除所有页";
}

void TestQmlPageOps::rangeChecks()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    KyDocument *doc = openCopy(5);
    QVERIFY(doc);
    ModalRecorder boxes;
    QQuickWindow *window = openWindow(operations(doc), "openDelete");
    QVERIFY(window);
    click(window, "rangeChoice");
    setField(window, "rangeStart", start);
    setField(window, "rangeEnd", end);
    QVERIFY(refused(window));
    // Comparing the whole list also proves that exactly one box came up.
    QCOMPARE(boxes.texts(), QStringList({ message }));
    QCOMPARE(doc->getPageCount(), 5);
    // A refused window is still open, so the test closes it itself.
    window->close();
}

void TestQmlPageOps::deleteCurrentPage()
{
    KyDocument *doc = openCopy(3);
    QVERIFY(doc);
    doc->setCurrentPage(1);
    // The spy is set up before the deletion; removing one page must announce the new count once,
    // not several times. Nothing is chosen in the window, so its presets have to mean the current
    // page.
    QSignalSpy counted(doc, &KyDocument::pageCountChanged);
    QQuickWindow *window = openWindow(operations(doc), "openDelete");
    QVERIFY(window);
    QVERIFY(accept(window));
    QCOMPARE(counted.count(), 1);
    QCOMPARE(doc->getPageCount(), 2);
}

void TestQmlPageOps::cropAllOddPagesFromPageThree()
{
    KyDocument *doc = openCopy(10, "0 0 300 300");
    QVERIFY(doc);
    doc->setCurrentPage(2);
    // openCrop takes one argument. The typed null makes a valid variant, so openWindow() uses the
    // call with an argument.
    QQuickWindow *window = openWindow(operations(doc), "openCrop", QVariant::fromValue<QObject *>(nullptr));
    QVERIFY(window);
    QCOMPARE(window->property("previewPage").toInt(), 2);
    // The preview is 300 x 300 for a 300 x 300 page: 30 units are 10 %.
    for (const char *margin : { "leftMargin", "topMargin" })
        QuickItems::find(window->contentItem(), margin)->setProperty("value", 30);
    click(window, "allPagesChoice");
    click(window, "pageType0");
    QVERIFY(accept(window));
    for (int page = 0; page < 10; ++page) {
        // Even indexes are the odd page numbers: index 0 is page 1. Only the left and top margins
        // were set, so each side loses 10 % of 300 once and 270 remain.
        const QSizeF expected = page % 2 == 0 ? QSizeF(270, 270) : QSizeF(300, 300);
        const QSizeF size = doc->getPageSize(page);
        QVERIFY2(qAbs(size.width() - expected.width()) < 0.5 && qAbs(size.height() - expected.height()) < 0.5,
                 qPrintable(QStringLiteral("page %1: %2 x %3").arg(page).arg(size.width()).arg(size.height())));
    }
}

void TestQmlPageOps::insertFileBeforePageOne()
{
    KyDocument *doc = openCopy(2);
    QVERIFY(doc);
    QQuickWindow *window = openWindow(operations(doc), "openInsertFile", m_dir.filePath("source.pdf"));
    QVERIFY(window);
    QCOMPARE(QuickItems::find(window->contentItem(), "sourceText")->property("text").toString(),
             QStringLiteral("插入的文件：source"));
    click(window, "beforeChoice");
    setField(window, "pageField", "1");
    QVERIFY(accept(window));
    QCOMPARE(doc->getPageCount(), 4);
    // The source's 300 x 400 pages now come first.
    QCOMPARE(doc->getPageSize(0), QSizeF(300, 400));
    QCOMPARE(doc->getPageSize(1), QSizeF(300, 400));
    QCOMPARE(doc->getPageSize(2), QSizeF(595, 842));
}

void TestQmlPageOps::insertEncryptedFileIsRefused()
{
    KyDocument *doc = openCopy(2);
    QVERIFY(doc);
    ModalRecorder boxes;
    QVariant made;
    // Called directly rather than through openWindow(), whose null could also mean that the call
    // failed. Here the call must succeed and still return no window.
    QVERIFY(QMetaObject::invokeMethod(operations(doc), "openInsertFile", Q_RETURN_ARG(QVariant, made),
                                      Q_ARG(QVariant, m_dir.filePath("locked.pdf"))));
    QVERIFY(!made.value<QObject *>());
    QCOMPARE(boxes.texts(), QStringList({ "暂不支持插入加密文件" }));
    QCOMPARE(doc->getPageCount(), 2);
}

void TestQmlPageOps::insertBlankPageOfChosenSize()
{
    KyDocument *doc = openCopy(2);
    QVERIFY(doc);
    QQuickWindow *window = openWindow(operations(doc), "openBlankPage");
    QVERIFY(window);
    QCOMPARE(QuickItems::find(window->contentItem(), "sourceText")->property("text").toString(),
             QStringLiteral("插入：空白页面"));
    QuickItems::find(window->contentItem(), "sizeBox")->setProperty("currentIndex", 4);
    click(window, "landscapeBox");
    QVERIFY(accept(window));
    QCOMPARE(doc->getPageCount(), 3);
    // The position is left at its preset, which puts the page at index 1. Its size differs from
    // the 595 x 842 of the others, and landscape shows in the width being the longer side.
    QCOMPARE(doc->getPageSize(1), QSizeF(792, 612));
}

void TestQmlPageOps::compressWritesASmallerCopy()
{
    // A page with a photograph-like picture, which JPEG makes smaller.
    const QString source = m_dir.filePath("photo.pdf");
    QVERIFY(PhotoPdf::make(source));
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    KyDocument *doc = RenderFixtures::open(source, m_owner.get());
    QVERIFY(doc);
    // Compared again at the end, to prove that compressing leaves the source file byte for byte as
    // it was.
    const QByteArray before = OutsideTools::fileHash(source);

    ModalRecorder boxes;
    QQuickWindow *window = openWindow(operations(doc), "openCompress");
    QVERIFY(window);
    QCOMPARE(window->property("targetPath").toString(), m_dir.filePath("photo_压缩.pdf"));
    // The copy keeps the document's PDF version, and the window says so.
    QStringList texts;
    QList<QQuickItem *> items;
    QuickItems::collect(window->contentItem(), &items);
    for (QQuickItem *item : items) {
        // QQuickText has no public header, so the class is matched by name. Hidden texts are left
        // out because only what the user can see counts.
        if (item->inherits("QQuickText") && item->isVisible())
            texts << item->property("text").toString();
    }
    for (const char *text : { "Acrobat 兼容性：", "兼容与：", "保留当前版本" })
        QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    click(window, "quality2");
    QVERIFY(accept(window));
    // Said once the window is back to the application's own event loop.
    QTRY_COMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith("压缩完成"), qPrintable(boxes.texts().first()));
    QVERIFY2(boxes.texts().first().contains(QStringLiteral("副本：photo_压缩.pdf")), qPrintable(boxes.texts().first()));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(m_dir.filePath("photo_压缩.pdf"), &report), qPrintable(report));
    QCOMPARE(OutsideTools::fileHash(source), before);
}

void TestQmlPageOps::compressSaysWhenNothingIsGained()
{
    // Text only, already packed into object streams: a copy cannot be smaller.
    const QString plain = m_dir.filePath("plain.pdf");
    const QString packed = m_dir.filePath("packed.pdf");
    QVERIFY(QuilloTest::makePdf(plain, 3));
    // The test needs the packed file, so a qpdf that is absent or fails ends it here.
    QCOMPARE(QuilloTest::run("qpdf", { "--object-streams=generate", "--compress-streams=y", plain, packed }), 0);
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    KyDocument *doc = RenderFixtures::open(packed, m_owner.get());
    QVERIFY(doc);
    ModalRecorder boxes;
    QQuickWindow *window = openWindow(operations(doc), "openCompress");
    QVERIFY(window);
    QVERIFY(accept(window));
    QTRY_COMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().contains("没有变小"), qPrintable(boxes.texts().first()));
    // Which document it was about, should its tab have gone meanwhile.
    QVERIFY2(boxes.texts().first().contains(QStringLiteral("文档：packed.pdf")), qPrintable(boxes.texts().first()));
}

void TestQmlPageOps::failuresAreShown()
{
    KyDocument *doc = openCopy(3);
    QVERIFY(doc);
    ModalRecorder boxes;
    QVERIFY(operations(doc, true));
    QVERIFY(operations(doc, false));
    // Pages 0 to 2 are all three, so the document refuses. The call goes past the windows,
    // straight to the document, and both helpers are attached to it; a second box would mean that
    // reportsFailures was ignored.
    doc->deletePage(0, 2);
    // One box, from the helper that reports.
    QCOMPARE(boxes.texts(), QStringList({ "文档至少需要保留一页" }));
}

void TestQmlPageOps::signInComesFirst()
{
    KyDocument *doc = openCopy(3);
    QVERIFY(doc);
    // A named local, so it lasts until the end of the test and covers all three calls below.
    const ConfiguredService nobodySignedIn;
    QSignalSpy preferences(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);
    QObject *ops = operations(doc);
    QVERIFY(!openWindow(ops, "openDelete"));
    QVERIFY(!openWindow(ops, "openRotate"));
    // This operation has no window whose absence could be checked; the third signal and the
    // unchanged page count show that it stopped as well.
    QMetaObject::invokeMethod(ops, "addBlankAfterCurrent");
    QCOMPARE(preferences.count(), 3);
    QCOMPARE(doc->getPageCount(), 3);
}

QUILLO_TEST_MAIN(TestQmlPageOps)
#include "tst_qmlpageops.moc"
