/*
 * Checks what KyDocument stores when a tool is used: the tests call the document's placing,
 * drawing, erasing and highlighting methods directly and read the resulting KySignData objects
 * back page by page. init() opens a new document on the plain fixture for every test, and a test
 * that needs another file replaces m_doc itself. Placing methods take positions in view pixels
 * together with the view size, while the expected boxes are in page points; PageView makes the two
 * agree. only() and makeInk() fetch the object under test, and slots ending in _data feed rows to
 * the slot they are named after.
 */
#include "quillotest.h"

#include "annotdump.h"
#include "documentaccess.h"
#include "editfixtures.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "kyuser.h"
#include "ky_context.h"
#include "logcapture.h"
#include "outsidetools.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

// The tools that turn gestures into edit objects, free-hand drawing and the
// eraser, and the highlight made from selected text.
class TestEditTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noteTextAndFreeText();
    void textBoxOnSmallPage();
    void shapes_data();
    void shapes();
    void lines_data();
    void lines();
    void arrowBoxHoldsBothHeads();
    void styleGoesToNewObjects();
    void picture_data();
    void picture();
    void unreadablePicture();
    void nonFiniteGesturesPlaceNothing_data();
    void nonFiniteGesturesPlaceNothing();

    void strokesBecomeOneInk();
    void pendingStrokesFollowANewObject();
    void emptyStrokesStayPending();
    void pendingStrokesAreAChange();
    void writersTakePendingStrokes_data();
    void writersTakePendingStrokes();
    void eraser_data();
    void eraser();
    void eraserRemovesLastStroke();
    void eraserMarksLoadedInk();

    void highlightLines();
    void highlightToggles();
    void highlightOfLoadedIsMarked();
    void highlightTolerance_data();
    void highlightTolerance();
    void highlightRefusedWithoutPermission();

private:
    KySignData *only(int page);
    KySignData *makeInk(int page, const QVariantList &strokes);

    // Declared before m_doc and so destroyed after it: the directory with the fixtures is removed
    // once no document can have a file in it open.
    QTemporaryDir m_dir;
    QString m_plain;
    // One page of 300 x 400 points, for placing something in a view that is not at the page's own
    // size.
    QString m_small;
    // openDocument() returns 2 for this file, where the other fixtures give 1.
    QString m_editOnly;
    // Renewed by init() and dropped by cleanup(), so no edit object outlives its test. Plain
    // KySignData pointers taken from it dangle once it is reset.
    std::unique_ptr<KyDocument> m_doc;
};

namespace {
// The pages of the plain fixture are 595 x 842 points; shown at their own size.
const QSize PageView(595, 842);

// One stroke is a flat list of points. Without points it is an empty stroke, which
// emptyStrokesStayPending() relies on.
QVariantList stroke(std::initializer_list<QPointF> points)
{
    QVariantList list;
    for (const QPointF &p : points)
        list.append(p);
    return list;
}

QVariantList strokes(std::initializer_list<QVariantList> list)
{
    QVariantList result;
    // Each stroke is wrapped in a QVariant first. Appending the list itself would join its points
    // to the result, and the borders between strokes would be lost.
    for (const QVariantList &s : list)
        result.append(QVariant(s));
    return result;
}

// The strokes of an ink object in page points, rounded to 1/1000.
QVariantList inPage(const KySignData *ink)
{
    // Ink points are kept as fractions of the ink's box, so the box is needed to bring them back:
    // in a box at x 88 that is 124 wide, 12/124 * 124 + 88 gives 100.
    const QRectF box = ink->rectInPDF();
    QVariantList result;
    for (const QVariant &s : ink->drawPaths()) {
        QVariantList points;
        for (const QVariant &p : s.toList()) {
            const QPointF point = p.toPointF();
            // Dividing by the box size and multiplying again can leave a tiny error; rounding lets
            // the result be compared with the points as written in the tests.
            points.append(QPointF(std::round((point.x() * box.width() + box.x()) * 1000) / 1000,
                                  std::round((point.y() * box.height() + box.y()) * 1000) / 1000));
        }
        result.append(QVariant(points));
    }
    return result;
}

// Plays the part of selected text. Every character is an 'x', so two selections differ by their
// boxes alone.
QList<QPair<QChar, QRectF>> chars(std::initializer_list<QRectF> boxes)
{
    QList<QPair<QChar, QRectF>> list;
    for (const QRectF &box : boxes)
        list.append({QLatin1Char('x'), box});
    return list;
}
} // namespace

void TestEditTools::initTestCase()
{
    // The context has to exist before init() passes it to the first document.
    initBaseContext();
    // The tests work on page indexes 0 to 3, so the fixture needs four pages.
    QVERIFY(EditFixtures::makeDocuments(m_dir.path(), 4, &m_plain, &m_editOnly));
    m_small = m_dir.filePath(QStringLiteral("small.pdf"));
    QVERIFY(QuilloTest::makePdf(m_small, 1, QStringLiteral("0 0 300 400")));
    LogCapture::install();
}

void TestEditTools::cleanupTestCase()
{
    LogCapture::uninstall();
}

