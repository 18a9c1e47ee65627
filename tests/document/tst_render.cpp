/*
 * Checks how KyDocument renders pages and keeps them as JPEG files in a cache folder, mostly on a
 * one-page drawing of 612 x 792 points written once into a temporary folder. A test opens the
 * drawing as a document of its own, asks for a region or a thumbnail, and looks at the image, the
 * stored file and the error signals. Files are written apart from the request, so
 * waitForCacheWrites has to come before a look at what was stored. Expected pixel counts are view
 * units times 96 / 72, so they hold only while the render resolution is 96 dpi.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kypagecache.h"
#include "kyplatform_dpi.h"
#include "renderfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <sys/stat.h>

// QtTest runs the slots in the order they are declared. The resolution in the environment is
// shared by them all, so a test that changes it has to put 96 back for those after it.
class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cacheNames_data();
    void cacheNames();
    void largePagesRenderAtFortyPercent();
    void renderDpiOffTheGuiThread();

    void regionMatchesMutool();
    void thumbnailDrawsWholePage();
    void secondRequestReusesTheFile();
    void damagedCacheFileRendersAgain();
    void clearingDropsRenderingsOnTheirWay();
    void outOfRangePage();
    void closedDocumentRendersNothing();
    void renderFillsPageText();
    void cacheFolderIsPrivate();
    void missingCacheFolderDisablesCaching();

private:
    // Deleted with its contents when the test object goes, so the PDFs made in it need no cleaning
    // up.
    QTemporaryDir m_dir;
    QString m_drawing;
};

// Runs once before the other slots. A failure here keeps them from running, so they can rely on
// the drawing being there.
void TestRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_drawing = m_dir.filePath(QStringLiteral("drawing.pdf"));
    QVERIFY(RenderFixtures::makeDrawing(m_drawing));
}

void TestRender::cacheNames_data()
{
    // The names must match the QFETCH calls in cacheNames, and the rows stream their values in
    // this order and with exactly these types: a plain 1.2 is a double and would not fit a float
    // column.
    QTest::addColumn<int>("page");
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("thumb");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<QString>("name");

    QTest::newRow("whole page") << 3 << 1.2f << false << 612.4f << 792.f << 0.f << 0.f
                                << "page_3_1.20_612x792_0_0.jpg";
    // A thumbnail's name carries the page alone, so scale, size and offset may differ and still
    // lead to the same file. thumbnailDrawsWholePage relies on this.
    QTest::newRow("thumbnail ignores the rest") << 3 << 0.7f << true << 100.f << 141.f << 5.f << 6.f
                                                << "page_3_thum.jpg";
    // Width 612.5 becomes 613 and x 0.5 becomes 1, while height 10.49 falls to 10.
    QTest::newRow("half rounds up") << 0 << 1.0f << false << 612.5f << 10.49f << 0.5f << 0.f
                                    << "page_0_1.00_613x10_1_0.jpg";
    // The offset -2.5 becomes -3, and -0.4 becomes a plain 0 with no minus sign left in the name.
    QTest::newRow("negative half rounds away from zero") << 1 << 2.0f << false << 10.f << 10.f << -2.5f << -0.4f
                                                         << "page_1_2.00_10x10_-3_0.jpg";
    QTest::newRow("scale to two decimals") << 12 << 1.256f << false << 1.f << 2.f << 3.f << 4.f
                                           << "page_12_1.26_1x2_3_4.jpg";
    QTest::newRow("small scale") << 0 << 0.1f << false << 59.6f << 84.2f << 0.f << 0.f
                                 << "page_0_0.10_60x84_0_0.jpg";
}

void TestRender::cacheNames()
{
    QFETCH(int, page);
    QFETCH(float, scale);
    QFETCH(bool, thumb);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(QString, name);
    QCOMPARE(KyPageCache::fileName(page, scale, thumb, width, height, x, y), name);
}

void TestRender::largePagesRenderAtFortyPercent()
{
    // The same region of a page 8000 points wide and of one 8000.5 wide.
    const QString atLimit = m_dir.filePath(QStringLiteral("limit.pdf"));
    const QString beyond = m_dir.filePath(QStringLiteral("beyond.pdf"));
    QVERIFY(RenderFixtures::makeColourPage(atLimit, 8000, 100, QStringLiteral("0 0 1")));
    QVERIFY(RenderFixtures::makeColourPage(beyond, 8000.5, 100, QStringLiteral("0 0 1")));
    QObject owner;
    KyDocument *a = RenderFixtures::open(atLimit, &owner);
    KyDocument *b = RenderFixtures::open(beyond, &owner);
    QVERIFY(a && b);
    // The view is as wide as the page, so a unit is a point, and 720 units at 96 dpi give 720 x 96
    // / 72 = 960 pixels. Only the page's width differs between the two requests.
    const QImage full = a->renderPageToImage(0, 1.0, false, 720, 72, 0, 0, 8000, 100);
    const QImage reduced = b->renderPageToImage(0, 1.0, false, 720, 72, 0, 0, 8000.5f, 100);
    QVERIFY(!full.isNull() && !reduced.isNull());
    QVERIFY2(qAbs(full.width() - 960) <= 1, qPrintable(QString::number(full.width())));
    // Forty percent of 960 is 384 pixels. The tolerance of 0.01 leaves room for rounding to whole
    // pixels and for the half point between the two views.
    QVERIFY2(qAbs(double(reduced.width()) / full.width() - 0.4) < 0.01,
             qPrintable(QStringLiteral("%1 / %2").arg(reduced.width()).arg(full.width())));
}

void TestRender::renderDpiOffTheGuiThread()
{
    // The tests fix the resolution through the environment; the worker's thread
    // sees the value the GUI thread read.
    qputenv("QUILLO_RENDER_DPI", "144");
    QCOMPARE(KyPlatform::pageRenderDpi(), 144.0);
    double seen = 0;
    std::unique_ptr<QThread> thread(QThread::create([&seen] { seen = KyPlatform::pageRenderDpi(); }));
    thread->start();
    // The thread has ended once wait returns true, so seen can be read below without a lock.
    QVERIFY(thread->wait(10000));
    QCOMPARE(seen, 144.0);
    // Puts back the value the pixel counts of the later tests are based on, and shows that a
    // changed environment is read anew.
    qputenv("QUILLO_RENDER_DPI", "96");
    QCOMPARE(KyPlatform::pageRenderDpi(), 96.0);
}

void TestRender::regionMatchesMutool()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    // The helper counts pages from 1 and the document from 0, so both mean the first page. At 96
    // dpi its 612 x 792 points make 816 x 1056 pixels.
    const QImage reference = RenderFixtures::mutoolDraw(m_drawing, 1, 96);
    QCOMPARE(reference.size(), QSize(816, 1056));

    // Page points in a view as wide as the page: 96 / 72 pixels a unit.
    const float x = 50, y = 30, w = 400, h = 500;
    const QImage image = doc->getCachedPageImage(0, 1.0f, false, w, h, x, y, 612, 792);
    QVERIFY(!image.isNull());
    // 400 units give 533.3 pixels and 500 give 666.7, so either neighbouring whole number is
    // accepted.
    QVERIFY(qAbs(image.width() - 533) <= 1 && qAbs(image.height() - 667) <= 1);
    // Where the region starts in the reference, cut to whole pixels: 50 units are 66.7 pixels and
    // become 66, 30 units are exactly 40.
    const int dx = int(x * 96 / 72);
    const int dy = int(y * 96 / 72);
    const double direct = RenderFixtures::meanAbsDiff(image, reference, dx, dy);
    QVERIFY2(direct >= 0 && direct < 2.0, qPrintable(QString::number(direct)));

    // The stored JPEG holds the same picture within its loss.
    doc->waitForCacheWrites();
    const QString path = doc->getImageCachePath(0, 1.0f, false, w, h, x, y);
    const QImage stored(path);
    QCOMPARE(stored.size(), image.size());
    const double lossy = RenderFixtures::meanAbsDiff(stored, reference, dx, dy);
    QVERIFY2(lossy >= 0 && lossy < 4.0, qPrintable(QString::number(lossy)));

    // A different region is not the same picture: the comparison has teeth.
    const double shifted = RenderFixtures::meanAbsDiff(image, reference, dx + 40, dy + 90);
    // The added 1 keeps the check meaningful when direct is 0. With direct at 1.5 the shifted
    // difference has to exceed 8.5.
    QVERIFY2(shifted > 5 * direct + 1, qPrintable(QString::number(shifted)));
}

void TestRender::thumbnailDrawsWholePage()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    const QImage thumb = doc->getCachedPageImage(0, 0.2f, true, 153, 198, 0, 0, 153, 198);
    QVERIFY(!thumb.isNull());
    // The size follows from the view and not from the scale of 0.2: 153 x 96 / 72 = 204.
    QVERIFY(qAbs(thumb.width() - 204) <= 1);
    doc->waitForCacheWrites();
    QVERIFY(QFileInfo::exists(doc->getImageCachePath(0, 0.2f, true, 153, 198, 0, 0)));
    // The first thumbnail stored for a page serves every later size.
    const QImage again = doc->getCachedPageImage(0, 0.5f, true, 300, 400, 0, 0, 300, 400);
    // A new rendering of a view 300 units wide would have 400 pixels, so an equal size shows that
    // the stored picture came back.
    QCOMPARE(again.size(), thumb.size());
}

void TestRender::secondRequestReusesTheFile()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    const QImage first = doc->getCachedPageImage(0, 1.3f, false, 300, 200, 10, 20, 612, 792);
    QVERIFY(!first.isNull());
    doc->waitForCacheWrites();
    const QString path = doc->getImageCachePath(0, 1.3f, false, 300, 200, 10, 20);
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    QSignalSpy errors(doc, &KyDocument::errorOccurred);
    const QImage second = doc->getCachedPageImage(0, 1.3f, false, 300, 200, 10, 20, 612, 792);
    QCOMPARE(second.size(), first.size());
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A file replaced by renaming another over it has a new inode, and one rewritten in place a
    // new modification time. Comparing both, down to the nanosecond, covers either way of writing.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(errors.count(), 0);
    // Only the final name is left in the folder: no temporary files.
    const QStringList files = QDir(QFileInfo(path).path()).entryList(QDir::Files);
    for (const QString &name : files)
        QVERIFY2(name.endsWith(QLatin1String(".jpg")), qPrintable(name));
}

void TestRender::damagedCacheFileRendersAgain()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    const QString path = doc->getImageCachePath(0, 2.0f, false, 100, 100, 0, 0);
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The text begins with the two bytes that open a JPEG, so a look at the start of the file
    // alone would take it for a good one. Only decoding shows the damage.
    damaged.write("\xFF\xD8 not really a JPEG");
    damaged.close();

    const QImage image = doc->getCachedPageImage(0, 2.0f, false, 100, 100, 0, 0, 612, 792);
    QVERIFY(!image.isNull());
    doc->waitForCacheWrites();
    QImageReader reader(path);
    QVERIFY2(!reader.read().isNull(), "the damaged file was replaced by a good one");
}

void TestRender::clearingDropsRenderingsOnTheirWay()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    // Large tiles keep the writer busy while the clearing comes.
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        // A different offset for each round gives twelve different file names, so no request can
        // be answered from the file of an earlier one.
        const float x = float(i);
        QVERIFY(!doc->getCachedPageImage(0, 3.0f, false, 612, 792, x, 0, 612, 792).isNull());
        paths << doc->getImageCachePath(0, 3.0f, false, 612, 792, x, 0);
    }
    doc->clearImgCache();
    // Waiting after the clearing gives a write that was still under way the time to finish.
    // Without it a file could appear after the check below had passed.
    doc->waitForCacheWrites();
    for (const QString &path : std::as_const(paths))
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));

    // Renderings after the clearing are written as before.
    QVERIFY(!doc->getCachedPageImage(0, 1.0f, false, 100, 100, 0, 0, 612, 792).isNull());
    doc->waitForCacheWrites();
    QVERIFY(QFileInfo::exists(doc->getImageCachePath(0, 1.0f, false, 100, 100, 0, 0)));
}

void TestRender::outOfRangePage()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    // The nearest numbers on either side of page 0, the only one there is.
    for (int page : {-1, 1}) {
        QSignalSpy errors(doc, &KyDocument::errorOccurred);
        const QImage image = doc->getCachedPageImage(page, 1.0f, false, 100, 100, 0, 0, 612, 792);
        QVERIFY(image.isNull());
        // One failed request gives two signals, first the page number out of range and then the
        // image that could not be saved. The spy is made anew for each page, so the count starts
        // from 0.
        QCOMPARE(errors.count(), 2);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("页面编号超出范围: %1").arg(page));
        QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("保存图像失败"));
        QVERIFY(!QFileInfo::exists(doc->getImageCachePath(page, 1.0f, false, 100, 100, 0, 0)));
        QVERIFY(!doc->hasPageText(page));
    }
}

void TestRender::closedDocumentRendersNothing()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    doc->closeDocument();
    QSignalSpy errors(doc, &KyDocument::errorOccurred);
    QVERIFY(doc->renderPageToImage(0, 1.0, false, 100, 100, 0, 0, 612, 792).isNull());
    QCOMPARE(errors.count(), 1);
    // Only the start of the message is fixed; what follows the colon is left open.
    QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("文档未打开: ")));
}

void TestRender::renderFillsPageText()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    QVERIFY(!doc->hasPageText(0));
    {
        // The tile is only 50 units wide, yet the text checked below runs well beyond it: a
        // rendering of any part brings the text of the whole page.
        QVERIFY(!doc->renderPageToImage(0, 1.0, false, 50, 50, 0, 0, 612, 792).isNull());
        // The text follows from the rendering's record on a thread of its own,
        // which never needs the engine.
        QMutexLocker engine(&doc->engineMutex());
        // This also waits for the page text. This thread holds the engine's mutex meanwhile, so
        // text reading that needed the engine could not finish here.
        doc->waitForCacheWrites();
        QVERIFY(doc->hasPageText(0));
    }
    QString text;
    QStringList fonts;
    QList<float> sizes;
    for (const text_line_record &block : doc->pageText(0)) {
        for (const text_char_record &ch : block.chars) {
            text.append(ch.ch());
            QVERIFY(ch.box().width() > 0 && ch.box().height() > 0);
            QCOMPARE(ch.color(), QColor(Qt::black));
            // Names and sizes are appended together, so sizes.at(i) is the size of the first
            // character met in fonts.at(i).
            if (!fonts.contains(block.fontName(ch))) {
                fonts.append(block.fontName(ch));
                sizes.append(ch.size);
            }
        }
    }
    // Each line's font by its name and size.
    QCOMPARE(fonts.size(), 2);
    QVERIFY2(fonts.at(0).contains(QLatin1String("Helvetica")), qPrintable(fonts.at(0)));
    QCOMPARE(sizes.at(0), 28.0f);
    QVERIFY2(fonts.at(1).contains(QLatin1String("Times")), qPrintable(fonts.at(1)));
    QCOMPARE(sizes.at(1), 14.0f);
    QVERIFY2(text.contains(QLatin1String("Rendering check")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("lazy dog")));
}

void TestRender::cacheFolderIsPrivate()
{
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    const QString path = doc->getImageCachePath(0, 1.0f, false, 10, 10, 0, 0);
    const QString reader = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1String("/reader");
    QVERIFY(path.startsWith(reader + QLatin1Char('/')));
    for (const QString &folder : {reader, QFileInfo(path).path()}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask leaves only the permission bits, without the file type that st_mode also holds.
        // 0700 lets the owner alone in.
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
}

void TestRender::missingCacheFolderDisablesCaching()
{
    // The cache location exists as a file: no folder can be made below it.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    // Makes sure the new location is in effect before the document is opened; otherwise the test
    // would run on the usual, working folder.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) != cache);

    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_drawing, &owner);
    QVERIFY(doc);
    QSignalSpy errors(doc, &KyDocument::errorOccurred);
    // An empty path stands for no caching. Code that joined a file name to an empty folder would
    // get a relative path, which is why the working directory is checked below.
    QVERIFY(doc->getImageCachePath(0, 1.0f, false, 10, 10, 0, 0).isEmpty());
    const QImage image = doc->getCachedPageImage(0, 1.0f, false, 100, 100, 0, 0, 612, 792);
    QVERIFY(!image.isNull());
    // Rendering without a cache is not a failure to the user: the image comes back and no error is
    // reported.
    QCOMPARE(errors.count(), 0);
    // Nothing was written in the working directory instead.
    QVERIFY(!QFileInfo::exists(QStringLiteral("page_0_1.00_100x100_0_0.jpg")));
    qputenv("XDG_CACHE_HOME", previous);
}

QUILLO_TEST_MAIN(TestRender)
#include "tst_render.moc"
