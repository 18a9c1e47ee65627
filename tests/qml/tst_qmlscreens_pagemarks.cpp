/*
 * Places annotations or picks a tool on one shared document, waits for the resulting items by
 * object name, then grabs the window and counts pixels near the expected colours inside each
 * item's rectangle. Positions are given in page units and become window positions through at(),
 * while sceneRect() gives the area to read from the image; this needs one image pixel per scene
 * unit. cleanup() runs after each test and takes away the objects, the selection, the open list
 * and the pointer's hover, since all tests use the same ReaderScreen.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "quickitems.h"
#include "readerscreen.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

// Draws the marks and handles of annotations on a real document's page, their
// context menu, the tools' cursors and the form tools' placing outline, and
// the right bar's annotation list hidden behind its strip; checks what each
// shows. With QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs.
class ScreensPageMarksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void notedShapesAndEightHandles();
    void inkCornerHandles();
    void arrowEndHandles();
    void contextMenuOnAnAnnotation();
    void formFieldOutline();
    void highlighterCursor();
    void annotationListBehindItsStrip();

private:
    QQuickItem *find(const char *name) const
    {
        return QuickItems::find(m_window->contentItem(), QString::fromUtf8(name));
    }
    // The visible items of the page's edit objects with the object name.
    QList<QQuickItem *> items(const QString &name) const;
    // Scales page units to the page item's pixels and adds the page's place in the window. At a
    // render scale of 1.5, (200, 180) becomes (300, 270) within the page item. The result holds
    // only until the page is scrolled or zoomed.
    QPoint at(qreal x, qreal y) const
    {
        return m_screen->pageItem()->mapToScene(QPointF(x, y) * m_doc->renderScale()).toPoint();
    }
    QRect sceneRect(QQuickItem *item) const { return item->mapRectToScene(item->boundingRect()).toRect(); }
    // Chooses the tool and brings the pointer over a point of page 1.
    void hoverWithTool(KySignType::ReaderState tool, qreal x, qreal y)
    {
        // The tool comes first so that the moves are handled with it active. Two moves, four
        // pixels apart each way, make sure that the last one changes the position even if the
        // pointer was already there.
        m_doc->setReaderType(tool);
        const QPoint p = at(x, y);
        QTest::mouseMove(m_window, p - QPoint(4, 4));
        QTest::mouseMove(m_window, p);
    }
    // How many pixels of the area lie near the colour (the sum of the channels'
    // differences at most the tolerance).
    static int pixelsNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 40);
    // The selected item with the object name, null when none.
    QQuickItem *selectedItem(const QString &name) const;

    // Owns the screen; m_window and m_doc are borrowed from it and are not valid after the reset
    // in cleanupTestCase.
    std::unique_ptr<ReaderScreen> m_screen;
    QQuickWindow *m_window = nullptr;
    KyDocument *m_doc = nullptr;
};

void ScreensPageMarksTest::initTestCase()
{
    m_screen = std::make_unique<ReaderScreen>();
    QVERIFY(m_screen->open());
    m_window = m_screen->window();
    m_doc = m_screen->document();
}

void ScreensPageMarksTest::cleanupTestCase()
{
    m_screen.reset();
}

void ScreensPageMarksTest::cleanup()
{
    // Each state starts from a page without objects, reading.
    m_doc->setReaderType(KySignType::Normal);
    // Done before the deletions, so that no object is deleted while it is still the selected one.
    m_doc->selectSignData(nullptr);
    for (QObject *object : m_doc->getSignDataWithPage(0))
        m_doc->deleteSignData(qobject_cast<KySignData *>(object));
    QMetaObject::invokeMethod(find("rightBar"), "deSelectAnnotBtn");
    // Closes a context menu left open by a test that stopped at a failed check before its own
    // Escape.
    QTest::keyClick(m_window, Qt::Key_Escape);
    // Parks the pointer in the window's corner, so that no hover state or tool cursor over the
    // page carries into the next picture.
    QTest::mouseMove(m_window, QPoint(5, 5));
}

QList<QQuickItem *> ScreensPageMarksTest::items(const QString &name) const
{
    QList<QQuickItem *> all;
    QList<QQuickItem *> found;
    QuickItems::collect(m_window->contentItem(), &all);
    for (QQuickItem *item : all) {
        if (item->objectName() == name && item->isVisible())
            found << item;
    }
    return found;
}

QQuickItem *ScreensPageMarksTest::selectedItem(const QString &name) const
{
    for (QQuickItem *item : items(name)) {
        // An item without a selected property reads as false and is passed over.
        if (item->property("selected").toBool())
            return item;
    }
    return nullptr;
}

int ScreensPageMarksTest::pixelsNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    int count = 0;
    // Clips to the image, as reading a pixel outside it is invalid. An area wholly outside becomes
    // empty and gives 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // For #1890FF, which is (24, 144, 255), a pixel (30, 150, 250) differs by 6 + 6 + 5 =
            // 17 and counts at the default 40. White differs by 231 + 111 + 0 = 342 and does not.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue())
                <= tolerance)
                ++count;
        }
    }
    return count;
}

void ScreensPageMarksTest::notedShapesAndEightHandles()
{
    const QSizeF page = m_screen->pageSize();
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    m_doc->setShapeFillColor(QString());
    // Each new annotation opens the list with an editor of its contents; the
    // list is closed before the contents are given here.
    QCOMPARE(m_doc->addAnnotCircleData(0, page, QPointF(300, 420), QPointF(460, 500), false), 1);
    // Fetched right after its own add, before the next shape becomes the last one.
    KySignData *ellipse = m_screen->last();
    m_doc->setFillColor(QStringLiteral("#0000FF"));
    QCOMPARE(m_doc->addAnnotLineData(0, page, QPointF(90, 300), QPointF(300, 330), false, 1), 1);
    KySignData *arrow = m_screen->last();
    QCOMPARE(m_doc->addAnnotRectData(0, page, QPointF(90, 150), QPointF(260, 250), false), 1);
    KySignData *rect = m_screen->last();
    m_doc->selectSignData(nullptr);
    QMetaObject::invokeMethod(find("rightBar"), "deSelectAnnotBtn");
    QTRY_VERIFY(!find("annotListPanel")->isVisible());
    ellipse->setContent(QStringLiteral("椭圆的附注"));
    arrow->setContent(QStringLiteral("箭头的附注"));
    rect->setContent(QStringLiteral("请核对这一段"));
    m_doc->selectSignData(rect);
    // One mark for each of the three shapes given contents, whether selected or not.
    QTRY_COMPARE(items(QStringLiteral("noteMark")).size(), 3);
    // The selected rectangle's eight handles.
    QQuickItem *selected = nullptr;
    // The assignment sits inside the macro so that each retry searches again; the view may not
    // exist yet when the selection is made.
    QTRY_VERIFY((selected = selectedItem(QStringLiteral("KyAnnotRectView"))));
    QTRY_VERIFY(QuickItems::find(selected, QStringLiteral("resizeHandle7"))->isVisible());
    const QImage image = m_screen->grab(QStringLiteral("70-page-marks-noted-shapes"));
    for (QQuickItem *mark : items(QStringLiteral("noteMark")))
        QVERIFY(pixelsNear(image, sceneRect(mark), QColor("#FFD100")) > 20);
    // Counted rather than checked one by one, so that a failure tells how many of the eight frames
    // were drawn.
    int handles = 0;
    for (int i = 0; i < 8; ++i) {
        QQuickItem *handle = QuickItems::find(selected, QStringLiteral("resizeHandle%1").arg(i));
        QVERIFY(handle && handle->isVisible());
        // White inside a brand-coloured frame.
        if (pixelsNear(image, sceneRect(handle), QColor("#1890FF")) > 4)
            ++handles;
    }
    QCOMPARE(handles, 8);
}

void ScreensPageMarksTest::inkCornerHandles()
{
    m_doc->setFillColor(QStringLiteral("#FF0000"));
    m_doc->setReaderType(KySignType::AnnotDraw);
    for (int stroke = 0; stroke < 3; ++stroke) {
        // Each stroke is a zigzag starting 40 units right of the one before. Stroke 1 starts at
        // (160, 200), goes through x 170 to 240 with y at 240 on odd steps and 190 on even ones,
        // and is released at (240, 200).
        const QPoint from = at(120 + 40 * stroke, 200);
        QTest::mouseMove(m_window, from);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(m_window, at(120 + 40 * stroke + 10 * step, 200 + (step % 2 ? 40 : -10)));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(200 + 40 * stroke, 200));
    }
    m_doc->setReaderType(KySignType::Normal);
    KySignData *ink = m_screen->last();
    // Checks the type as well, so that an object of another kind is not taken for the drawing.
    QVERIFY(ink && ink->signType() == KySignType::AnnotDrawData);
    m_doc->selectSignData(ink);
    QQuickItem *selected = nullptr;
    QTRY_VERIFY((selected = selectedItem(QStringLiteral("KyAnnotDrawView"))));
    QTRY_VERIFY(QuickItems::find(selected, QStringLiteral("resizeHandle3"))->isVisible());
    // In the stroke check below, #FF7F7F is red at half strength over white. With a tolerance of
    // 90, neither plain white (256 away) nor full red (254 away) counts, so only blended strokes
    // can pass.
    const QImage image = m_screen->grab(QStringLiteral("71-page-marks-ink-handles"));
    // The strokes, red at the drawing's opacity over white.
    QVERIFY(pixelsNear(image, sceneRect(selected), QColor("#FF7F7F"), 90) > 50);
    for (int i = 0; i < 4; ++i) {
        QQuickItem *handle = QuickItems::find(selected, QStringLiteral("resizeHandle%1").arg(i));
        QVERIFY(pixelsNear(image, sceneRect(handle), QColor("#1890FF")) > 4);
    }
}

void ScreensPageMarksTest::arrowEndHandles()
{
    m_doc->setFillColor(QStringLiteral("#008000"));
    QCOMPARE(m_doc->addAnnotLineData(0, m_screen->pageSize(), QPointF(100, 420), QPointF(400, 480), false, 1), 1);
    m_doc->selectSignData(m_screen->last());
    QQuickItem *end = nullptr;
    QTRY_VERIFY((end = find("lineEndHandle")) && end->isVisible());
    // The insets below rest on this size: a handle 13 pixels square less 3 on each side leaves 7
    // by 7, or 49 pixels, of which at least 25 must be white.
    QCOMPARE(end->width(), 13.0);
    const QImage image = m_screen->grab(QStringLiteral("72-page-marks-arrow-handles"));
    // A sharp brand-coloured frame, white inside: the arrow's head ends under
    // the handle's middle and is drawn below it.
    const QRect handle = sceneRect(end);
    QVERIFY(pixelsNear(image, handle, QColor("#1890FF")) > 8);
    // The wide tolerance also catches softened edges of the arrow: (40, 148, 40) differs from the
    // green by 100 and would fail the test, while white differs by 637.
    QCOMPARE(pixelsNear(image, handle.adjusted(3, 3, -3, -3), QColor("#008000"), 120), 0);
    QVERIFY(pixelsNear(image, handle.adjusted(3, 3, -3, -3), QColor("#FFFFFF")) >= 25);
}

void ScreensPageMarksTest::contextMenuOnAnAnnotation()
{
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    QCOMPARE(m_doc->addAnnotRectData(0, m_screen->pageSize(), QPointF(150, 360), QPointF(350, 460), false), 1);
    // The right click is to land on an annotation that is not selected.
    m_doc->selectSignData(nullptr);
    QList<QQuickItem *> shown;
    QTRY_VERIFY(!(shown = items(QStringLiteral("KyAnnotRectView"))).isEmpty());
    QTest::qWait(100);
    // Taken from the item as it is shown, so the click hits the annotation wherever the page lies
    // in the window.
    const QPoint point = sceneRect(shown.first()).center();
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, point);
    QQuickItem *entry = nullptr;
    // An entry can be visible before it is laid out. The width test keeps the later checks from
    // working on an empty rectangle.
    QTRY_VERIFY((entry = find("annotDelete")) && entry->isVisible() && entry->width() > 0);
    const QImage image = m_screen->grab(QStringLiteral("73-page-marks-context-menu"));
    QVERIFY(ReaderScreen::colourCount(image, sceneRect(entry)) > 2);
    // The menu opens where the click was.
    QVERIFY2(QRect(point - QPoint(40, 40), QSize(80, 80)).intersects(sceneRect(entry)),
             qPrintable(QDebug::toString(sceneRect(entry))));
    QTest::keyClick(m_window, Qt::Key_Escape);
}

void ScreensPageMarksTest::formFieldOutline()
{
    hoverWithTool(KySignType::FormAddText, 150, 520);
    QQuickItem *outline = nullptr;
    QTRY_VERIFY((outline = find("formPlacePreview")) && outline->isVisible() && find("toolCursor")->isVisible());
    const QImage image = m_screen->grab(QStringLiteral("74-page-marks-form-outline"));
    // That is 4200 pixels, so the area must be filled: a one-pixel frame of 300 by 30 would give
    // only 656. The pointer merely hovers, and no click places a field.
    QVERIFY(pixelsNear(image, sceneRect(outline), QColor("#D0DFEB")) > 210 * 20);
}

void ScreensPageMarksTest::highlighterCursor()
{
    hoverWithTool(KySignType::AnnotHighLight, 200, 180);
    QQuickItem *cursor = nullptr;
    QTRY_VERIFY((cursor = find("toolCursor")) && cursor->isVisible());
    const QImage image = m_screen->grab(QStringLiteral("75-page-marks-highlighter-cursor"));
    // The tolerance is twice the default, to take in the softened edge pixels of a small shape.
    QVERIFY(pixelsNear(image, sceneRect(cursor), QColor("#FFD100"), 80) > 10);
}

void ScreensPageMarksTest::annotationListBehindItsStrip()
{
    QQuickItem *button = find("annotBtn");
    QVERIFY(button);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, sceneRect(button).center());
    QTRY_VERIFY(find("annotListPanel")->isVisible());
    m_screen->grab(QStringLiteral("76-right-bar-annotation-list"));
    // Looked up once the list is visible, and its rectangle is read only at the click, after a
    // short wait, so that the click uses the place the strip has with the list open.
    QQuickItem *strip = find("rightHideStrip");
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, sceneRect(strip).center());
    QTRY_VERIFY(!find("annotListPanel")->isVisible());
    // Takes the pointer off the strip, so that a hover colour does not enter the picture.
    QTest::mouseMove(m_window, QPoint(5, 5));
    const QImage image = m_screen->grab(QStringLiteral("77-right-bar-list-hidden"));
    // The selected button in the brand colour, the strip beside it.
    QVERIFY(pixelsNear(image, sceneRect(button), QColor("#1890FF")) > 200);
    // The rectangle is read again here, with the list closed. White is 3 × 41 = 123 away from
    // #D6D6D6, so a blank background does not count as the strip.
    QVERIFY(pixelsNear(image, sceneRect(strip), QColor("#D6D6D6")) > 200);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object, through which Qt Test finds the slots, would be missing at
// link time.
QUILLO_TEST_MAIN(ScreensPageMarksTest)
#include "tst_qmlscreens_pagemarks.moc"