void TestEditTools::init()
{
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    // Cleared after opening, so that a message logged while the file was loaded cannot satisfy a
    // test's search.
    LogCapture::clear();
}

void TestEditTools::cleanup()
{
    // The document goes while a responder set by the test is still in place; after that the
    // responder is cleared, so that its answer cannot reach the next test.
    m_doc.reset();
    KyModal::setResponder({});
}

// Null when the page holds no object or more than one, so fetching through it also checks the
// count. Objects marked as deleted are still listed and count too.
KySignData *TestEditTools::only(int page)
{
    const QObjectList items = m_doc->getSignDataWithPage(page);
    return items.size() == 1 ? qobject_cast<KySignData *>(items.first()) : nullptr;
}

// The page is set before the strokes because strokes belong to the current draw page, and moving
// to another page finishes those still pending. New objects go to the end of the list, hence the
// last one is returned; if the strokes gave no ink on a page that already had objects, that would
// be an older one.
KySignData *TestEditTools::makeInk(int page, const QVariantList &paths)
{
    m_doc->setCurrentDrawPage(page);
    m_doc->setDrawPaths(paths);
    m_doc->finishDrawPath();
    const QObjectList items = m_doc->getSignDataWithPage(page);
    return items.isEmpty() ? nullptr : qobject_cast<KySignData *>(items.last());
}

// A placed object becomes the selected one and puts the tool back to Normal. Placing the next one
// deselects the first, even though it lies on another page.
void TestEditTools::noteTextAndFreeText()
{
    m_doc->setFillColor(QStringLiteral("#ffcc00"));
    m_doc->setAlpha(0.8f);
    m_doc->setReaderType(KySignType::Annoting);
    QSignalSpy finished(m_doc.get(), &KyDocument::addAnnotFinished);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    QCOMPARE(m_doc->addAnnotData(0, PageView, QPointF(100, 100)), 1);
    KySignData *note = only(0);
    QVERIFY(note);
    QCOMPARE(note->signType(), KySignType::AnnotData);
    // At page scale the box starts 11.5 points up and left of the click: 100 - 11.5 = 88.5.
    QCOMPARE(note->rectInPDF(), QRectF(88.5, 88.5, 20, 20));
    QCOMPARE(note->fillColor(), QStringLiteral("#ffcc00"));
    QCOMPARE(note->alpha(), 0.8f);
    QVERIFY(note->isNew() && note->isSelect());
    QCOMPARE(note->pageSize(), QSizeF(595, 842));
    // A new object is told apart by a temporary number above 0, while annotNum() stays 0.
    QVERIFY(note->tmpAnnotNum() > 0);
    QCOMPARE(note->annotNum(), 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    QCOMPARE(m_doc->addFreeTextAnnot(1, PageView, QPointF(30, 40)), 1);
    KySignData *freeText = only(1);
    QCOMPARE(freeText->signType(), KySignType::AnnotFreeTextData);
    // Unlike the note, free text starts with its corner exactly at the click.
    QCOMPARE(freeText->rectInPDF(), QRectF(30, 40, 100, 50));
    QCOMPARE(freeText->fontName(), QStringLiteral("Helvetica"));
    QCOMPARE(freeText->fontSizeInPDF(), 14.0f);
    QCOMPARE(freeText->textColor(), QStringLiteral("#000000"));
    QVERIFY(!note->isSelect());
    QCOMPARE(finished.size(), 2);
}

void TestEditTools::textBoxOnSmallPage()
{
    // Takes the place of the document opened by init(). The new one is built before the old one is
    // destroyed, so both exist for a moment.
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_small), QString()), 1);
    m_doc->setTextBold(true);
    m_doc->setTextAlign(2);
    m_doc->setReaderType(KySignType::EditText);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    QSignalSpy finished(m_doc.get(), &KyDocument::addAnnotFinished);
    // A 300 x 400 page shown at 600 x 800 has two view pixels to a point, so the click at (50, 60)
    // lands at (25, 30), and the box of 50 x 25 points covers 100 x 50 pixels.
    QCOMPARE(m_doc->addTextData(0, QSize(600, 800), QPointF(50, 60)), 1);
    KySignData *text = only(0);
    QCOMPARE(text->signType(), KySignType::TextData);
    QCOMPARE(text->rectInPDF(), QRectF(25, 30, 50, 25));
    QVERIFY(text->text().isEmpty());
    QVERIFY(text->bold());
    QCOMPARE(text->align(), 2);
    QCOMPARE(text->customFontPath(), m_doc->textFontPath());
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().value<KySignData *>(), text);
    // A text box is no annotation.
    QCOMPARE(finished.size(), 0);
}

