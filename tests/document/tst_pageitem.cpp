#include "quillotest.h"

#include "imagerenderworker.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"
#include "searchwait.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
bool nearColour(QRgb pixel, const QColor &expected)
{
    const QColor c(pixel);
    return qAbs(c.red() - expected.red()) <= 6 && qAbs(c.green() - expected.green()) <= 6
        && qAbs(c.blue() - expected.blue()) <= 6;
}
} // namespace

// The page item in a real (software-rendered, offscreen) scene: what it draws,
// which jobs it posts to the render worker and which results it takes.
class TestPageItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyScale_data();
    void keyScale();
    void tileFreshness_data();
    void tileFreshness();

    void keyScaleNamesTheWholePageFile();
    void repaintsKeepTheDecodedFileUntilTheCacheIsCleared();
    void hiddenItemLetsItsPixelsGoAndPaintsAgainWhenShown();
    void largePagesForceTiles_data();
    void largePagesForceTiles();
    void scrollingTenUnitsKeepsTheTileElevenMakesANewOne();
    void theTileComesBeforeItsStandIn();
    void twoDocumentsRenderedInterleaved();
    void refusedPaintsPostNothing();
    void searchHitIsPainted();
    void highlightIsMultipliedIntoThePage();
    void documentDeletedBeforeItsItem();

private:
    // A flickable viewport of 400 x 300 in the window, its content as large as the page.
    QQuickItem *makeFlickable(const QSizeF &content);
    PdfImageItem *makeItem(KyDocument *doc, QQuickItem *parent, bool useTile);
    // Grabs the window (which paints the items) until no job is left to wait for.
    QImage paintAndSettle();
    // Paints the item's page (scale 1, whole) until its file is in the disk
    // cache, and schedules a paint that reads the file; the file's path, empty
    // when none was written.
    QString paintUntilCached(KyDocument *doc, PdfImageItem *item);
    KyDocument *open(const QString &name, const std::function<bool(const QString &)> &make);

    QTemporaryDir m_dir;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
};

void TestPageItem::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void TestPageItem::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(800, 600);
    m_window->show();
    m_owner = std::make_unique<QObject>();
}

void TestPageItem::cleanup()
{
    m_window.reset();
    m_engine.reset();
    m_owner.reset();
}

QString TestPageItem::paintUntilCached(KyDocument *doc, PdfImageItem *item)
{
    if (paintAndSettle().isNull())
        return QString();
    doc->waitForCacheWrites();
    const QRect rounded = item->boundingRect().toRect();
    const QString path = doc->getImageCachePath(0, 1.0f, false, rounded.width(), rounded.height(), 0, 0);
    if (!QFileInfo::exists(path))
        return QString();
    // The first paints may have drawn the worker's result before the file was
    // written: the next one reads the file.
    item->update();
    return path;
}

KyDocument *TestPageItem::open(const QString &name, const std::function<bool(const QString &)> &make)
{
    const QString path = m_dir.filePath(name);
    if (!QFileInfo::exists(path) && !make(path))
        return nullptr;
    return RenderFixtures::open(path, m_owner.get());
}

QQuickItem *TestPageItem::makeFlickable(const QSizeF &content)
{
    QQmlComponent component(m_engine.get());
    component.setData(QByteArrayLiteral("import QtQuick\nFlickable { width: 400; height: 300 }"), QUrl());
    auto *flickable = qobject_cast<QQuickItem *>(component.create());
    if (!flickable)
        return nullptr;
    flickable->setParent(m_window.get());
    flickable->setParentItem(m_window->contentItem());
    flickable->setProperty("contentWidth", content.width());
    flickable->setProperty("contentHeight", content.height());
    return flickable->property("contentItem").value<QQuickItem *>();
}

