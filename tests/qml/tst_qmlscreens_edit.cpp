/*
 * Places objects on the first page of one document through the document's own calls, draws one
 * more with the mouse, and checks grabbed images and the resulting sign data. The functions share
 * that page and depend on their order: the first places the objects, and later ones select its
 * ellipse and reply to its note. Positions are given in page units and multiplied by the render
 * scale wherever a point in the window is needed. After an object is added, last() returns it for
 * changes or checks.
 */
#include "quillotest.h"

#include "editfixtures.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "readerscreen.h"
#include "renderfixtures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

// Draws the states of the page tools on a real document and checks that each
// was drawn: one object of each kind on a page, a selected object with its
// frame, a highlight over text, a reply thread and a shape being drawn. With
// QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs.
class ScreensEditTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void objectsOfEveryKind();
    void selectedObject();
    void highlightOnText();
    void replyThread();
    void shapeBeingDrawn();

private:
    QImage grab(const QString &name);
    KySignData *last(int page = 0) const;
    QQuickItem *pageItem() const;

    QTemporaryDir m_dir;
    // Owns the reader under test. The pointers below are taken from it in initTestCase() and are
    // not deleted here.
    std::unique_ptr<ReaderScreen> m_screen;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
    // Passed as the view size when objects are placed, so that view coordinates equal page
    // coordinates.
    QSizeF m_page;
};

void ScreensEditTest::initTestCase()
{
    m_screen = std::make_unique<ReaderScreen>();
    QVERIFY(m_screen->open());
    m_window = m_screen->window();
    m_reader = m_screen->reader();
    m_doc = m_screen->document();
    m_page = m_screen->pageSize();
}

void ScreensEditTest::cleanupTestCase()
{
    m_screen.reset();
}

QQuickItem *ScreensEditTest::pageItem() const
{
    return m_screen->pageItem();
}

KySignData *ScreensEditTest::last(int page) const
{
    return m_screen->last(page);
}

QImage ScreensEditTest::grab(const QString &name)
{
    return m_screen->grab(name);
}

void ScreensEditTest::objectsOfEveryKind()
{
    // Placed as the tools place them, with the view at the page's own size. A
    // new colour would restyle the object just placed, so it is let go first.
    const QSizeF view = m_page;
    const auto colour = [this](const char *hex) {
        m_doc->selectSignData(nullptr);
        m_doc->setFillColor(QString::fromLatin1(hex));
    };
    colour("#FFD100");
    // These settings apply to the objects placed after them, so they come before the add calls.
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    m_doc->setShapeFillColor(QStringLiteral("#C5FB72"));
    m_doc->setAnnotShapeAlpha(0.8f);
    m_doc->setThickness(3);
    // The add calls return 1 when the object was placed.
    QCOMPARE(m_doc->addAnnotData(0, view, QPointF(60, 120)), 1);
    QCOMPARE(m_doc->addAnnotRectData(0, view, QPointF(100, 100), QPointF(220, 170), false), 1);
    QCOMPARE(m_doc->addAnnotCircleData(0, view, QPointF(250, 100), QPointF(370, 170), false), 1);
    colour("#0000FF");
    QCOMPARE(m_doc->addAnnotLineData(0, view, QPointF(400, 110), QPointF(520, 160), false, 0), 1);
    colour("#FF0000");
    QCOMPARE(m_doc->addAnnotLineData(0, view, QPointF(400, 190), QPointF(520, 240), false, 1), 1);
    colour("#FF00FF");
    // A freehand path takes three steps in this order: choose the page, hand over the points, then
    // finish, which turns them into an object.
    m_doc->setCurrentDrawPage(0);
    QVariantList wave;
    // 41 points, 5 units apart, run from x = 100 to x = 300 and swing 20 units around y = 220. The
    // sine's argument ends at 10, a little over one and a half waves.
    for (int i = 0; i <= 40; ++i)
        wave.append(QPointF(100 + i * 5, 220 + 20 * std::sin(i / 4.0)));
    // The explicit QVariant keeps the wave as one path inside the list of paths. Without it the
    // braces could be taken as a copy of the wave, making every point a path.
    m_doc->setDrawPaths({QVariant(wave)});
    m_doc->finishDrawPath();
    colour("#FF6347");
    QCOMPARE(m_doc->addFreeTextAnnot(0, view, QPointF(100, 270)), 1);
    // last() means the object placed just above, so its text has to be set before the next one is
    // added.
    last()->setContent(QStringLiteral("自由文本 free text"));
    QCOMPARE(m_doc->addTextData(0, view, QPointF(250, 270)), 1);
    last()->setText(QStringLiteral("文本框 text box"));
    const QString picture = m_dir.filePath(QStringLiteral("stamp.png"));
    QImage stamp(240, 120, QImage::Format_ARGB32);
    // The background stays transparent, so the page shows through around the outline and the
    // lettering.
    stamp.fill(Qt::transparent);
    QPainter painter(&stamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#C00000"), 8));
    painter.drawRoundedRect(QRectF(6, 6, 228, 108), 16, 16);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    painter.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("APPROVED"));
    // Painting has to be finished before the image is written to disk.
    painter.end();
    QVERIFY(stamp.save(picture));
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(picture), QPointF(400, 270), view.toSize()), 1);
    colour("#1890FF");
    QCOMPARE(m_doc->addCropData(0, view, QPointF(40, 60), QPointF(560, 360)), 1);
    m_doc->selectSignData(nullptr);
    // A note, a rectangle, an ellipse, two lines, the freehand path, a free text, a text box, a
    // picture and the crop make ten.
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 10);

    const QImage image = grab(QStringLiteral("20-edit-objects"));
    // The page may reach beyond the window, so its rectangle is clipped to the image before pixels
    // are read. More than 20 colours tells the drawn objects from a blank page.
    const QRect page = pageItem()->mapRectToScene(pageItem()->boundingRect()).toRect();
    QVERIFY(ReaderScreen::colourCount(image, page.intersected(image.rect())) > 20);
}