void TestEditTools::shapes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QRectF>("expected");
    // With shift both shapes take the shorter side of the drag as their size but are anchored
    // differently: a square keeps the corner where the drag began, a circle the centre of the
    // drag's box.
    const int rect = KySignType::AnnotRectData;
    const int circle = KySignType::AnnotCircleData;
    QTest::newRow("rectangle") << rect << QPointF(100, 100) << QPointF(40, 70) << false << QRectF(40, 70, 60, 30);
    // The drag runs 60 left and 30 up, so the side is 30 and the square reaches from (100, 100)
    // back to (70, 70).
    QTest::newRow("square towards up-left") << rect << QPointF(100, 100) << QPointF(40, 70) << true
                                            << QRectF(70, 70, 30, 30);
    QTest::newRow("square towards down-right") << rect << QPointF(10, 10) << QPointF(50, 30) << true
                                               << QRectF(10, 10, 20, 20);
    QTest::newRow("ellipse") << circle << QPointF(100, 100) << QPointF(40, 70) << false << QRectF(40, 70, 60, 30);
    // A circle of diameter 30 centred on (70, 85).
    QTest::newRow("circle") << circle << QPointF(100, 100) << QPointF(40, 70) << true << QRectF(55, 70, 30, 30);
}

void TestEditTools::shapes()
{
    QFETCH(int, type);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(bool, shift);
    QFETCH(QRectF, expected);
    // Shapes take their fill from setShapeFillColor(); notes, lines, ink and highlights are
    // checked against setFillColor() in the other tests.
    m_doc->setShapeFillColor(QStringLiteral("#00ff00"));
    m_doc->setBorderColor(QStringLiteral("#0000ff"));
    m_doc->setAnnotShapeAlpha(0.4f);
    const int result = type == KySignType::AnnotRectData
        ? m_doc->addAnnotRectData(2, PageView, start, end, shift)
        : m_doc->addAnnotCircleData(2, PageView, start, end, shift);
    QCOMPARE(result, 1);
    KySignData *shape = only(2);
    QCOMPARE(int(shape->signType()), type);
    QCOMPARE(shape->rectInPDF(), expected);
    QCOMPARE(shape->fillColor(), QStringLiteral("#00ff00"));
    QCOMPARE(shape->borderColor(), QStringLiteral("#0000ff"));
    QCOMPARE(shape->alpha(), 0.4f);
    // Nothing sets a thickness here: 5 is what a new document starts with, and the eraser rows
    // build on it too.
    QCOMPARE(shape->thickness(), 5);
}

void TestEditTools::lines_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("thickness");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("startP");
    QTest::addColumn<QPointF>("endP");
    // The box is that of the two ends grown by the thickness on every side, and startP and endP
    // count from its corner. With shift, 100 across and 30 down becomes horizontal and ends at
    // (110, 10); grown by 5 the box spans 5 to 115 and 5 to 15, and the end lies at (110 - 5, 10 -
    // 5) = (105, 5).
    QTest::newRow("shift horizontal") << QPointF(10, 10) << QPointF(110, 40) << true << 5 << QRectF(5, 5, 110, 10)
                                      << QPointF(5, 5) << QPointF(105, 5);
    QTest::newRow("shift vertical") << QPointF(10, 10) << QPointF(40, 110) << true << 5 << QRectF(5, 5, 10, 110)
                                    << QPointF(5, 5) << QPointF(5, 105);
    // Neither direction is the longer one, so there is nothing to flatten and the end stays at
    // (40, 40).
    QTest::newRow("shift diagonal keeps its end") << QPointF(10, 10) << QPointF(40, 40) << true << 5
                                                  << QRectF(5, 5, 40, 40) << QPointF(5, 5) << QPointF(35, 35);
    // Thickness 0 grows the box by 1, just as thickness 1 does: 20 - 1 = 19. The direction of the
    // drag is kept, so the start is the lower right point, (50 - 19, 60 - 29) = (31, 31).
    QTest::newRow("free, thickness 0") << QPointF(50, 60) << QPointF(20, 30) << false << 0 << QRectF(19, 29, 32, 32)
                                       << QPointF(31, 31) << QPointF(1, 1);
    QTest::newRow("thickness 1") << QPointF(20, 30) << QPointF(50, 60) << false << 1 << QRectF(19, 29, 32, 32)
                                 << QPointF(1, 1) << QPointF(31, 31);
}

void TestEditTools::lines()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(bool, shift);
    QFETCH(int, thickness);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, startP);
    QFETCH(QPointF, endP);
    m_doc->setThickness(thickness);
    QCOMPARE(m_doc->addAnnotLineData(0, PageView, start, end, shift, 0), 1);
    KySignData *line = only(0);
    QCOMPARE(line->signType(), KySignType::AnnotLineData);
    QCOMPARE(line->rectInPDF(), rect);
    QCOMPARE(line->startP(), startP);
    QCOMPARE(line->endP(), endP);
    // The minimum of 1 goes into the box, not into the stored value: a thickness of 0 is read back
    // as 0.
    QCOMPARE(line->thickness(), thickness);
}