PdfImageItem *TestPageItem::makeItem(KyDocument *doc, QQuickItem *parent, bool useTile)
{
    auto *item = new PdfImageItem(parent);
    item->setFillColor(Qt::white);
    item->setDocument(doc);
    item->setPageNumber(0);
    item->setUseTile(useTile);
    const QSizeF page = doc->getPageSize(0);
    item->setSize(page * doc->renderScale());
    return item;
}

QImage TestPageItem::paintAndSettle()
{
    QImage frame;
    for (int round = 0; round < 10; ++round) {
        const int before = ImageRenderWorker::postedJobs();
        frame = m_window->grabWindow();
        // Every job posted so far has run and its result has been delivered.
        if (!QTest::qWaitFor([] { return ImageRenderWorker::finishedJobs() == ImageRenderWorker::postedJobs(); },
                             20000))
            return QImage();
        QCoreApplication::processEvents();
        if (ImageRenderWorker::postedJobs() == before)
            break;
    }
    return frame;
}

void TestPageItem::keyScale_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("key");
    QTest::newRow("1.26") << 1.26f << 1.3f;
    QTest::newRow("1.24") << 1.24f << 1.2f;
    QTest::newRow("1.25 half up") << 1.25f << 1.3f;
    QTest::newRow("0.1") << 0.1f << 0.1f;
    QTest::newRow("10") << 10.0f << 10.0f;
}

void TestPageItem::keyScale()
{
    QFETCH(float, scale);
    QFETCH(float, key);
    QCOMPARE(PdfImageItem::keyScale(scale), key);
}

void TestPageItem::tileFreshness_data()
{
    QTest::addColumn<QRectF>("tile");
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("fresh");
    // The last tile: (0, 500) 600 x 500 at scale 1.
    QTest::newRow("same tile") << QRectF(0, 500, 600, 500) << 1.0f << true;
    QTest::newRow("10 units down") << QRectF(0, 510, 600, 500) << 1.0f << true;
    QTest::newRow("11 units down") << QRectF(0, 511, 600, 500) << 1.0f << false;
    QTest::newRow("10 units up") << QRectF(0, 490, 600, 500) << 1.0f << true;
    QTest::newRow("11 units up") << QRectF(0, 489, 600, 500) << 1.0f << false;
    QTest::newRow("shrunk, starts 20 in") << QRectF(0, 520, 600, 480) << 1.0f << true;
    QTest::newRow("shrunk, starts 21 in") << QRectF(0, 521, 600, 470) << 1.0f << false;
    QTest::newRow("scale within 0.01") << QRectF(0, 500, 600, 500) << 1.01f << true;
    QTest::newRow("scale beyond 0.01") << QRectF(0, 500, 600, 500) << 1.02f << false;
}

void TestPageItem::tileFreshness()
{
    QFETCH(QRectF, tile);
    QFETCH(float, scale);
    QFETCH(bool, fresh);
    QCOMPARE(PdfImageItem::tileIsFresh(QRectF(0, 500, 600, 500), 1.0f, tile, scale), fresh);
}

void TestPageItem::keyScaleNamesTheWholePageFile()
{
    KyDocument *doc = open(QStringLiteral("drawing.pdf"), RenderFixtures::makeDrawing);
    QVERIFY(doc);
    doc->setRenderScale(1.26f);
    PdfImageItem *item = makeItem(doc, m_window->contentItem(), false);
    QVERIFY(!paintAndSettle().isNull());
    const QRect rounded = item->boundingRect().toRect();
    QCOMPARE(rounded.size(), QSize(771, 998));
    const QString expected = doc->getImageCachePath(0, 1.3f, false, 771, 998, 0, 0);
    QVERIFY(expected.endsWith(QLatin1String("page_0_1.30_771x998_0_0.jpg")));
    doc->waitForCacheWrites();
    QVERIFY(QFileInfo::exists(expected));
    const QStringList files = QDir(QFileInfo(expected).path()).entryList({QStringLiteral("*.jpg")});
    QCOMPARE(files, QStringList{QFileInfo(expected).fileName()});
}