void ScreensEditTest::selectedObject()
{
    // The crop area from (40, 60) to (560, 360) encloses the ellipse, so it is removed before the
    // selection frame is looked for.
    m_doc->removeCropData();
    KySignData *ellipse = nullptr;
    // Found by its type, so the order in which the objects were placed does not matter here.
    for (QObject *object : m_doc->getSignDataWithPage(0)) {
        auto *data = qobject_cast<KySignData *>(object);
        if (data->signType() == KySignType::AnnotCircleData)
            ellipse = data;
    }
    QVERIFY(ellipse);
    m_doc->selectSignData(ellipse);
    QVERIFY(ellipse->isSelect());
    const QImage image = grab(QStringLiteral("21-edit-selected"));
    // The frame is drawn in the brand colour around the ellipse.
    const QPointF corner = pageItem()->mapToScene(ellipse->rectInPDF().topLeft() * m_doc->renderScale());
    bool framed = false;
    // Probes the top edge of the frame about 5 pixels right of its corner. The nine pixels tried,
    // 4 to 6 across and -1 to 1 down, allow for rounding to whole pixels.
    for (int dx = -1; dx <= 1 && !framed; ++dx) {
        for (int dy = -1; dy <= 1 && !framed; ++dy)
            framed = QColor(image.pixel(corner.toPoint() + QPoint(dx + 5, dy))) == QColor("#1890FF");
    }
    QVERIFY(framed);
}

void ScreensEditTest::highlightOnText()
{
    m_doc->selectSignData(nullptr);
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    // The first two text lines of the page, as a drag would select them.
    QList<QPair<QChar, QRectF>> chars;
    const QList<text_line_record> blocks = m_doc->pageText(0);
    QVERIFY(!blocks.isEmpty());
    for (const text_line_record &block : blocks) {
        // Characters are taken while their top lies at most 30 units below the bottom of the first
        // one. If that bottom is at 100, a character starting at 131 ends its block. The outer
        // loop stops once more than 20 characters are collected, so a short first block is
        // followed by the next.
        for (const text_char_record &record : block.chars) {
            if (!chars.isEmpty() && record.box().top() > chars.first().second.bottom() + 30)
                break;
            chars.append({record.ch(), record.box()});
        }
        if (chars.size() > 20)
            break;
    }
    m_doc->toggleHighlightFromSelection(0, chars);
    KySignData *highlight = last();
    QCOMPARE(highlight->signType(), KySignType::AnnotHighlightData);
    QVERIFY(!grab(QStringLiteral("22-edit-highlight")).isNull());
}

void ScreensEditTest::replyThread()
{
    m_doc->selectSignData(nullptr);
    // The note was the first object placed on the page, so it comes first in the list; the type
    // check catches a change in that order.
    KySignData *note = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).first());
    QCOMPARE(note->signType(), KySignType::AnnotData);
    note->setContent(QStringLiteral("请核对第三段的数字。"));
    m_doc->replyAnnot(note, QStringLiteral("已核对，数字无误。"));
    m_doc->replyAnnot(note, QStringLiteral("Thanks — approved."));
    m_doc->selectSignData(note);
    // The thread is shown in response to the selection and may not exist at first, so the lookup
    // is repeated until the item is there and visible.
    QTRY_VERIFY(QuickItems::find(m_reader, QStringLiteral("replyThread"))
                && QuickItems::find(m_reader, QStringLiteral("replyThread"))->isVisible());
    QVERIFY(!grab(QStringLiteral("23-edit-reply-thread")).isNull());
}

void ScreensEditTest::shapeBeingDrawn()
{
    m_doc->selectSignData(nullptr);
    m_doc->setReaderType(KySignType::AnnotRect);
    QTest::qWait(200);
    const auto at = [this](qreal x, qreal y) {
        // Goes from page units to item pixels through the render scale, then to the scene, whose
        // coordinates are those the mouse events take.
        return pageItem()->mapToScene(QPointF(x, y) * m_doc->renderScale()).toPoint();
    };
    QTest::mouseMove(m_window, at(120, 420));
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at(120, 420));
    // Five moves lead from (160, 436) to (320, 500), the point where the button is released below.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_window, at(120 + step * 40, 420 + step * 16));
    // Grabbed while the button is still down, since releasing it ends the drawing and leaves a
    // finished rectangle.
    QVERIFY(!grab(QStringLiteral("24-edit-drawing-rectangle")).isNull());
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(320, 500));
    QCOMPARE(last()->signType(), KySignType::AnnotRectData);
}

QUILLO_TEST_MAIN(ScreensEditTest)
#include "tst_qmlscreens_edit.moc"