void TestEditTools::arrowBoxHoldsBothHeads()
{
    // A head reaches 4.5 times the line width to each side, so width 2 gives -9 to 9 across. Along
    // the line the box grows by the width alone, from -2 to 102.
    const QRectF box = m_doc->calculateArrowBoundingRect(QPointF(0, 0), QPointF(100, 0), 2);
    QCOMPARE(box, QRectF(-2, -9, 104, 18));
    // A width below 1 still makes heads of width 1, and the line box grows by the width itself.
    const QRectF thin = m_doc->calculateArrowBoundingRect(QPointF(0, 0), QPointF(0, 100), 0);
    // The angle is taken in single precision, as the views draw it.
    QVERIFY(qAbs(thin.left() + 4.5) < 1e-5);
    QVERIFY(qAbs(thin.right() - 4.5) < 1e-5);
    QVERIFY(qAbs(thin.top()) < 1e-5);
    QVERIFY(qAbs(thin.bottom() - 100) < 1e-5);

    m_doc->setThickness(2);
    // The last argument chooses the kind: 0 makes a plain line, 1 a line with arrow heads.
    QCOMPARE(m_doc->addAnnotLineData(1, PageView, QPointF(0, 0), QPointF(100, 0), false, 1), 1);
    KySignData *arrow = only(1);
    QCOMPARE(arrow->signType(), KySignType::AnnotArrowLineData);
    // The stored box is the calculated one grown by the thickness once more on every side: (-2,
    // -9, 104, 18) becomes (-4, -11, 108, 22). The ends count from its corner, which turns (0, 0)
    // into (4, 11).
    QCOMPARE(arrow->rectInPDF(), QRectF(-4, -11, 108, 22));
    QCOMPARE(arrow->startP(), QPointF(4, 11));
    QCOMPARE(arrow->endP(), QPointF(104, 11));
}

// The setters come before the placing call because an object takes over the document's style as it
// is made. A line shares its alpha setter with the shapes, but not its fill setter.
void TestEditTools::styleGoesToNewObjects()
{
    m_doc->setFillColor(QStringLiteral("#112233"));
    m_doc->setBorderColor(QStringLiteral("#445566"));
    m_doc->setAnnotShapeAlpha(0.6f);
    m_doc->setThickness(3);
    m_doc->addAnnotLineData(0, PageView, QPointF(10, 10), QPointF(80, 90), false, 0);
    KySignData *line = only(0);
    QCOMPARE(line->fillColor(), QStringLiteral("#112233"));
    QCOMPARE(line->borderColor(), QStringLiteral("#445566"));
    QCOMPARE(line->alpha(), 0.6f);
    QCOMPARE(line->thickness(), 3);
    QCOMPARE(line->author(), KyUser::instance()->getSystemUserName());
}

void TestEditTools::picture_data()
{
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<double>("viewPixelsWide");
    // A picture is placed a fifth of the view wide: 1000 / 5 = 200 pixels.
    QTest::newRow("1000 wide") << 1000 << 200.0;
    // Integer division: 1004 / 5 is 200 as well.
    QTest::newRow("1004 wide") << 1004 << 200.0;
}

void TestEditTools::picture()
{
    QFETCH(int, viewWidth);
    QFETCH(double, viewPixelsWide);
    const QString path = m_dir.filePath(QStringLiteral("pic.png"));
    // Twice as wide as high, so whScale() has to be 2 and the height in the view half the width.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path));
    const QSize view(viewWidth, 1000);
    m_doc->setReaderType(KySignType::EditImage);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    QCOMPARE(m_doc->addPicData(3, QUrl::fromLocalFile(path), QPointF(100, 50), view), 1);
    KySignData *picture = only(3);
    QCOMPARE(picture->signType(), KySignType::ImageData);
    QCOMPARE(picture->picUrl(), QUrl::fromLocalFile(path));
    QCOMPARE(picture->whScale(), 2.0f);
    QVERIFY(picture->isSelect());
    // The stored box is in points. It is turned back into view pixels, where the expected sizes
    // are round numbers, and 1e-9 allows for the error of converting there and back.
    const QRectF inView = picture->convertRect(picture->rectInPDF(), QSizeF(595, 842), view);
    QVERIFY(qAbs(inView.width() - viewPixelsWide) < 1e-9);
    QVERIFY(qAbs(inView.height() - viewPixelsWide / 2) < 1e-9);
    QVERIFY(qAbs(inView.x() - 100) < 1e-9);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    // The picture is placed quietly.
    QCOMPARE(selected.size(), 0);
}

void TestEditTools::unreadablePicture()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file exists and has the suffix of a picture, so it is decoding the content that fails
    // and not finding the path.
    file.write("not a picture");
    file.close();
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(path), QPointF(10, 10), PageView), -1);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QVERIFY(LogCapture::text().contains(QStringLiteral("无法加载图片:")));
}

void TestEditTools::nonFiniteGesturesPlaceNothing_data()
{
    QTest::addColumn<QString>("tool");
    // A name without a branch of its own in the test runs the crop tool, so a name added here
    // needs a branch there as well.
    for (const char *tool : {"note", "text", "freetext", "rect", "circle", "line", "arrow", "crop"})
        QTest::newRow(tool) << QString::fromLatin1(tool);
}