void TestPageItem::repaintsKeepTheDecodedFileUntilTheCacheIsCleared()
{
    KyDocument *doc = open(QStringLiteral("red.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 300, 300, QStringLiteral("1 0 0"));
    });
    QVERIFY(doc);
    PdfImageItem *item = makeItem(doc, m_window->contentItem(), false);
    const QString path = paintUntilCached(doc, item);
    QVERIFY(!path.isEmpty());
    const QRect rounded = item->boundingRect().toRect();
    QCOMPARE(QColor(m_window->grabWindow().pixel(100, 100)).red() > 200, true);

    // The file changes behind the item's back: repaints keep the picture read before.
    QImage blue(rounded.size(), QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(path, "JPG"));
    item->update();
    const QColor kept = m_window->grabWindow().pixel(100, 100);
    QVERIFY2(kept.red() > 200 && kept.blue() < 60, qPrintable(kept.name()));

    // A cleared cache makes it read (here: render) the page again.
    doc->clearImgCache();
    // The clearing removed the folder; asking for the path makes it again.
    QCOMPARE(doc->getImageCachePath(0, 1.0f, false, rounded.width(), rounded.height(), 0, 0), path);
    QVERIFY(blue.save(path, "JPG")); // now this is what the cache holds
    item->update();
    const QColor reread = paintAndSettle().pixel(100, 100);
    QVERIFY2(reread.blue() > 200 && reread.red() < 60, qPrintable(reread.name()));
}

void TestPageItem::hiddenItemLetsItsPixelsGoAndPaintsAgainWhenShown()
{
    KyDocument *doc = open(QStringLiteral("red.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 300, 300, QStringLiteral("1 0 0"));
    });
    QVERIFY(doc);
    // The item sits in a tab-like parent that is hidden and shown again.
    auto *tab = new QQuickItem(m_window->contentItem());
    tab->setSize(QSizeF(400, 400));
    PdfImageItem *item = makeItem(doc, tab, false);
    const QString path = paintUntilCached(doc, item);
    QVERIFY(!path.isEmpty());
    const QRect rounded = item->boundingRect().toRect();
    QVERIFY(nearColour(m_window->grabWindow().pixel(100, 100), Qt::red));

    tab->setVisible(false);
    QVERIFY(!(item->flags() & QQuickItem::ItemHasContents));
    QVERIFY(!nearColour(m_window->grabWindow().pixel(100, 100), Qt::red));

    // What the item read before went with it: shown again, it reads the file.
    QImage blue(rounded.size(), QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(path, "JPG"));
    tab->setVisible(true);
    QVERIFY(item->flags() & QQuickItem::ItemHasContents);
    const QColor shown = paintAndSettle().pixel(100, 100);
    QVERIFY2(shown.blue() > 200 && shown.red() < 60, qPrintable(shown.name()));
}

void TestPageItem::largePagesForceTiles_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("forced");
    QTest::newRow("2001 x 500") << 2001.0 << 500.0 << true;
    QTest::newRow("500 x 2001") << 500.0 << 2001.0 << true;
    QTest::newRow("2000 x 2000") << 2000.0 << 2000.0 << false;
}

void TestPageItem::largePagesForceTiles()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, forced);
    KyDocument *doc = open(QStringLiteral("large-%1x%2.pdf").arg(width).arg(height), [&](const QString &path) {
        return RenderFixtures::makeColourPage(path, width, height, QStringLiteral("0 0.5 0"));
    });
    QVERIFY(doc);
    doc->setRenderScale(0.2f);
    QQuickItem *content = makeFlickable(QSizeF(width, height) * 0.2);
    QVERIFY(content);
    PdfImageItem *item = makeItem(doc, content, false);
    QSignalSpy changed(item, &PdfImageItem::useTileChanged);
    QVERIFY(!paintAndSettle().isNull());
    QCOMPARE(item->useTile(), forced);
    QCOMPARE(changed.count(), 0);
    // A tile was drawn from the worker's result or the whole page from disk.
    if (forced)
        QVERIFY(!item->renderedImage().isNull());
}

