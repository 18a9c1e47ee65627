#include "quillotest.h"

#include "editfixtures.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "pdfimageitem.h"
#include "quickitems.h"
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
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
    QSizeF m_page;
};

// More than a handful of colours: the page and its objects were drawn.
static int colourCount(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 3) {
        for (int x = area.left(); x < area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

void ScreensEditTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    // A real manual when the screenshot script found one, else the sample.
    QString path = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    if (path.isEmpty() || !QFile::exists(path))
        path = QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    const QString copy = m_dir.filePath(QStringLiteral("manual.pdf"));
    QVERIFY(QFile::copy(path, copy));
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(copy, m_owner.get());
    QVERIFY(m_doc);
    m_page = m_doc->getPageSize(0);

    m_window = std::make_unique<QQuickWindow>();
    m_reader = EditFixtures::showReader(m_harness->engine(), m_window.get(), m_doc, QSizeF(1400, 1000));
    QVERIFY(m_reader);
    QTRY_VERIFY_WITH_TIMEOUT(pageItem() && m_doc->hasPageText(0), 10000);
    m_doc->setRenderScale(1.0f);
    QTest::qWait(300);
}

void ScreensEditTest::cleanupTestCase()
{
    delete m_reader;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_owner.reset();
}

QQuickItem *ScreensEditTest::pageItem() const
{
    QList<PdfImageItem *> items;
    QuickItems::collect(m_reader, &items);
    for (PdfImageItem *item : items) {
        if (item->pageNumber() == 0)
            return item;
    }
    return nullptr;
}

KySignData *ScreensEditTest::last(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.isEmpty() ? nullptr : qobject_cast<KySignData *>(objects.last());
}

QImage ScreensEditTest::grab(const QString &name)
{
    QTest::qWait(500); // let the page render and the items paint
    const QImage image = m_window->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + ".png"));
    }
    return image;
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
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    m_doc->setShapeFillColor(QStringLiteral("#C5FB72"));
    m_doc->setAnnotShapeAlpha(0.8f);
    m_doc->setThickness(3);
    QCOMPARE(m_doc->addAnnotData(0, view, QPointF(60, 120)), 1);
    QCOMPARE(m_doc->addAnnotRectData(0, view, QPointF(100, 100), QPointF(220, 170), false), 1);
    QCOMPARE(m_doc->addAnnotCircleData(0, view, QPointF(250, 100), QPointF(370, 170), false), 1);
    colour("#0000FF");
    QCOMPARE(m_doc->addAnnotLineData(0, view, QPointF(400, 110), QPointF(520, 160), false, 0), 1);
    colour("#FF0000");
    QCOMPARE(m_doc->addAnnotLineData(0, view, QPointF(400, 190), QPointF(520, 240), false, 1), 1);
    colour("#FF00FF");
    m_doc->setCurrentDrawPage(0);
    QVariantList wave;
    for (int i = 0; i <= 40; ++i)
        wave.append(QPointF(100 + i * 5, 220 + 20 * std::sin(i / 4.0)));
    m_doc->setDrawPaths({QVariant(wave)});
    m_doc->finishDrawPath();
    colour("#FF6347");
    QCOMPARE(m_doc->addFreeTextAnnot(0, view, QPointF(100, 270)), 1);
    last()->setContent(QStringLiteral("自由文本 free text"));
    QCOMPARE(m_doc->addTextData(0, view, QPointF(250, 270)), 1);
    last()->setText(QStringLiteral("文本框 text box"));
    const QString picture = m_dir.filePath(QStringLiteral("stamp.png"));
    QImage stamp(240, 120, QImage::Format_ARGB32);
    stamp.fill(Qt::transparent);
    QPainter painter(&stamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#C00000"), 8));
    painter.drawRoundedRect(QRectF(6, 6, 228, 108), 16, 16);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28, QFont::Bold));
    painter.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("APPROVED"));
    painter.end();
    QVERIFY(stamp.save(picture));
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(picture), QPointF(400, 270), view.toSize()), 1);
    colour("#1890FF");
    QCOMPARE(m_doc->addCropData(0, view, QPointF(40, 60), QPointF(560, 360)), 1);
    m_doc->selectSignData(nullptr);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 10);

    const QImage image = grab(QStringLiteral("20-edit-objects"));
    const QRect page = pageItem()->mapRectToScene(pageItem()->boundingRect()).toRect();
    QVERIFY(colourCount(image, page.intersected(image.rect())) > 20);
}

void ScreensEditTest::selectedObject()
{
    m_doc->removeCropData();
    KySignData *ellipse = nullptr;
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
        for (const text_char_record &record : block.chars) {
            if (!chars.isEmpty() && record.box.top() > chars.first().second.bottom() + 30)
                break;
            chars.append({record.ch, record.box});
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
    KySignData *note = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).first());
    QCOMPARE(note->signType(), KySignType::AnnotData);
    note->setContent(QStringLiteral("请核对第三段的数字。"));
    m_doc->replyAnnot(note, QStringLiteral("已核对，数字无误。"));
    m_doc->replyAnnot(note, QStringLiteral("Thanks — approved."));
    m_doc->selectSignData(note);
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
        return pageItem()->mapToScene(QPointF(x, y) * m_doc->renderScale()).toPoint();
    };
    QTest::mouseMove(m_window.get(), at(120, 420));
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, at(120, 420));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_window.get(), at(120 + step * 40, 420 + step * 16));
    QVERIFY(!grab(QStringLiteral("24-edit-drawing-rectangle")).isNull());
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, at(320, 500));
    QCOMPARE(last()->signType(), KySignType::AnnotRectData);
}

QUILLO_TEST_MAIN(ScreensEditTest)
#include "tst_qmlscreens_edit.moc"