void TestEditTools::nonFiniteGesturesPlaceNothing()
{
    QFETCH(QString, tool);
    // A view of 0 x 0 turns the step from view to page into a division by zero, which makes the
    // positions infinite or not a number.
    const QSize zero(0, 0);
    const QPointF a(10, 10);
    const QPointF b(50, 60);
    // Starts as neither 1 for placed nor -1 for refused, so the comparison depends on the tool's
    // own answer.
    int result = 0;
    if (tool == QLatin1String("note"))
        result = m_doc->addAnnotData(0, zero, a);
    else if (tool == QLatin1String("text"))
        result = m_doc->addTextData(0, zero, a);
    else if (tool == QLatin1String("freetext"))
        result = m_doc->addFreeTextAnnot(0, zero, a);
    else if (tool == QLatin1String("rect"))
        result = m_doc->addAnnotRectData(0, zero, a, b, false);
    else if (tool == QLatin1String("circle"))
        result = m_doc->addAnnotCircleData(0, zero, a, b, true);
    else if (tool == QLatin1String("line"))
        result = m_doc->addAnnotLineData(0, zero, a, b, false, 0);
    else if (tool == QLatin1String("arrow"))
        result = m_doc->addAnnotLineData(0, zero, a, b, false, 1);
    else
        result = m_doc->addCropData(0, zero, a, b);
    QCOMPARE(result, -1);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

void TestEditTools::strokesBecomeOneInk()
{
    m_doc->setFillColor(QStringLiteral("#ff0000"));
    m_doc->setThickness(4);
    m_doc->setStraightLineType(1);
    m_doc->setReaderType(KySignType::AnnotDraw);
    m_doc->setCurrentDrawPage(2);
    // The second stroke is a single dot. It must stay a stroke of its own and still count for the
    // box, whose right edge is 200 + 12 = 212.
    m_doc->setDrawPaths(strokes({stroke({QPointF(100, 100), QPointF(150, 120)}), stroke({QPointF(200, 110)})}));
    m_doc->setCurrentPath(stroke({QPointF(200, 110)}));
    // A click on page 3 with the drawing tool finishes the drawing of page 2 first.
    m_doc->setCurrentDrawPage(3);
    KySignData *ink = only(2);
    QVERIFY(ink);
    QCOMPARE(ink->signType(), KySignType::AnnotDrawData);
    // The points' box grown by 4 / 2 + 10 on every side.
    QCOMPARE(ink->rectInPDF(), QRectF(88, 88, 124, 44));
    // The first point lies 12 in from the left and top edges of a box 124 wide and 44 high.
    QCOMPARE(ink->drawPaths().first().toList().first().toPointF(), QPointF(12.0 / 124, 12.0 / 44));
    QCOMPARE(inPage(ink), strokes({stroke({QPointF(100, 100), QPointF(150, 120)}), stroke({QPointF(200, 110)})}));
    // The test sets no alpha, so this is what ink gets by default.
    QCOMPARE(ink->alpha(), 0.5f);
    QCOMPARE(ink->lineType(), 1);
    QCOMPARE(ink->fillColor(), QStringLiteral("#ff0000"));
    // Ink is stored without being selected, unlike a shape or note that was just placed.
    QVERIFY(!ink->isSelect());
    QVERIFY(ink->tmpAnnotNum() > 0);
    // Both buffers have to be empty, or finishing again would store the same strokes a second
    // time.
    QVERIFY(m_doc->drawPaths().isEmpty());
    QVERIFY(m_doc->currentPath().isEmpty());
    // The page clicked on gets nothing: strokes go to the page they were drawn on.
    QVERIFY(m_doc->getSignDataWithPage(3).isEmpty());
}

void TestEditTools::pendingStrokesFollowANewObject()
{
    m_doc->setReaderType(KySignType::AnnotDraw);
    m_doc->setCurrentDrawPage(0);
    m_doc->setDrawPaths(strokes({stroke({QPointF(10, 10), QPointF(20, 20)})}));
    // Placing a shape is enough to finish pending strokes, with no change of tool or page. The
    // shape is stored first and the ink after it, which fixes the order checked below.
    QCOMPARE(m_doc->addAnnotRectData(0, PageView, QPointF(100, 100), QPointF(200, 200), false), 1);
    const QObjectList items = m_doc->getSignDataWithPage(0);
    QCOMPARE(items.size(), 2);
    auto *rect = qobject_cast<KySignData *>(items.at(0));
    auto *ink = qobject_cast<KySignData *>(items.at(1));
    QCOMPARE(rect->signType(), KySignType::AnnotRectData);
    QCOMPARE(ink->signType(), KySignType::AnnotDrawData);
    // Storing the ink deselected the new rectangle.
    QVERIFY(!rect->isSelect());
}

void TestEditTools::emptyStrokesStayPending()
{
    m_doc->setCurrentDrawPage(1);
    // One stroke without points is not the same as no strokes. It gives no box to build ink from,
    // so no object is made, and the paths are left as they are and not cleared.
    const QVariantList empty = strokes({stroke({})});
    m_doc->setDrawPaths(empty);
    m_doc->finishDrawPath();
    QVERIFY(m_doc->getSignDataWithPage(1).isEmpty());
    QCOMPARE(m_doc->drawPaths(), empty);
}

// Strokes have to count as a change before they are an object, but only if they would draw
// something.
void TestEditTools::pendingStrokesAreAChange()
{
    QVERIFY(!m_doc->haveSignData());
    QSignalSpy edits(m_doc.get(), &KyDocument::editsChanged);
    m_doc->setReaderType(KySignType::AnnotDraw);
    m_doc->setCurrentDrawPage(0);
    // A stroke of points that are no numbers draws nothing, and changes nothing.
    m_doc->setDrawPaths(strokes({stroke({QPointF(qQNaN(), 5)})}));
    QVERIFY(!m_doc->haveSignData());
    // A bad stroke does not hide a good one: the second stroke has finite points, and that is
    // enough for a change.
    m_doc->setDrawPaths(strokes({stroke({QPointF(qQNaN(), 5)}), stroke({QPointF(100, 100), QPointF(150, 120)})}));
    QVERIFY(m_doc->haveSignData());
    // Two signals for two setDrawPaths() calls, counted before the change of tool below could add
    // to them.
    QCOMPARE(edits.size(), 2);
    // Still a change once the tool made them into their ink object.
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(m_doc->drawPaths().isEmpty());
    QVERIFY(m_doc->haveSignData());
}

void TestEditTools::writersTakePendingStrokes_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("save") << QStringLiteral("save");
    QTest::newRow("save as") << QStringLiteral("save as");
    QTest::newRow("page rotation") << QStringLiteral("rotate");
    QTest::newRow("edit password") << QStringLiteral("password");
    QTest::newRow("compressed copy") << QStringLiteral("compress");
}