void TestPageItem::scrollingTenUnitsKeepsTheTileElevenMakesANewOne()
{
    KyDocument *doc = open(QStringLiteral("tall.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 600, 1900, QStringLiteral("0.8 0.8 1"));
    });
    QVERIFY(doc);
    QQuickItem *content = makeFlickable(QSizeF(600, 1900));
    QVERIFY(content);
    QQuickItem *flickable = content->parentItem();
    PdfImageItem *item = makeItem(doc, content, true);
    flickable->setProperty("contentY", 800);
    QVERIFY(!paintAndSettle().isNull());
    // The visible 300 units plus 100 above and below.
    QCOMPARE(item->renderedRect(), QRectF(0, 700, 400 + 100, 500));
    QVERIFY(!item->renderedImage().isNull());
    // The stretched placeholder is on disk before the tile goes stale, or its
    // missing file would post a second job.
    doc->waitForCacheWrites();

    const int before = ImageRenderWorker::postedJobs();
    // The reader view asks its items to repaint when the list has moved.
    flickable->setProperty("contentY", 810);
    item->mupdate();
    m_window->grabWindow();
    QCOMPARE(ImageRenderWorker::postedJobs(), before);
    QCOMPARE(item->renderedRect().y(), 700.0);

    flickable->setProperty("contentY", 811);
    item->mupdate();
    QVERIFY(!paintAndSettle().isNull());
    QCOMPARE(ImageRenderWorker::postedJobs(), before + 1);
    QCOMPARE(item->renderedRect().y(), 711.0);
}

void TestPageItem::theTileComesBeforeItsStandIn()
{
    KyDocument *doc = open(QStringLiteral("first look.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 600, 1900, QStringLiteral("0.8 1 0.8"));
    });
    QVERIFY(doc);
    QQuickItem *content = makeFlickable(QSizeF(600, 1900));
    QVERIFY(content);
    PdfImageItem *item = makeItem(doc, content, true);
    // The results in the order the worker drew them: the visible tile first,
    // then the whole page that stands in for tiles while the view moves.
    QList<QRect> drawn;
    ImageRenderWorker *worker = ImageRenderWorker::ensure();
    QVERIFY(worker);
    connect(worker, &ImageRenderWorker::imageRendered, item,
            [&drawn](KyDocument *, bool, int, int width, int height, int pdfX, int pdfY) {
                drawn << QRect(pdfX, pdfY, width, height);
            });
    QVERIFY(!paintAndSettle().isNull());
    QCOMPARE(drawn.size(), 2);
    QCOMPARE(drawn.at(0), QRect(0, 0, 400 + 100, 300 + 100));
    QCOMPARE(drawn.at(1), QRect(0, 0, 600, 1900));
    // The stand-in, drawn last, left the tile in place: the next paint posts nothing.
    QCOMPARE(item->renderedRect(), QRectF(0, 0, 500, 400));
    doc->waitForCacheWrites();
    const int before = ImageRenderWorker::postedJobs();
    item->update();
    QVERIFY(!paintAndSettle().isNull());
    QCOMPARE(ImageRenderWorker::postedJobs(), before);
    QVERIFY(nearColour(m_window->grabWindow().pixel(200, 150), QColor::fromRgbF(0.8, 1, 0.8)));
}

