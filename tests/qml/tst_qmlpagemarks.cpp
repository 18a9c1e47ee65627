/*
 * Drives a document tab of the reader with mouse and key events, then checks both what the QML
 * items show and what the document holds. Most tests open a PDF with showDocument(), place an
 * annotation with make(), look up an item or handle by its object name and act on it in window
 * coordinates. Results are read from the items' properties and from the annotation's own data,
 * such as rectInPDF() and isSelect(). The tests use the base class's window, reader, tab and
 * document, so showDocument() has to succeed before any of them is touched. Selecting an
 * annotation opens panels that shift and rescale the page, so a point to click is computed only
 * after settle().
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "editfixtures.h"
#include "edittab.h"
#include "edittabtest.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "pagesettle.h"
#include "pdfimageitem.h"
#include "quickitems.h"

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

// The marks and handles of edit objects on the page, the tools' cursors and
// the form tools' placing outline, and how the reader's panels open and close
// around them, driven with the mouse on a document tab.
class TestQmlPageMarks : public EditTabTest
{
    Q_OBJECT

private slots:
    void noteMarkShowsOnAnnotationsWithContents();
    void pageItemFindsTheNoteMark();
    void eightHandlesMoveTheirEdges_data();
    void eightHandlesMoveTheirEdges();
    void handlesStopAtTheSmallestSize();
    void inkResizesKeepingItsProportions();
    void lineEndsHaveLargeHandles();
    void contextMenuDeletesEveryAnnotation_data();
    void contextMenuDeletesEveryAnnotation();
    void contextMenuAsksForTheEditPassword();
    void formToolsShowTheFieldOutline_data();
    void formToolsShowTheFieldOutline();
    void toolsShowTheirOwnCursor_data();
    void toolsShowTheirOwnCursor();
    void lineStyleRepaintsThePreview();
    void shapeButtonSaysShape();
    void selectingAnAnnotationOpensTheList();
    void selectingInFormDesignLeavesTheList();
    void textToolOpensTheTextOptions();
    void closingTheAnnotationBarReleasesItsButton();
    void hideStripHidesAndBringsBackTheList();
    void rightBarButtonShowsItsSelectedIcon();
    void searchTakesTheTextAsTyped();
    void annotListMoreViewReportsWholeWidths();

private:
    KyDocument *showDocument(QString path = QString());
    QQuickItem *child(const char *name) const;
    QPoint at(qreal x, qreal y, int page = 0) const { return m_tab->at(x, y, page); }
    QPoint centre(QQuickItem *item) const;
    QSizeF viewSize() const;
    void drag(const QPoint &from, const QPoint &to, int steps = 6) { m_tab->drag(from, to, Qt::NoModifier, steps); }
    KySignData *last(int page = 0) const;
    // The one visible item with the object name on page 1, null until there is one.
    QQuickItem *only(const QString &name) const;
    // Makes an annotation of the kind on page 1, selected, and waits for its item.
    KySignData *make(KySignType::Type kind);
    QString itemNameOf(KySignType::Type kind) const;
    void clickMenuEntry(const char *name);
    // Clicks the right bar's "注释" and waits for the list; the button, or null.
    QQuickItem *openAnnotationList();
    // Waits until the page stops moving: a selection opens the annotation bar
    // and list, which move and rescale the page.
    void settle() const;
};

// Returns null when the PDF cannot be made or the tab does not open, so the tests wrap the call in
// QVERIFY. An empty path stands for two.pdf in the test's directory.
KyDocument *TestQmlPageMarks::showDocument(QString path)
{
    if (path.isEmpty())
        path = m_dir.filePath(QStringLiteral("two.pdf"));
    // An existing file is opened as it is. This keeps a prepared document, like the one with an
    // edit password, from being replaced by a plain two-page one.
    if (!QFile::exists(path) && !QuilloTest::makePdf(path, 2))
        return nullptr;
    if (!showTab(path, QSizeF(1300, 850)))
        return nullptr;
    // Set only after showTab() has succeeded, because m_doc belongs to the tab shown. Annotations
    // made later then start from known colours.
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    return m_doc;
}

// Searches from the window's root by object name and gives null when nothing matches. Parts that
// are created late, such as menu entries, need a null check or a QTRY_VERIFY before use.
QQuickItem *TestQmlPageMarks::child(const char *name) const
{
    // Menus and pop-ups live in the window's overlay, outside the reader.
    return QuickItems::find(m_window->contentItem(), QString::fromLatin1(name));
}

// The item's middle in window coordinates, as the QTest mouse functions take them. Halves are
// rounded: a 7 by 7 handle at (100, 100) has its middle at 103.5 and yields (104, 104). The point
// is a snapshot, so take it again after anything has moved the item.
QPoint TestQmlPageMarks::centre(QQuickItem *item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The size of page 1's item on screen, which the document's add functions take along with points
// in the same pixels.
QSizeF TestQmlPageMarks::viewSize() const
{
    PdfImageItem *page = m_tab->pageItem(0);
    return QSizeF(page->width(), page->height());
}

// The last object in the page's list, which make() takes to be the one just added. Null for a page
// without objects.
KySignData *TestQmlPageMarks::last(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.isEmpty() ? nullptr : qobject_cast<KySignData *>(objects.last());
}

// Null for no item and also for two or more, so a test that verifies the result catches a
// duplicate as well. A highlight over several lines has one item per line and needs objectItems()
// instead.
QQuickItem *TestQmlPageMarks::only(const QString &name) const
{
    const QList<QQuickItem *> items = m_tab->objectItems(name);
    return items.size() == 1 ? items.first() : nullptr;
}

// Rectangle and ellipse share one item type, as do line and arrow, so the name alone does not tell
// which kind is on the page. Kinds not listed give an empty name.
QString TestQmlPageMarks::itemNameOf(KySignType::Type kind) const
{
    switch (kind) {
    case KySignType::AnnotData:
        return QStringLiteral("KyAnnotView");
    case KySignType::AnnotRectData:
    case KySignType::AnnotCircleData:
        return QStringLiteral("KyAnnotRectView");
    case KySignType::AnnotLineData:
    case KySignType::AnnotArrowLineData:
        return QStringLiteral("KyAnnotLineView");
    case KySignType::AnnotDrawData:
        return QStringLiteral("KyAnnotDrawView");
    case KySignType::AnnotHighlightData:
        return QStringLiteral("KyHighlightView");
    default:
        return QString();
    }
}

// Most kinds are added straight through the document, ink is drawn with the mouse, and a highlight
// is put together by hand. The result is null if the newest object is not of the kind asked for or
// no item for it appears in time. The annotation is left selected, with the annotation bar and
// list possibly open; tests that need it unselected clear the selection themselves.
KySignData *TestQmlPageMarks::make(KySignType::Type kind)
{
    // Points in the page image's pixels, as the tools hand them over.
    const qreal s = m_doc->renderScale();
    const QSizeF view = viewSize();
    // The corners are chosen in points and scaled to pixels: at a render scale of 1.5, 150 points
    // become pixel 225. The box is 150 by 100 points whatever the zoom.
    const QPointF a(150 * s, 150 * s);
    const QPointF b(300 * s, 250 * s);
    switch (kind) {
    case KySignType::AnnotData:
        m_doc->addAnnotData(0, view, a);
        break;
    case KySignType::AnnotRectData:
        m_doc->addAnnotRectData(0, view, a, b, false);
        break;
    case KySignType::AnnotCircleData:
        m_doc->addAnnotCircleData(0, view, a, b, false);
        break;
    case KySignType::AnnotLineData:
        // The last argument separates a plain line, 0 here, from an arrow, 1 in the next case. The
        // signType() check further down confirms which one came out.
        m_doc->addAnnotLineData(0, view, a, b, false, 0);
        break;
    case KySignType::AnnotArrowLineData:
        m_doc->addAnnotLineData(0, view, a, b, false, 1);
        break;
    case KySignType::AnnotDrawData:
        // Ink comes only from strokes, so the tool is switched on for two drags and off again
        // before the selection below. The diagonals cross at (225, 200), the middle of their box,
        // so a click on the item's centre lands on ink. Both strokes are expected in a single
        // annotation.
        m_doc->setReaderType(KySignType::AnnotDraw);
        drag(at(150, 150), at(300, 250));
        drag(at(150, 250), at(300, 150));
        m_doc->setReaderType(KySignType::Normal);
        break;
    case KySignType::AnnotHighlightData: {
        // Two text lines of 200 by 14 points, 6 points apart, given without the render scale. The
        // view makes one item for each rectangle. Kind, page and page size are filled in before
        // the document receives the object.
        KySignData *highlight = m_doc->createSignData();
        highlight->setSignType(KySignType::AnnotHighlightData);
        highlight->setPageNumber(0);
        highlight->setPageSize(m_doc->getPageSize(0));
        highlight->setHighlightRects({QRectF(150, 150, 200, 14), QRectF(150, 170, 200, 14)});
        m_doc->insertSignData(0, highlight);
        break;
    }
    default:
        return nullptr;
    }
    // If nothing was added, last() gives null or an older object; comparing the kind keeps a wrong
    // one from being passed on as the new annotation.
    KySignData *data = last();
    if (!data || data->signType() != kind)
        return nullptr;
    // Selecting comes before the wait for the item, and settle() between them, so the caller gets
    // an item on a page that has stopped moving.
    m_doc->selectSignData(data);
    settle();
    const QString name = itemNameOf(kind);
    // Polls for about two seconds, 100 rounds of 20 ms. The QTRY macros cannot be used here, as
    // they leave the function with a plain return and this one returns a pointer.
    for (int i = 0; i < 100 && m_tab->objectItems(name).isEmpty(); ++i)
        QTest::qWait(20);
    return m_tab->objectItems(name).isEmpty() ? nullptr : data;
}

void TestQmlPageMarks::settle() const
{
    PageSettle::wait(m_tab->pageItem(0));
}

// Expects the button to exist and the list to be closed beforehand, since the click is a
// toggle-like step on the real button. Null means the list did not show within about two seconds.
QQuickItem *TestQmlPageMarks::openAnnotationList()
{
    QQuickItem *button = child("annotBtn");
    QTest::qWait(50);
    // The centre is read after the short wait, so layout still pending when the helper was called
    // is already in it.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(button));
    for (int i = 0; i < 100 && !(button->property("isSelect").toBool() && child("annotListPanel")->isVisible()); ++i)
        QTest::qWait(20);
    return child("annotListPanel")->isVisible() ? button : nullptr;
}

// A failed check here leaves only this helper, not the test that called it. The callers therefore
// check the effect of the click themselves.
void TestQmlPageMarks::clickMenuEntry(const char *name)
{
    QQuickItem *entry = nullptr;
    // An entry can be visible before the menu is laid out. With a width of 0 its centre would be
    // its left edge, and the click could miss it.
    QTRY_VERIFY((entry = child(name)) && entry->isVisible() && entry->width() > 0);
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(entry));
}

// Goes through the box and line kinds, then a highlight, then a note, because each group follows a
// different rule for the mark.
void TestQmlPageMarks::noteMarkShowsOnAnnotationsWithContents()
{
    QVERIFY(showDocument());
    const auto markOf = [](QQuickItem *item) { return QuickItems::find(item, QStringLiteral("noteMark")); };
    for (KySignType::Type kind : {KySignType::AnnotRectData, KySignType::AnnotCircleData, KySignType::AnnotLineData,
                                  KySignType::AnnotArrowLineData}) {
        KySignData *data = make(kind);
        QVERIFY(data);
        // Without contents the mark exists but is hidden; setting contents on the data must show
        // it in the same item, without selecting or reopening anything.
        QQuickItem *item = m_tab->objectItems(itemNameOf(kind)).constLast();
        QVERIFY(!markOf(item)->isVisible());
        data->setContent(QStringLiteral("看这里"));
        QTRY_VERIFY(markOf(item)->isVisible());
        // In the item's corner, 15 by 15.
        QCOMPARE(markOf(item)->position(), QPointF(0, 0));
        QCOMPARE(markOf(item)->size(), QSizeF(15, 15));
        // Removed before the next round, as the following kind may use the same item name and
        // last() should find only the new object.
        m_doc->deleteSignData(data);
    }
    // A highlight marks its first line only.
    KySignData *highlight = make(KySignType::AnnotHighlightData);
    QVERIFY(highlight);
    highlight->setContent(QStringLiteral("note"));
    QList<QQuickItem *> lines;
    // One item per highlighted rectangle, so make()'s two rectangles give two items. Waiting for
    // both makes sure the second line is examined too.
    QTRY_COMPARE((lines = m_tab->objectItems(QStringLiteral("KyHighlightView"))).size(), 2);
    // Counting as well as checking the line number catches both a mark on the wrong line and no
    // mark at all.
    int marked = 0;
    for (QQuickItem *line : lines) {
        if (markOf(line)->isVisible()) {
            ++marked;
            QCOMPARE(line->property("highlightLine").toInt(), 0);
        }
    }
    QCOMPARE(marked, 1);
    // A note is its own mark: it gets no second one.
    KySignData *note = make(KySignType::AnnotData);
    QVERIFY(note);
    note->setContent(QStringLiteral("note"));
    // There is no change to wait for when a mark must stay away, so the test allows a short time
    // in which a wrong one could appear.
    QTest::qWait(50);
    QVERIFY(!markOf(only(QStringLiteral("KyAnnotView")))->isVisible());
}

// Needs no document: the icon is read straight from the resources, so a missing or unreadable file
// fails here with the reader's own message.
void TestQmlPageMarks::pageItemFindsTheNoteMark()
{
    // The icon the page item paints over a highlight with contents is ours and loads.
    QImageReader reader(QStringLiteral(":/qml/icons/annot_yellow_content.svg"));
    // Set before read(), so the vector drawing is rendered at 30 by 30 rather than scaled
    // afterwards.
    reader.setScaledSize(QSize(30, 30));
    const QImage mark = reader.read();
    QVERIFY2(!mark.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(mark.size(), QSize(30, 30));
    // Yellow in the middle of the sheet.
    const QColor middle = mark.pixelColor(10, 6);
    // The limits describe yellow loosely: (255, 209, 0) passes, white fails on blue, and a
    // transparent or black pixel fails on red.
    QVERIFY(middle.red() > 200 && middle.green() > 150 && middle.blue() < 80);
}

// Handles are numbered row by row from the top left, with no number for the middle: 0 to 2 on top,
// 3 and 4 at the sides, 5 to 7 below. Every row is dragged by the same 30 points right and 20
// down, and a handle takes over only the part that belongs to its edges.
void TestQmlPageMarks::eightHandlesMoveTheirEdges_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QRectF>("expected"); // the change of (left, top, right, bottom) in points
    QTest::newRow("top left") << 0 << QRectF(30, 20, 0, 0);
    QTest::newRow("top") << 1 << QRectF(0, 20, 0, 0);
    QTest::newRow("top right") << 2 << QRectF(0, 20, 30, 0);
    QTest::newRow("left") << 3 << QRectF(30, 0, 0, 0);
    QTest::newRow("right") << 4 << QRectF(0, 0, 30, 0);
    QTest::newRow("bottom left") << 5 << QRectF(30, 0, 0, 20);
    QTest::newRow("bottom") << 6 << QRectF(0, 0, 0, 20);
    QTest::newRow("bottom right") << 7 << QRectF(0, 0, 30, 20);
}

// Compares all four edges before and after one drag, so a handle that also shifts an edge it does
// not own fails too. For "left", the left edge goes from about 150 to 180 and the other
// differences stay near 0.
void TestQmlPageMarks::eightHandlesMoveTheirEdges()
{
    QFETCH(int, handle);
    QFETCH(QRectF, expected);
    QVERIFY(showDocument());
    KySignData *rect = make(KySignType::AnnotRectData);
    QVERIFY(rect);
    // A copy of the values, since the drag changes the annotation itself.
    const QRectF before = rect->rectInPDF();
    QQuickItem *item = only(QStringLiteral("KyAnnotRectView"));
    QVERIFY(item);
    // Eight 7 x 7 handles on the selected rectangle.
    for (int i = 0; i < 8; ++i) {
        QQuickItem *h = QuickItems::find(item, QStringLiteral("resizeHandle%1").arg(i));
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->size(), QSizeF(7, 7));
    }
    QQuickItem *h = QuickItems::find(item, QStringLiteral("resizeHandle%1").arg(handle));
    QTest::qWait(50);
    const qreal s = m_doc->renderScale();
    // Points are turned into screen pixels: at a render scale of 1.5, the drag is 45 pixels right
    // and 30 down.
    drag(centre(h), centre(h) + QPoint(qRound(30 * s), qRound(20 * s)));
    const QRectF after = rect->rectInPDF();
    // The rectangle is only a holder for four differences, so width() carries the change of the
    // right edge and height() that of the bottom edge, not a size.
    const QRectF change(after.left() - before.left(), after.top() - before.top(), after.right() - before.right(),
                        after.bottom() - before.bottom());
    // One point of slack covers the rounding of the handle's centre and of the drag to whole
    // pixels.
    const auto close = [](qreal a, qreal b) { return qAbs(a - b) <= 1.0; };
    QVERIFY2(close(change.x(), expected.x()) && close(change.y(), expected.y())
                 && close(change.width(), expected.width()) && close(change.height(), expected.height()),
             qPrintable(QDebug::toString(change)));
}

// The three drags build on each other: the first pulls the ellipse to the page's corner, the
// second narrows that larger shape, and the third flattens it. Each step also checks that the
// opposite edge stayed where it was.
void TestQmlPageMarks::handlesStopAtTheSmallestSize()
{
    QVERIFY(showDocument());
    KySignData *ellipse = make(KySignType::AnnotCircleData);
    QVERIFY(ellipse);
    const QRectF before = ellipse->rectInPDF();
    const qreal s = m_doc->renderScale();
    // Looks the item and handle up afresh for every drag, because the previous one has moved them,
    // and waits until exactly one item is there.
    const auto handle = [this](int index) {
        QQuickItem *item = nullptr;
        for (int i = 0; i < 100 && !(item = only(QStringLiteral("KyAnnotRectView"))); ++i)
            QTest::qWait(20);
        QTest::qWait(50);
        return item ? QuickItems::find(item, QStringLiteral("resizeHandle%1").arg(index)) : nullptr;
    };
    // The top left corner dragged off the page stops at the page's corner.
    QQuickItem *corner = handle(0);
    QVERIFY(corner);
    // From about 150 points, going 400 up and left would end near -250 on both axes; the position
    // must stop at 0.
    drag(centre(corner), centre(corner) - QPoint(qRound(400 * s), qRound(400 * s)), 10);
    QVERIFY2(qAbs(ellipse->rectInPDF().left()) <= 0.5 && qAbs(ellipse->rectInPDF().top()) <= 0.5,
             qPrintable(QDebug::toString(ellipse->rectInPDF())));
    QVERIFY(qAbs(ellipse->rectInPDF().right() - before.right()) <= 0.5);
    // The right edge dragged far past the left one stops 15 pixels from it.
    QQuickItem *right = handle(4);
    QVERIFY(right);
    // The right edge stands near 300 points and the left one at 0, so 500 points to the left would
    // turn the shape inside out. The limit is in screen pixels: 15 pixels are 10 points at a
    // render scale of 1.5.
    drag(centre(right), centre(right) - QPoint(qRound(500 * s), 0), 10);
    QVERIFY2(qAbs(ellipse->rectInPDF().width() * s - 15) <= 1.0, qPrintable(QDebug::toString(ellipse->rectInPDF())));
    QVERIFY(qAbs(ellipse->rectInPDF().left()) <= 0.5);
    // The top edge dragged below the bottom stops 5 pixels above it.
    QQuickItem *top = handle(1);
    QVERIFY(top);
    // The top is now at 0 and the bottom near 250 points, so 400 points down goes well past it.
    // The smallest height is 5 pixels, less than the smallest width.
    drag(centre(top), centre(top) + QPoint(0, qRound(400 * s)), 10);
    QVERIFY(qAbs(ellipse->rectInPDF().height() * s - 5) <= 1.0);
    QVERIFY(qAbs(ellipse->rectInPDF().bottom() - before.bottom()) <= 0.5);
}

// First grows the drawing from its lower right corner, then shrinks it from the upper left one.
// Numbering differs from the rectangle's handles: here the corners are 0 to 3, with 3 at the lower
// right.
void TestQmlPageMarks::inkResizesKeepingItsProportions()
{
    QVERIFY(showDocument());
    KySignData *ink = make(KySignType::AnnotDrawData);
    QVERIFY(ink);
    const QRectF before = ink->rectInPDF();
    // The strokes' box is about 150 by 100 points, so the ratio is near 1.5. Both resized boxes
    // are measured against this first value, which keeps drift from adding up unnoticed.
    const qreal ratio = before.width() / before.height();
    QQuickItem *item = only(QStringLiteral("KyAnnotDrawView"));
    QVERIFY(item);
    // Four corner handles, no edge handles.
    for (int i = 0; i < 4; ++i)
        QVERIFY(QuickItems::find(item, QStringLiteral("resizeHandle%1").arg(i))->isVisible());
    // The edge handles must not exist at all; a hidden one would fail here.
    QVERIFY(!QuickItems::find(item, QStringLiteral("resizeHandle4")));
    // The lower right corner out by 60 pixels: wider and taller in proportion,
    // the upper left corner where it was.
    QQuickItem *corner = QuickItems::find(item, QStringLiteral("resizeHandle3"));
    QTest::qWait(50);
    // The pointer goes down only 5 pixels, while at a ratio of 1.5 a box 60 pixels wider needs
    // about 40 more in height. A corner that simply followed the pointer would break the ratio.
    drag(centre(corner), centre(corner) + QPoint(60, 5));
    const QRectF grown = ink->rectInPDF();
    QVERIFY2(grown.width() > before.width() + 10, qPrintable(QDebug::toString(grown)));
    QVERIFY(qAbs(grown.width() / grown.height() - ratio) < 0.02);
    QVERIFY(qAbs(grown.left() - before.left()) <= 0.5 && qAbs(grown.top() - before.top()) <= 0.5);
    // The upper left corner dragged past the lower right stops at 10 pixels the
    // shorter way, still in proportion, the lower right corner kept.
    item = nullptr;
    // Found again after the first resize, starting from null, so that the next drag uses the item
    // as it is now.
    QTRY_VERIFY((item = only(QStringLiteral("KyAnnotDrawView"))));
    corner = QuickItems::find(item, QStringLiteral("resizeHandle0"));
    QTest::qWait(50);
    // The whole width plus 40 pixels takes the pointer past the opposite edge, where an unlimited
    // resize would flip the box.
    drag(centre(corner), centre(corner) + QPoint(int(item->width()) + 40, 0), 10);
    const QRectF small = ink->rectInPDF();
    const qreal s = m_doc->renderScale();
    // The limit holds for the shorter side: at a ratio near 1.5, the height stops at 10 pixels and
    // the width is left at about 15.
    QVERIFY2(qMin(small.width(), small.height()) * s >= 9.5 && qMin(small.width(), small.height()) * s <= 10.5,
             qPrintable(QDebug::toString(small)));
    // More slack than before, because on a side of 10 pixels a small rounding already shifts the
    // ratio noticeably.
    QVERIFY(qAbs(small.width() / small.height() - ratio) < 0.05);
    // Compared with the grown box, not the first one, since the earlier drag moved the lower right
    // corner.
    QVERIFY(qAbs(small.right() - grown.right()) <= 0.5 && qAbs(small.bottom() - grown.bottom()) <= 0.5);
}

void TestQmlPageMarks::lineEndsHaveLargeHandles()
{
    QVERIFY(showDocument());
    QVERIFY(make(KySignType::AnnotLineData));
    QQuickItem *item = only(QStringLiteral("KyAnnotLineView"));
    QVERIFY(item);
    for (const char *name : {"lineStartHandle", "lineEndHandle"}) {
        QQuickItem *handle = QuickItems::find(item, QString::fromLatin1(name));
        QVERIFY(handle && handle->isVisible());
        QCOMPARE(handle->size(), QSizeF(13, 13));
    }
    // A line resizes from its ends only.
    const QQuickItem *corner = QuickItems::find(item, QStringLiteral("resizeHandle0"));
    // Passes both when the line's item has no corner handles and when it has them hidden.
    QVERIFY(!corner || !corner->isVisible());
}

// One row for each kind that make() can create. The kinds travel as int and are cast back in the
// test.
void TestQmlPageMarks::contextMenuDeletesEveryAnnotation_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("note") << int(KySignType::AnnotData);
    QTest::newRow("rectangle") << int(KySignType::AnnotRectData);
    QTest::newRow("ellipse") << int(KySignType::AnnotCircleData);
    QTest::newRow("line") << int(KySignType::AnnotLineData);
    QTest::newRow("arrow") << int(KySignType::AnnotArrowLineData);
    QTest::newRow("ink") << int(KySignType::AnnotDrawData);
    QTest::newRow("highlight") << int(KySignType::AnnotHighlightData);
}

void TestQmlPageMarks::contextMenuDeletesEveryAnnotation()
{
    QFETCH(int, kind);
    QVERIFY(showDocument());
    KySignData *data = make(KySignType::Type(kind));
    QVERIFY(data);
    // make() leaves the annotation selected. It is cleared first, so the selection seen below can
    // only come from the right click.
    m_doc->selectSignData(nullptr);
    settle();
    // For a highlight this is one of its two line items, so a click on a single line has to stand
    // for the whole annotation.
    QQuickItem *item = m_tab->objectItems(itemNameOf(KySignType::Type(kind))).first();
    // On a line, the middle of the segment; elsewhere the middle of the item.
    const QPoint point = centre(item);
    QTest::qWait(50);
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, point);
    // The right click selects the annotation and offers "删除".
    QTRY_VERIFY(data->isSelect());
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = child("annotDelete")) && entry->isVisible());
    QCOMPARE(entry->property("text").toString(), QStringLiteral("删除"));
    clickMenuEntry("annotDelete");
    // The object must leave the document and its items must leave the page; for the highlight that
    // means both lines.
    QTRY_VERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QTRY_VERIFY(m_tab->objectItems(itemNameOf(KySignType::Type(kind))).isEmpty());
}

// Uses one rectangle for both outcomes, first with the password refused, then with it accepted.
// The refusal must leave no trace, or the second half would not start from an unselected,
// undeleted annotation.
void TestQmlPageMarks::contextMenuAsksForTheEditPassword()
{
    QString plain, editOnly;
    QVERIFY(EditFixtures::makeDocuments(m_dir.path(), 1, &plain, &editOnly));
    QVERIFY(showDocument(editOnly));
    // The password refused: nothing selected, no menu, nothing deleted.
    int prompts = 0;
    // Installed before make(), so a prompt raised while the rectangle is created or selected
    // already has an answer.
    EditFixtures::answerEditPassword(QStringLiteral("wrong"), false, &prompts);
    KySignData *rect = make(KySignType::AnnotRectData);
    QVERIFY(rect);
    m_doc->selectSignData(nullptr);
    settle();
    QQuickItem *item = only(QStringLiteral("KyAnnotRectView"));
    QVERIFY(item);
    const QPoint point = centre(item);
    // Cleared just before the click, so earlier prompts are not counted as the one the right click
    // has to raise.
    prompts = 0;
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, point);
    QTRY_VERIFY(prompts >= 1);
    QTest::qWait(100);
    QVERIFY(!rect->isSelect());
    // The menu entry may not have been created yet, which is as good as hidden here.
    QVERIFY(!child("annotDelete") || !child("annotDelete")->isVisible());
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    // Given: the menu deletes it.
    EditFixtures::answerEditPassword(QStringLiteral("E"), true, &prompts);
    // The point is still right: the refused click selected nothing, so no panel opened to move the
    // page.
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, point);
    QTRY_VERIFY(rect->isSelect());
    clickMenuEntry("annotDelete");
    QTRY_VERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

// Sizes are compared with the outline item directly, without the render scale. Single-line fields
// are 210 by 29, the two buttons 29 square, and list box and image 210 by 64.
void TestQmlPageMarks::formToolsShowTheFieldOutline_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("text") << int(KySignType::FormAddText) << QSizeF(210, 29);
    QTest::newRow("date") << int(KySignType::FormAddDate) << QSizeF(210, 29);
    QTest::newRow("signature") << int(KySignType::FormAddSign) << QSizeF(210, 29);
    QTest::newRow("combo box") << int(KySignType::FormAddDownList) << QSizeF(210, 29);
    QTest::newRow("radio") << int(KySignType::FormAddRadio) << QSizeF(29, 29);
    QTest::newRow("check box") << int(KySignType::FormAddCheckBox) << QSizeF(29, 29);
    QTest::newRow("list box") << int(KySignType::FormAddList) << QSizeF(210, 64);
    QTest::newRow("image") << int(KySignType::FormAddImage) << QSizeF(210, 64);
}

// The outline and the tool image are both parts of the cursor item; a form tool shows the first
// and hides the second.
void TestQmlPageMarks::formToolsShowTheFieldOutline()
{
    QFETCH(int, tool);
    QFETCH(QSizeF, size);
    QVERIFY(showDocument());
    m_doc->setReaderType(KySignType::ReaderState(tool));
    const QPoint p = at(200, 300);
    // Two moves, so that the last one is a real change of position even if the pointer already
    // stood at the target.
    QTest::mouseMove(m_window, p - QPoint(5, 5));
    QTest::mouseMove(m_window, p);
    QQuickItem *cursor = nullptr;
    QTRY_VERIFY((cursor = child("toolCursor")) && cursor->isVisible());
    QQuickItem *outline = QuickItems::find(cursor, QStringLiteral("formPlacePreview"));
    QVERIFY(outline && outline->isVisible());
    QVERIFY(!QuickItems::find(cursor, QStringLiteral("toolCursorImage"))->isVisible());
    QCOMPARE(outline->size(), size);
    // Its top left at the pointer.
    QTRY_COMPARE(outline->mapToScene(QPointF(0, 0)).toPoint(), p);
    QCOMPARE(outline->property("color").value<QColor>(), QColor(QStringLiteral("#D0DFEB")));
    // The border is a grouped property, an object of its own, so its colour and width are read
    // through it rather than from the outline.
    QObject *border = outline->property("border").value<QObject *>();
    QCOMPARE(border->property("color").value<QColor>(), QColor(QStringLiteral("#93ABBE")));
    QCOMPARE(border->property("width").toInt(), 2);
    // Gone when the pointer leaves the pages.
    QTest::mouseMove(m_window, QPoint(m_window->width() - 5, m_window->height() - 5));
    // The whole cursor item hides, and the outline inside it goes with it.
    QTRY_VERIFY(!child("toolCursor")->isVisible());
}

void TestQmlPageMarks::toolsShowTheirOwnCursor_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("image"); // empty: the system's arrow, no image
    QTest::newRow("rectangle") << int(KySignType::AnnotRect) << "cursor_shape.svg";
    QTest::newRow("ellipse") << int(KySignType::AnnotCircle) << "cursor_shape.svg";
    QTest::newRow("line") << int(KySignType::AnnotLine) << "cursor_shape.svg";
    QTest::newRow("arrow") << int(KySignType::AnnotArrowLine) << "cursor_shape.svg";
    QTest::newRow("crop") << int(KySignType::EditCrop) << "cursor_shape.svg";
    QTest::newRow("note") << int(KySignType::Annoting) << "reader_annot_annot.svg";
    QTest::newRow("ink") << int(KySignType::AnnotDraw) << "reader_annot_draw.svg";
    QTest::newRow("eraser") << int(KySignType::AnnotErase) << "reader_annot_eraser.svg";
    QTest::newRow("text box") << int(KySignType::EditText) << "cursor_text.svg";
    QTest::newRow("free text") << int(KySignType::AnnotFreeText) << "cursor_text.svg";
    QTest::newRow("highlighter") << int(KySignType::AnnotHighLight) << "cursor_lighter.svg";
    QTest::newRow("reading") << int(KySignType::Normal) << "";
    QTest::newRow("picture") << int(KySignType::EditImage) << "";
    QTest::newRow("form design") << int(KySignType::FormEdit) << "";
}

void TestQmlPageMarks::toolsShowTheirOwnCursor()
{
    QFETCH(int, tool);
    QFETCH(QString, image);
    QVERIFY(showDocument());
    // From another tool, so that the change is seen.
    m_doc->setReaderType(tool == KySignType::AnnotRect ? KySignType::AnnotDraw : KySignType::AnnotRect);
    m_doc->setReaderType(KySignType::ReaderState(tool));
    const QPoint p = at(250, 300);
    QTest::mouseMove(m_window, p - QPoint(5, 5));
    QTest::mouseMove(m_window, p);
    QQuickItem *cursor = child("toolCursor");
    QVERIFY(cursor);
    // For tools without an image, the cursor item exists but stays hidden. After a short wait that
    // is all there is to check.
    if (image.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(!cursor->isVisible());
        return;
    }
    // The slash before the name makes the whole file name match, so a longer name with the same
    // ending does not pass.
    QVERIFY(child("pageView")->property("customCursor").toString().endsWith(QLatin1Char('/') + image));
    QTRY_VERIFY(cursor->isVisible());
    QQuickItem *picture = QuickItems::find(cursor, QStringLiteral("toolCursorImage"));
    QVERIFY(picture->isVisible());
    QVERIFY(picture->property("source").toUrl().toString().endsWith(QLatin1Char('/') + image));
    QCOMPARE(picture->property("status").toInt(), 1); // Image.Ready: our own drawing exists
    // 24 by 24, centred on the pointer.
    QCOMPARE(cursor->size(), QSizeF(24, 24));
    // (12, 12) is the middle of the 24 by 24 item. The check waits, as the item follows the
    // pointer.
    QTRY_COMPARE(cursor->mapToScene(QPointF(12, 12)).toPoint(), p);
}

void TestQmlPageMarks::lineStyleRepaintsThePreview()
{
    QVERIFY(showDocument());
    m_doc->setReaderType(KySignType::AnnotLine);
    QQuickItem *preview = nullptr;
    QTRY_VERIFY((preview = child("toolPreview")));
    // Connected by signature string, since the item is only known here as a QQuickItem, which has
    // no such signal.
    QSignalSpy painted(preview, SIGNAL(paint(QRect)));
    QTest::qWait(100);
    // Paints from the preview's first appearance are let through and dropped, so what is counted
    // next comes after the change of style.
    painted.clear();
    // Flips between 0 and 1 rather than setting a fixed value, so that the style really changes
    // whatever it was.
    m_doc->setStraightLineType(m_doc->straightLineType() == 0 ? 1 : 0);
    QTRY_VERIFY(painted.count() > 0);
}

void TestQmlPageMarks::shapeButtonSaysShape()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    QQuickItem *button = nullptr;
    QTRY_VERIFY((button = child("shapeTool")) && button->isVisible());
    // The caption and the tooltip are meant to differ, so both texts are checked.
    QCOMPARE(button->property("text").toString(), QStringLiteral("图形"));
    QCOMPARE(button->property("tip").toString(), QStringLiteral("形状"));
}

void TestQmlPageMarks::selectingAnAnnotationOpensTheList()
{
    QVERIFY(showDocument());
    QQuickItem *bar = child("rightBar");
    QVERIFY(bar);
    // 48 is the bar with its buttons alone; the list and its strip add to it when open.
    QCOMPARE(bar->width(), 48.0);
    KySignData *rect = make(KySignType::AnnotRectData);
    QVERIFY(rect);
    // From a closed list and bar.
    m_doc->selectSignData(nullptr);
    // make() selected the rectangle and may have opened everything the test wants to see opening.
    // Bar and list are closed, and the width back at 48, before the click.
    QMetaObject::invokeMethod(child("annotBarView"), "close");
    QTRY_VERIFY(!child("annotListPanel")->isVisible());
    QTRY_COMPARE(bar->width(), 48.0);
    // Closing the panels moves the page again, so the item's centre is taken only after this.
    settle();
    QQuickItem *item = only(QStringLiteral("KyAnnotRectView"));
    QVERIFY(item);
    const QPoint point = centre(item);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTRY_VERIFY(rect->isSelect());
    // As if "注释" were clicked: its button, the list with its strip, and the annotation bar.
    QTRY_VERIFY(child("annotBtn")->property("isSelect").toBool());
    QTRY_VERIFY(child("annotListPanel")->isVisible());
    QCOMPARE(child("annotListPanel")->width(), 310.0);
    QVERIFY(child("rightHideStrip")->isVisible());
    QCOMPARE(child("rightHideStrip")->width(), 20.0);
    // Strip, list and buttons together: 20 + 310 + 48 = 378.
    QTRY_COMPARE(bar->width(), 20.0 + 310.0 + 48.0);
    QTRY_VERIFY(child("annotBar")->isVisible());
}

void TestQmlPageMarks::selectingInFormDesignLeavesTheList()
{
    QVERIFY(showDocument());
    KySignData *note = make(KySignType::AnnotData);
    QVERIFY(note);
    m_doc->selectSignData(nullptr);
    // Lets the effects of selecting and deselecting arrive first: either the button is released,
    // or it is selected with its list showing.
    QTRY_VERIFY(!child("annotBtn")->property("isSelect").toBool() || child("annotListPanel")->isVisible());
    // Start from a closed list.
    QMetaObject::invokeMethod(child("rightBar"), "deSelectAnnotBtn");
    QTRY_VERIFY(!child("annotListPanel")->isVisible());
    // The state is set before the selection, as it is what must keep the selection from opening
    // the list.
    m_doc->setReaderType(KySignType::FormEdit);
    m_doc->selectSignData(note);
    // Nothing should happen, so there is no signal to wait for; the pause gives a wrongly opened
    // list time to show.
    QTest::qWait(50);
    QVERIFY(!child("annotBtn")->property("isSelect").toBool());
    QVERIFY(!child("annotListPanel")->isVisible());
}

void TestQmlPageMarks::textToolOpensTheTextOptions()
{
    QVERIFY(showDocument());
    // Checked first, so the panel seen later was opened by the tool.
    QVERIFY(!child("textOptionPanel")->isVisible());
    m_doc->setReaderType(KySignType::EditText);
    QTRY_VERIFY(child("textOptionPanel")->isVisible());
    QCOMPARE(child("textOptionPanel")->width(), 240.0);
}

// Opens bar and list through the button, then closes them from the bar's own close button. The
// button, the list and the bar's width must all return to the closed state, or the next click on
// the button would start from a wrong one.
void TestQmlPageMarks::closingTheAnnotationBarReleasesItsButton()
{
    QVERIFY(showDocument());
    QQuickItem *button = openAnnotationList();
    QVERIFY(button);
    QQuickItem *close = nullptr;
    QTRY_VERIFY((close = child("closeTools")) && close->isVisible());
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(close));
    QTRY_VERIFY(!child("annotBar")->isVisible());
    QTRY_VERIFY(!button->property("isSelect").toBool());
    QVERIFY(!child("annotListPanel")->isVisible());
    QTRY_COMPARE(child("rightBar")->width(), 48.0);
}

void TestQmlPageMarks::hideStripHidesAndBringsBackTheList()
{
    QVERIFY(showDocument());
    QQuickItem *button = openAnnotationList();
    QVERIFY(button);
    QQuickItem *strip = child("rightHideStrip");
    // The full width, 20 + 310 + 48, is awaited so that the strip has reached its place before it
    // is clicked.
    QTRY_COMPARE(child("rightBar")->width(), 378.0);
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(strip));
    QTRY_VERIFY(!child("annotListPanel")->isVisible());
    // The button stays selected and the strip stays to bring the list back.
    QVERIFY(button->property("isSelect").toBool());
    // Only the list's 310 are gone: 20 for the strip and 48 for the buttons remain.
    QTRY_COMPARE(child("rightBar")->width(), 68.0);
    QTest::qWait(50);
    // The strip's centre is computed again, because hiding the list has changed the bar's width
    // and with it the strip's place.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(strip));
    QTRY_VERIFY(child("annotListPanel")->isVisible());
    QTRY_COMPARE(child("rightBar")->width(), 378.0);
}

// Follows the button from plain to hovered to selected. Colour and icon are checked apart, since
// hovering changes the colour before the icon changes.
void TestQmlPageMarks::rightBarButtonShowsItsSelectedIcon()
{
    QVERIFY(showDocument());
    QQuickItem *button = child("annotBtn");
    QQuickItem *icon = QuickItems::find(button, QStringLiteral("rightEditBtnIcon"));
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("/reader_annot.svg")));
    QCOMPARE(button->property("color").value<QColor>(), QColor(Qt::white));
    QTest::qWait(50);
    QTest::mouseMove(m_window, centre(button));
    // The brand colour under the pointer, the tooltip after half a second.
    QTRY_COMPARE(button->property("color").value<QColor>(), QColor(QStringLiteral("#1890FF")));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(button));
    QTRY_VERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("/reader_annot_select.svg")));
    // 1 is Image.Ready, so the selected icon was really loaded and not just named.
    QCOMPARE(icon->property("status").toInt(), 1);
    QCOMPARE(icon->size(), QSizeF(24, 24));
    // Selected, it keeps the brand colour with the pointer elsewhere.
    QTest::mouseMove(m_window, at(100, 100));
    // With the pointer now over the page, the short wait gives the colour time to fall back if
    // only hovering had caused it.
    QTest::qWait(50);
    QCOMPARE(button->property("color").value<QColor>(), QColor(QStringLiteral("#1890FF")));
}

void TestQmlPageMarks::searchTakesTheTextAsTyped()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(child("searchView"), "showSearch"));
    QQuickItem *field = child("searchField");
    // Keys go to the item with the focus, so typing before the field has it would be lost.
    QTRY_VERIFY(field->hasActiveFocus());
    // "Page " finds "Page 1" with its space, as typed.
    for (const char c : QByteArray("Page"))
        QTest::keyClick(m_window, c);
    QTest::keyClick(m_window, Qt::Key_Space);
    QTest::keyClick(m_window, Qt::Key_Return);
    // The trailing space has to survive: "Page" without it would mean the text was trimmed on its
    // way to the document.
    QCOMPARE(KyDocumentTestAccess::lastSearchText(*m_doc), QStringLiteral("Page "));
    // Spaces alone search nothing.
    QVERIFY(QMetaObject::invokeMethod(child("searchView"), "hideSearch"));
    // Hiding and showing again starts a second search; the empty text expected below also means
    // that the earlier "Page " is no longer the last one.
    QVERIFY(QMetaObject::invokeMethod(child("searchView"), "showSearch"));
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Space);
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(KyDocumentTestAccess::lastSearchText(*m_doc), QString());
}

// Builds the menu from its QML source without the list around it, so its default width, its signal
// and its reaction to a chosen annotation can be watched directly.
void TestQmlPageMarks::annotListMoreViewReportsWholeWidths()
{
    QVERIFY(showDocument());
    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/customComponents/KyAnnotListMoreView.qml")));
    // The unique_ptr owns the menu and, declared after the component, is destroyed before it. The
    // reader is passed as parent at creation.
    std::unique_ptr<QObject> menu(component.createWithInitialProperties({{"parent", QVariant::fromValue<QObject *>(m_reader)}}));
    QVERIFY2(menu, qPrintable(component.errorString()));
    QCOMPARE(menu->property("title").toString(), QStringLiteral("线条宽度"));
    QCOMPARE(menu->property("lineWidth").toInt(), 5);
    menu->setProperty("x", 100);
    menu->setProperty("y", 100);
    QVERIFY(QMetaObject::invokeMethod(menu.get(), "open"));
    QQuickItem *slider = nullptr;
    QTRY_VERIFY((slider = child("moreThicknessSlider")) && slider->isVisible() && slider->width() > 0);
    QCOMPARE(slider->property("from").toReal(), 0.0);
    QCOMPARE(slider->property("to").toReal(), 12.0);
    QCOMPARE(child("moreThicknessLabel")->property("text").toString(), QStringLiteral("5点"));
    // Started before the click and kept to the end, so it also shows whether choosing an
    // annotation later sends a report.
    QSignalSpy moved(menu.get(), SIGNAL(thicknessChanged(int)));
    // The pointer on the slider's right end: 12 points.
    QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
    // At the highest value the handle's centre lies half a handle inside the right padding. With a
    // width of 200, a padding of 6 and a handle of 20 that is x = 200 - 6 - 10 = 184.
    const QPoint end = slider->mapToScene(QPointF(slider->width() - slider->property("rightPadding").toReal()
                                                      - handle->width() / 2,
                                                  slider->height() / 2)).toPoint();
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, end);
    // Exactly one report for one click, with the whole number 12 as its argument.
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(moved.first().first().toInt(), 12);
    QCOMPARE(child("moreThicknessLabel")->property("text").toString(), QStringLiteral("12点"));
    // An annotation chosen shows its width without reporting it.
    KySignData *line = make(KySignType::AnnotLineData);
    QVERIFY(line);
    line->setThickness(3);
    // A QML function with untyped parameters takes QVariant through invokeMethod, so the
    // annotation is wrapped in one.
    QVERIFY(QMetaObject::invokeMethod(menu.get(), "signDataSelect", Q_ARG(QVariant, QVariant::fromValue<QObject *>(line))));
    QCOMPARE(menu->property("lineWidth").toInt(), 3);
    QCOMPARE(slider->property("value").toReal(), 3.0);
    // Still the one report from the click: the slider moved to 3 to show the line's width, and
    // that must not look like a choice by the user.
    QCOMPARE(moved.count(), 1);
}

// The moc file is included at the end because the class with Q_OBJECT is declared in this source
// file and not in a header.
QUILLO_TEST_MAIN(TestQmlPageMarks)
#include "tst_qmlpagemarks.moc"