// Every path that writes the document first makes the strokes drawn with the
// tool still chosen into their ink annotation, as choosing another tool does.
void TestEditTools::writersTakePendingStrokes()
{
    QFETCH(QString, writer);
    // Each writer works on its own copy, because it may change the opened file and other tests
    // still need m_plain as it was made.
    const QString path = m_dir.filePath(QStringLiteral("strokes %1.pdf").arg(writer));
    // QFile::copy() does not overwrite an existing file, so one left under this name has to go
    // first.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_plain, path));
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(path), QString()), 1);
    m_doc->setReaderType(KySignType::AnnotDraw);
    m_doc->setCurrentDrawPage(1);
    m_doc->setDrawPaths(strokes({stroke({QPointF(100, 100), QPointF(150, 120)}), stroke({QPointF(200, 110)})}));

    // Save, rotation and password write back to the opened file; the other two writers set a
    // target of their own.
    QString written = path;
    if (writer == QLatin1String("save")) {
        QVERIFY(m_doc->saveDocument() >= 0);
    } else if (writer == QLatin1String("save as")) {
        written = m_dir.filePath(QStringLiteral("strokes saved as.pdf"));
        QFile::remove(written);
        QVERIFY(m_doc->saveDocumentAs(written) >= 0);
    } else if (writer == QLatin1String("rotate")) {
        // No save follows: the rotation itself writes the file, as reading it from outside shows.
        m_doc->updatePageRotate(0, 0, 0, 90);
        QCOMPARE(OutsideTools::pageRotation(path, 1), 90);
    } else if (writer == QLatin1String("password")) {
        QVERIFY(m_doc->resetPWD(QString(), QStringLiteral("owner")));
    } else {
        written = m_dir.filePath(QStringLiteral("strokes small.pdf"));
        QFile::remove(written);
        QVERIFY(m_doc->compressDoc(QUrl::fromLocalFile(written), 0.5f) >= 0);
    }
    QVERIFY(m_doc->drawPaths().isEmpty());
    // The strokes were finished without leaving the tool, so the user can go on drawing after a
    // save.
    QCOMPARE(m_doc->readerType(), KySignType::AnnotDraw);
    // One ink annotation, on the page drawn on.
    QCOMPARE(AnnotDump::pagesAndSubtypes(written), QStringList{QStringLiteral("1 /Ink")});
}