void TestPageItem::twoDocumentsRenderedInterleaved()
{
    KyDocument *red = open(QStringLiteral("red.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 200, 200, QStringLiteral("1 0 0"));
    });
    KyDocument *blue = open(QStringLiteral("blue.pdf"), [](const QString &path) {
        return RenderFixtures::makeColourPage(path, 200, 200, QStringLiteral("0 0 1"));
    });
    QVERIFY(red && blue);
    QQuickItem *content = makeFlickable(QSizeF(400, 200));
    QVERIFY(content);
    PdfImageItem *redItem = makeItem(red, content, true);
    PdfImageItem *blueItem = makeItem(blue, content, true);
    blueItem->setX(200);

    // Jobs for the same page of both documents, interleaved, ahead of the items' own.
    for (int i = 0; i < 4; ++i) {
        for (KyDocument *doc : {red, blue}) {
            ImageRenderWorker::Job job;
            job.document = doc;
            job.page = 0;
            job.width = job.height = job.pdfWidth = job.pdfHeight = 200;
            job.scale = 1.0f + 0.1f * float(i);
            ImageRenderWorker::post(job);
        }
    }
    QVERIFY(!paintAndSettle().isNull());
    const QImage shown = m_window->grabWindow();
    // Within the loss of the JPEG files the pages were drawn from.
    QVERIFY(nearColour(shown.pixel(100, 100), Qt::red));
    QVERIFY(nearColour(shown.pixel(300, 100), Qt::blue));

    // A tile of the blue page reaches the blue item only, through the worker.
    ImageRenderWorker::Job tile;
    tile.document = blue;
    tile.page = 0;
    tile.width = tile.height = 50;
    tile.pdfWidth = tile.pdfHeight = 200;
    tile.scale = 1.0f;
    const QImage redBefore = redItem->renderedImage();
    // Hidden, the window paints nothing that would drop the tile as stale.
    m_window->hide();
    ImageRenderWorker::post(tile);
    QVERIFY(QTest::qWaitFor([&] { return blueItem->renderedRect() == QRectF(0, 0, 50, 50); }, 20000));
    QVERIFY(nearColour(blueItem->renderedImage().pixel(10, 10), Qt::blue));
    QCOMPARE(redItem->renderedImage(), redBefore);

    // A result of the other document's page of the same number changes nothing.
    const QImage before = redItem->renderedImage();
    QImage green(200, 200, QImage::Format_RGB888);
    green.fill(Qt::green);
    redItem->onImageRendered(blue, false, 0, 200, 200, 0, 0, 1.0f, green, blue->pageCacheGeneration());
    QCOMPARE(redItem->renderedImage(), before);
    redItem->onImageRendered(red, false, 1, 200, 200, 0, 0, 1.0f, green, red->pageCacheGeneration());
    QCOMPARE(redItem->renderedImage(), before);
    // Nor does one of its own page drawn before the pages changed; drawn
    // after, it is taken.
    const quint64 drawnBefore = red->pageCacheGeneration();
    red->clearImgCache();
    redItem->onImageRendered(red, false, 0, 200, 200, 0, 0, 1.0f, green, drawnBefore);
    QCOMPARE(redItem->renderedImage(), before);
    redItem->onImageRendered(red, false, 0, 200, 200, 0, 0, 1.0f, green, red->pageCacheGeneration());
    QCOMPARE(redItem->renderedImage().convertToFormat(QImage::Format_RGB888), green);
}

void TestPageItem::refusedPaintsPostNothing()
{
    KyDocument *doc = open(QStringLiteral("drawing.pdf"), RenderFixtures::makeDrawing);
    QVERIFY(doc);
    PdfImageItem *hidden = makeItem(doc, m_window->contentItem(), false);
    hidden->setIsVisible(false);
    PdfImageItem *beyond = makeItem(doc, m_window->contentItem(), false);
    beyond->setPageNumber(1);
    PdfImageItem *negative = makeItem(doc, m_window->contentItem(), false);
    negative->setPageNumber(-1);
    PdfImageItem *narrow = makeItem(doc, m_window->contentItem(), false);
    narrow->setWidth(0.9);
    const int before = ImageRenderWorker::postedJobs();
    const QImage frame = m_window->grabWindow();
    QCOMPARE(ImageRenderWorker::postedJobs(), before);
    // Only the fill colour was drawn.
    QCOMPARE(QColor(frame.pixel(100, 60)), QColor(Qt::white));
}

