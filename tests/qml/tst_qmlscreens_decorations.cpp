/*
 * Opens the watermark and header/footer windows on a real document, changes their models, triggers
 * their buttons by object name and checks what the document holds afterwards. One document is
 * carried through most of the cases, so their order matters: the confirmed watermark and header
 * stay in place for the later cases, until the watermark is removed again. Cancelling takes effect
 * by the time the window is hidden, while confirming hides the window first and goes on stamping
 * pages. The confirming cases therefore wait for the decoration edit to end before they check the
 * result. The last case works on a long document of its own, where stamping lasts long enough to
 * be watched.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kymupdfmanager.h"
#include "kywatermarkmodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "quickitems.h"
#include "screengrab.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// The watermark and header/footer windows over a real document: each with a
// live preview, driven as a user would, and the reader showing a tiled
// watermark. With QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs
// (scripts/screenshots.sh runs this under a virtual X server).
class DecorationScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void watermarkWindowPreviewsAndCancels();
    void watermarkWindowConfirms();
    void headerFooterWindowPreviewsAndConfirms();
    void headerFooterWindowRefusesABadRange();
    void readerShowsATiledWatermark();
    void headerFooterWindowInsertsTokens();
    void watermarkWindowRemovesForGood();
    void readerShowsHowFarTheStampingIs();

private:
    QQuickWindow *open(const QString &file);
    static void click(QQuickWindow *window, const char *name);

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QObject *m_window = nullptr;
    KyDocument *m_doc = nullptr;
    // Turns null by itself if the window is destroyed elsewhere, so cleanup() does not delete a
    // window that is already gone.
    QPointer<QQuickWindow> m_open;
    QString m_manual;
};

void DecorationScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_manual = ScreenGrab::copyManual(m_dir.path());
    QVERIFY(!m_manual.isEmpty());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    m_doc = MainWindowTab::open(m_window, m_manual);
    QVERIFY(m_doc && m_doc->isOpened());
    QTest::qWait(1000); // the tab renders its first pages
}

void DecorationScreensTest::cleanupTestCase()
{
    // Keeps the event loop running for a moment, so that work already queued is delivered while
    // the window and engine still exist.
    QTest::qWait(500);
    delete m_harness;
}

// Runs after each test function, failed ones included, so a window left open by a failed check
// does not reach the next case.
void DecorationScreensTest::cleanup()
{
    if (m_open)
        m_open->close();
    delete m_open;
    // Deferred deletions normally wait for the event loop. Sending them here destroys such objects
    // before the next case starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns null when the component does not load, its root is not a window, or the window is not
// exposed in time. The window belongs to m_open, so callers must not delete it.
QQuickWindow *DecorationScreensTest::open(const QString &file)
{
    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/") + file));
    if (!component.isReady()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // The document is handed over as an initial property, so it is already set when the window's
    // bindings are first evaluated.
    QObject *made = component.createWithInitialProperties({ { "document", QVariant::fromValue(m_doc) } });
    m_open = qobject_cast<QQuickWindow *>(made);
    if (!m_open) {
        qWarning() << component.errorString();
        // made is either null or an object that is not a window. m_open cannot hold the latter, so
        // it has to be deleted here.
        delete made;
        return nullptr;
    }
    m_open->show();
    // On a timeout the window stays in m_open, and cleanup() closes and deletes it.
    if (!QTest::qWaitForWindowExposed(m_open, QuilloTest::kPatientWaitMs))
        return nullptr;
    return m_open;
}

void DecorationScreensTest::click(QQuickWindow *window, const char *name)
{
    QQuickItem *item = QuickItems::find(window->contentItem(), name);
    QVERIFY2(item, name);
    // Raises the signal by name instead of sending a mouse event, so neither the item's position
    // nor the keyboard focus plays a part. Directly connected handlers have finished when this
    // returns.
    QMetaObject::invokeMethod(item, "clicked");
}

void DecorationScreensTest::watermarkWindowPreviewsAndCancels()
{
    KyWaterMarkModel *model = m_doc->waterMarkModel();
    model->setFontSize(36);
    model->setFontColor(QStringLiteral("#FF0000"));
    model->setOpacity(40);
    model->setRotationAngle(-30);
    QQuickWindow *window = open(QStringLiteral("KyWaterSetWindow.qml"));
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("水印设置"));
    QVERIFY(m_doc->decorationEditOpen());
    // The field and the model are set separately, so the preview does not depend on the field
    // passing on a text that was not typed.
    QuickItems::find(window->contentItem(), "textField")->setProperty("text", QStringLiteral("机密 Draft"));
    model->setTextContent(QStringLiteral("机密 Draft"));
    // The watermark appears some time after the text changes, so this polls instead of checking
    // once.
    QTRY_VERIFY(m_doc->haveWaterMark());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "decorations-1-watermark-preview", 800)));
    QVERIFY(m_doc->haveSignData());

    click(window, "cancelButton");
    QTRY_VERIFY(!window->isVisible());
    // Cancelling has to undo the preview completely: the edit is closed, and both the watermark
    // and the sign data it brought along are gone.
    QVERIFY(!m_doc->decorationEditOpen());
    QVERIFY(!m_doc->haveWaterMark());
    QVERIFY(!m_doc->haveSignData());
}

void DecorationScreensTest::watermarkWindowConfirms()
{
    KyWaterMarkModel *model = m_doc->waterMarkModel();
    model->setFontSize(28);
    model->setFontColor(QStringLiteral("#1890FF"));
    model->setOpacity(50);
    model->setRotationAngle(-45);
    QQuickWindow *window = open(QStringLiteral("KyWaterSetWindow.qml"));
    QVERIFY(window);
    // The text is set only once the window is open, so that the watermark is created inside the
    // window's decoration edit.
    model->setTextContent(QStringLiteral("机密文件"));
    QTRY_VERIFY(m_doc->haveWaterMark());
    click(window, "okButton");
    QTRY_VERIFY(!window->isVisible());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!m_doc->decorationEditOpen());
    QVERIFY(!m_doc->isDecorating());
    QVERIFY(m_doc->haveWaterMark());
}

void DecorationScreensTest::headerFooterWindowPreviewsAndConfirms()
{
    // The guard is asked before the window opens, and 1 means that the case may go on. There is no
    // header yet, so no answer is queued; the later cases queue Ok first because a header then
    // exists.
    QCOMPARE(m_doc->guardHeaderBeforeInSetWindow(), 1);
    QQuickWindow *window = open(QStringLiteral("KyHeaderFooterSetWindow.qml"));
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("页眉和页脚设置"));
    KyHeaderFooterSetModel *model = m_doc->headerFooterSetModel();
    model->setLeftHeaderText(QStringLiteral("Quillo 用户手册"));
    // Text between << and >> is a token that is replaced for each page; text outside it is kept as
    // written.
    model->setRightHeaderText(QStringLiteral("<<yyyy-mm-dd>>"));
    model->setCenterFooterText(QStringLiteral("<<第 1 页，共 页数 页>>"));
    model->setFontColor(QStringLiteral("#096DD9"));
    model->setFontSize(12);
    // The preview is drawn in the window only: the pages are untouched so far.
    QVERIFY(!m_doc->haveSignData() || m_doc->haveWaterMark());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "decorations-2-header-footer-preview", 800)));

    click(window, "okButton");
    QTRY_VERIFY(!window->isVisible());
    // The header counts as present as soon as the window is hidden, even if the pages are still
    // being stamped.
    QVERIFY(m_doc->haveHeaderFooter());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!m_doc->decorationEditOpen());
    QVERIFY(!m_doc->isDecorating());
}

void DecorationScreensTest::headerFooterWindowRefusesABadRange()
{
    ModalRecorder boxes;
    boxes.answerNext(QMessageBox::Ok); // replace the header of the previous case
    QCOMPARE(m_doc->guardHeaderBeforeInSetWindow(), 1);
    QQuickWindow *window = open(QStringLiteral("KyHeaderFooterSetWindow.qml"));
    QVERIFY(window);
    KyHeaderFooterSetModel *model = m_doc->headerFooterSetModel();
    model->setCenterHeaderText(QStringLiteral("Range"));
    // The radio button and the model are set separately, as setting the property from here is not
    // a user's click.
    QuickItems::find(window->contentItem(), "rangeRadio")->setProperty("checked", true);
    model->setPageRangeType(1);
    // The range runs backwards, from page 5 to page 3, which is what the window has to refuse.
    model->setFirstPage(5);
    model->setSecondPage(3);
    // Drops the question about replacing the header, so that the comparison below sees only the
    // message about the range.
    boxes.clear();
    click(window, "okButton");
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("请输入正确的页面范围") });
    QVERIFY(window->isVisible());
    // Cancelling puts the header of the previous case back.
    click(window, "cancelButton");
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_doc->haveHeaderFooter());
    QCOMPARE(m_doc->headerFooterSetModel()->leftHeaderText(), QStringLiteral("Quillo 用户手册"));
}

void DecorationScreensTest::readerShowsATiledWatermark()
{
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    // Renderings started before the last change are not kept.
    QTest::qWait(500);
    // No window is opened here: the watermark confirmed earlier is still on the document, and the
    // reader is given time to render it.
    m_doc->confirmAfterAddWater();
    QTest::qWait(1500);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "decorations-3-reader-tiled-watermark", 800)));
}

// "插入页码" and "插入日期" append the chosen format as a token to the field
// that last had the focus.
void DecorationScreensTest::headerFooterWindowInsertsTokens()
{
    ModalRecorder boxes;
    boxes.answerNext(QMessageBox::Ok);
    QCOMPARE(m_doc->guardHeaderBeforeInSetWindow(), 1);
    QQuickWindow *window = open(QStringLiteral("KyHeaderFooterSetWindow.qml"));
    QVERIFY(window);
    QQuickItem *field = QuickItems::find(window->contentItem(), "rightFooterField");
    QVERIFY(field);
    // The focus decides which field receives the tokens. click() does not move it, so both buttons
    // write to this field.
    field->forceActiveFocus();
    KyHeaderFooterSetModel *model = m_doc->headerFooterSetModel();
    model->setPageNumberFormat(QStringLiteral("第 1 页"));
    click(window, "insertPageButton");
    QCOMPARE(model->rightFooterText(), QStringLiteral("<<第 1 页>>"));
    model->setDateFormat(QStringLiteral("yyyy-mm-dd"));
    click(window, "insertDateButton");
    QCOMPARE(model->rightFooterText(), QStringLiteral("<<第 1 页>><<yyyy-mm-dd>>"));
    // For page 2 the first token gives "第 2 页", so the 1 in it stands for the page number. The
    // date token writes months as mm, while Qt needs MM because its mm means minutes.
    QCOMPARE(m_doc->getFormatHeadeFootString(model->rightFooterText(), 2),
             QStringLiteral("第 2 页") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    click(window, "cancelButton");
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(m_doc->headerFooterSetModel()->leftHeaderText(), QStringLiteral("Quillo 用户手册"));
}

// "删除水印" asks, removes every watermark, and "取消" afterwards does not
// bring it back.
void DecorationScreensTest::watermarkWindowRemovesForGood()
{
    // Needs the watermark that watermarkWindowConfirms() left behind.
    QVERIFY(m_doc->haveWaterMark());
    QQuickWindow *window = open(QStringLiteral("KyWaterSetWindow.qml"));
    QVERIFY(window);
    ModalRecorder boxes;
    boxes.answerNext(QMessageBox::Ok);
    click(window, "removeButton");
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("需要永久删除水印吗？") });
    // The model is emptied as soon as the question is answered, before the window closes.
    QVERIFY(m_doc->waterMarkModel()->textContent().isEmpty());
    click(window, "cancelButton");
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!m_doc->haveWaterMark());
    QVERIFY(m_doc->waterMarkModel()->textContent().isEmpty());

    // With nothing left, the button says so.
    window = open(QStringLiteral("KyWaterSetWindow.qml"));
    QVERIFY(window);
    // Forgets the question answered above, so that only the message of the second window is
    // compared.
    boxes.clear();
    click(window, "removeButton");
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("没有检测到水印") });
}

// A watermark confirmed on a long document is stamped beside the window: a
// strip along the bottom of the page view says how far it is.
void DecorationScreensTest::readerShowsHowFarTheStampingIs()
{
    const QString path = m_dir.filePath(QStringLiteral("long manual.pdf"));
    // qpdf starts from an empty document and appends the sample repeatedly; the later "--" ends
    // the page list and the output path follows it. If longWorkPages() returns 4500, the loop adds
    // 1500 copies of three pages, which is 4500 pages again.
    QStringList arguments{ QStringLiteral("--empty"), QStringLiteral("--pages") };
    // Three pages a copy.
    for (int i = 0; i < QuilloTest::longWorkPages(4500) / 3; ++i)
        arguments << QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    arguments << QStringLiteral("--") << path;
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), arguments), 0);
    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc && doc->isOpened());
    QTest::qWait(1000);
    // No window is involved in this case, so the decoration edit is begun by hand before the model
    // is changed and applied.
    QVERIFY(doc->beginDecorationEdit());
    KyWaterMarkModel *model = doc->waterMarkModel();
    model->setTextOrPic(1);
    model->setTextContent(QStringLiteral("Quillo 草稿"));
    model->setFontSize(36);
    model->setMode(KyWaterMarkModel::Tiling);
    model->setXMargin(300);
    model->setYMargin(200);
    doc->applyWaterMark();
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    // The strip belongs to the QML scene and may be destroyed when stamping ends; the pointer then
    // turns null.
    QPointer<QQuickItem> strip;
    // The strip of the long document's tab, the one shown.
    QTRY_VERIFY(([&] {
        // Collected anew on each attempt, because the strip may be created or shown only after
        // stamping has begun.
        QList<QQuickItem *> items;
        QuickItems::collect(window->contentItem(), &items);
        for (QQuickItem *item : items) {
            if (item->objectName() == QLatin1String("stampProgress") && item->isVisible())
                strip = item;
        }
        // A visible strip is not enough: at least one page must be stamped, so that the image
        // shows progress under way.
        return strip && doc->decoratedPages() > 0;
    }()));
    // Grabbed without a delay, as stamping goes on meanwhile and the strip could be gone after a
    // wait.
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "decorations-4-stamping-progress", 0)));
    // Stamping this many pages can exceed the five seconds QTRY_VERIFY allows, so it gets a
    // minute.
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDecorating(), 60000);
    // A strip that was destroyed and one that is merely hidden are both accepted.
    QVERIFY(!strip || !strip->isVisible());
    QVERIFY(doc->haveWaterMark());
}

QUILLO_TEST_MAIN(DecorationScreensTest)
#include "tst_qmlscreens_decorations.moc"