void TestEditTools::eraser_data()
{
    QTest::addColumn<QVariantList>("paths");
    QTest::addColumn<QPointF>("touch");
    QTest::addColumn<QVariantList>("left");
    const QVariantList six = strokes({stroke({QPointF(100, 100), QPointF(110, 100), QPointF(120, 100),
                                             QPointF(130, 100), QPointF(140, 100), QPointF(150, 100)})});
    const QVariantList two = strokes({stroke({QPointF(100, 100), QPointF(200, 100)}),
                                      stroke({QPointF(100, 300), QPointF(200, 300)})});
    // A touch reaches 5 points and takes away both ends of the segment it hits; what lies before
    // and after becomes separate strokes. (125, 103) is 3 from the segment 120 to 130, while the
    // segments beside it are about 5.8 away, so 120 and 130 go.
    QTest::newRow("third segment cut") << six << QPointF(125, 103)
                                       << strokes({stroke({QPointF(100, 100), QPointF(110, 100)}),
                                                   stroke({QPointF(140, 100), QPointF(150, 100)})});
    // The first segment within reach is the one cut.
    QTest::newRow("first touched segment") << six << QPointF(110, 102)
                                           << strokes({stroke({QPointF(120, 100), QPointF(130, 100),
                                                               QPointF(140, 100), QPointF(150, 100)})});
    // A stroke of two points has nothing left once its one segment is cut, so it disappears whole
    // and the other stroke stays.
    QTest::newRow("5.00 erases") << two << QPointF(150, 105) << strokes({stroke({QPointF(100, 300), QPointF(200, 300)})});
    QTest::newRow("5.01 misses") << two << QPointF(150, 105.01) << two;
    // Past the end of a segment the distance is taken to its end point: from (200, 100) to (204,
    // 103) is 4 across and 3 down, exactly 5 and still a hit.
    QTest::newRow("beyond the end") << two << QPointF(204, 103) << strokes({stroke({QPointF(100, 300), QPointF(200, 300)})});
    // A stroke of one point has no segment, so the distance to the point itself decides: 3 and 4
    // give 5, a hit. The next row is only 0.01 further away and misses.
    QTest::newRow("one point hit") << strokes({stroke({QPointF(50, 50)}), stroke({QPointF(300, 300)})})
                                   << QPointF(53, 54) << strokes({stroke({QPointF(300, 300)})});
    QTest::newRow("one point missed") << strokes({stroke({QPointF(50, 50)}), stroke({QPointF(300, 300)})})
                                      << QPointF(53, 54.01)
                                      << strokes({stroke({QPointF(50, 50)}), stroke({QPointF(300, 300)})});
}

void TestEditTools::eraser()
{
    QFETCH(QVariantList, paths);
    QFETCH(QPointF, touch);
    QFETCH(QVariantList, left);
    KySignData *ink = makeInk(1, paths);
    QVERIFY(ink);
    const QRectF before = ink->rectInPDF();
    // Watching starts once the ink is stored, so signals sent while making it are not counted.
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    m_doc->eraserLine(touch, 1);
    QCOMPARE(inPage(ink), left);
    // Rows that miss expect their own strokes back. The box must then stay where it was and no
    // change be reported, as nothing was edited.
    if (left == paths) {
        QCOMPARE(ink->rectInPDF(), before);
        QVERIFY(changed.isEmpty());
        return;
    }
    QCOMPARE(changed.size(), 1);
    // The box follows what is left: the margin is thickness / 2 + 10.
    double minX = 1e9;
    for (const QVariant &s : left) {
        for (const QVariant &p : s.toList())
            minX = qMin(minX, p.toPointF().x());
    }
    // With the default thickness the margin is 5 / 2 + 10 = 12.5. When the cut leaves 120 as the
    // leftmost point, the box starts at 107.5. The stored fractions have to be worked out again
    // for the new box, or inPage() would have given shifted points above.
    QCOMPARE(ink->rectInPDF().left(), minX - 12.5);
}

void TestEditTools::eraserRemovesLastStroke()
{
    KySignData *ink = makeInk(2, strokes({stroke({QPointF(100, 100), QPointF(200, 100)})}));
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<KySignData> watch(ink);
    // Another page and a miss leave it alone.
    m_doc->eraserLine(QPointF(150, 100), 1);
    m_doc->eraserLine(QPointF(150, 140), 2);
    QVERIFY(watch);
    QSignalSpy cancelled(m_doc.get(), &KyDocument::allSignDataCancled);
    // Nothing is left of the only stroke, so the new object is deleted outright and not kept as
    // empty ink.
    m_doc->eraserLine(QPointF(150, 100), 2);
    QVERIFY(!watch);
    QVERIFY(m_doc->getSignDataWithPage(2).isEmpty());
    QCOMPARE(cancelled.size(), 1);
}

void TestEditTools::eraserMarksLoadedInk()
{
    auto loaded = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotDrawData, 21);
    loaded->setPageNumber(0);
    loaded->setRectInPDF(QRectF(0, 0, 100, 100));
    // In a box of 100 x 100 these fractions put the stroke at y 10 from x 10 to 90, so the touch
    // at (50, 10) lies right on it.
    loaded->setDrawPaths(strokes({stroke({QPointF(0.1, 0.1), QPointF(0.9, 0.1)})}));
    loaded->setHasEdit(false);
    m_doc->eraserLine(QPointF(50, 10), 0);
    // Loaded ink is not destroyed like new ink: it stays in the page's list and carries a delete
    // mark.
    QVERIFY(loaded->hasDelete());
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    // Marked for deletion, it is no longer touched.
    const QVariantList paths = loaded->drawPaths();
    m_doc->eraserLine(QPointF(50, 10), 0);
    QCOMPARE(loaded->drawPaths(), paths);
    // The document owns its objects; let go before it goes.
    loaded.reset();

    // On a protected file a refused password keeps the strokes.
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    // Making new ink still goes through with this answer in place; it is the erasing that is
    // refused.
    EditFixtures::answerEditPassword(QString(), false);
    KySignData *ink = makeInk(0, strokes({stroke({QPointF(100, 100), QPointF(200, 100)})}));
    m_doc->eraserLine(QPointF(150, 100), 0);
    QCOMPARE(only(0), ink);
    QCOMPARE(inPage(ink), strokes({stroke({QPointF(100, 100), QPointF(200, 100)})}));
}