void TestPageItem::searchHitIsPainted()
{
    KyDocument *doc = open(QStringLiteral("lines.pdf"), RenderFixtures::makeThreeLines);
    QVERIFY(doc);
    makeItem(doc, m_window->contentItem(), false);
    QVERIFY(!paintAndSettle().isNull());
    QVERIFY(doc->hasPageText(0));
    QVERIFY(SearchWait::search(*doc, QStringLiteral("second")));
    QCOMPARE(doc->searchHits().size(), 1);
    const QRectF hit = doc->searchHits().first().rect;
    const QImage frame = m_window->grabWindow();
    // A gap inside the hit, between two letters' strokes: paper tinted red.
    const QColor tinted(frame.pixel(int(hit.left()) + 1, int(hit.top()) + 1));
    QVERIFY2(tinted.red() > 200 && tinted.green() < 200 && tinted.blue() < 200, qPrintable(tinted.name()));
    doc->clearSearch();
    const QColor plain(m_window->grabWindow().pixel(int(hit.left()) + 1, int(hit.top()) + 1));
    QCOMPARE(plain, QColor(Qt::white));
}

void TestPageItem::highlightIsMultipliedIntoThePage()
{
    KyDocument *doc = open(QStringLiteral("lines.pdf"), RenderFixtures::makeThreeLines);
    QVERIFY(doc);
    PdfImageItem *item = makeItem(doc, m_window->contentItem(), false);
    // Both frames below show the page from its cache file.
    QVERIFY(!paintUntilCached(doc, item).isEmpty());
    QVERIFY(SearchWait::search(*doc, QStringLiteral("second")));
    QCOMPARE(doc->searchHits().size(), 1);
    const QRect word = doc->searchHits().first().rect.toAlignedRect();
    doc->clearSearch();
    const auto darkest = [&](const QImage &frame) {
        int lightness = 255;
        for (int y = word.top(); y <= word.bottom(); ++y) {
            for (int x = word.left(); x <= word.right(); ++x)
                lightness = qMin(lightness, QColor(frame.pixel(x, y)).lightness());
        }
        return lightness;
    };
    const QImage before = paintAndSettle();
    const int textBefore = darkest(before);
    QVERIFY(textBefore < 60);

    KySignData *highlight = doc->createSignData();
    highlight->setSignType(KySignType::AnnotHighlightData);
    highlight->setPageNumber(0);
    highlight->setPageSize(doc->getPageSize(0));
    highlight->setFillColor(QStringLiteral("#ffff00"));
    highlight->setAlpha(1.0f);
    highlight->setHighlightRects({QRectF(word)});
    doc->insertSignData(0, highlight);
    const QImage marked = paintAndSettle();
    // Paper turns yellow, as under a highlighter, and the letters stay as dark:
    // an opaque yellow laid over them would have hidden them.
    const QColor paper(marked.pixel(word.left() + 1, word.top() + 1));
    QVERIFY2(paper.red() > 200 && paper.green() > 200 && paper.blue() < 60, qPrintable(paper.name()));
    QVERIFY2(darkest(marked) <= textBefore + 10, qPrintable(QString::number(darkest(marked))));
    // Beside the word the page is as it was.
    const QRect beside = word.translated(word.width() + 4, 0);
    QCOMPARE(marked.copy(beside), before.copy(beside));
}

void TestPageItem::documentDeletedBeforeItsItem()
{
    KyDocument *doc = open(QStringLiteral("gone.pdf"), [](const QString &path) { return QuilloTest::makePdf(path, 1); });
    QVERIFY(doc);
    PdfImageItem *item = makeItem(doc, m_window->contentItem(), false);
    QVERIFY(!paintAndSettle().isNull());
    delete doc;
    QVERIFY(!item->document());
    QVERIFY(!m_window->grabWindow().isNull()); // paints blank, does not touch the document
    delete item;
}

QUILLO_TEST_MAIN(TestPageItem)
#include "tst_pageitem.moc"