void TestEditTools::highlightLines()
{
    m_doc->setFillColor(QStringLiteral("#ffff00"));
    m_doc->setAnnotHighlightAlpha(0.5f);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    // Characters are joined to one rectangle per line. The first two differ by 1 in y and still
    // share a line, which spans 100 to 111 and so is 11 high. The box without a size leaves no
    // trace, and y 120 starts the second line, from 10 to 21 across.
    m_doc->toggleHighlightFromSelection(
        1, chars({QRectF(10, 100, 5, 10), QRectF(15, 101, 5, 10), QRectF(20, 105, 0, 0), QRectF(10, 120, 5, 10),
                  QRectF(15, 120, 6, 10)}));
    KySignData *highlight = only(1);
    QVERIFY(highlight);
    QCOMPARE(highlight->signType(), KySignType::AnnotHighlightData);
    QCOMPARE(highlight->highlightRects(),
             (QVariantList{QRectF(10, 100, 10, 11), QRectF(10, 120, 11, 10)}));
    QCOMPARE(highlight->fillColor(), QStringLiteral("#ffff00"));
    QCOMPARE(highlight->alpha(), 0.5f);
    QVERIFY(highlight->isSelect() && highlight->isNew());
    // A highlight is described by its rectangles; its own box stays empty, so code that works with
    // rectInPDF() gets no area for it.
    QCOMPARE(highlight->rectInPDF(), QRectF());
    QCOMPARE(highlight->pageSize(), QSizeF(595, 842));
    QCOMPARE(selected.size(), 1);

    // An empty selection neither adds a highlight nor takes the existing one away.
    m_doc->toggleHighlightFromSelection(1, {});
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), 1);
}

void TestEditTools::highlightToggles()
{
    const auto line = chars({QRectF(10, 100, 5, 10), QRectF(15, 100, 5, 10)});
    m_doc->toggleHighlightFromSelection(0, line);
    // Held by QPointer because the second call destroys the object.
    QPointer<KySignData> first = only(0);
    QVERIFY(first);
    // Makes sure that the message found below comes from the second call.
    LogCapture::clear();
    m_doc->toggleHighlightFromSelection(0, line);
    QVERIFY(!first);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QVERIFY(LogCapture::text().contains(QStringLiteral("已有相同高亮，删除它")));
}

void TestEditTools::highlightOfLoadedIsMarked()
{
    auto loaded = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotHighlightData, 50);
    loaded->setPageNumber(0);
    // Equal to what the two characters of the selection join into, 10 to 20 across, so the toggle
    // finds a match.
    loaded->setHighlightRects({QRectF(10, 100, 10, 10)});
    const auto line = chars({QRectF(10, 100, 5, 10), QRectF(15, 100, 5, 10)});
    m_doc->toggleHighlightFromSelection(0, line);
    // A loaded highlight is marked and stays listed, where a new one is deleted at once.
    QVERIFY(loaded->hasDelete());
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    // A highlight marked deleted is not matched: the same text is highlighted anew.
    m_doc->toggleHighlightFromSelection(0, line);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 2);
}

void TestEditTools::highlightTolerance_data()
{
    QTest::addColumn<QRectF>("other");
    QTest::addColumn<int>("left");
    // All four values are 1.49 away from the first highlight's (10, 100, 10, 10), so it counts as
    // the same and is taken away, leaving 0. In the other rows a single value that is 1.5 off is
    // enough for a second highlight.
    QTest::newRow("within 1.49") << QRectF(11.49, 101.49, 11.49, 8.51) << 0;
    QTest::newRow("1.5 in x") << QRectF(11.5, 100, 10, 10) << 2;
    QTest::newRow("1.5 in height") << QRectF(10, 100, 10, 11.5) << 2;
}

void TestEditTools::highlightTolerance()
{
    QFETCH(QRectF, other);
    QFETCH(int, left);
    m_doc->toggleHighlightFromSelection(0, chars({QRectF(10, 100, 10, 10)}));
    m_doc->toggleHighlightFromSelection(0, chars({other}));
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), left);
}

void TestEditTools::highlightRefusedWithoutPermission()
{
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    const auto line = chars({QRectF(10, 100, 5, 10)});
    m_doc->toggleHighlightFromSelection(0, line);
    KySignData *highlight = only(0);
    QVERIFY(highlight);
    // Set after the highlight is made, so the refusal meets its removal. The toggle must then
    // leave the object both in place and unmarked.
    EditFixtures::answerEditPassword(QString(), false);
    m_doc->toggleHighlightFromSelection(0, line);
    QCOMPARE(only(0), highlight);
    QVERIFY(!highlight->hasDelete());
}

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QUILLO_TEST_MAIN(TestEditTools)
#include "tst_edittools.moc"
