/*
 * Runs KyPdfThumbnail on small generated PDFs and checks the returned picture, the reported size
 * and the files left in the cache folder, then loads the same pictures through QML with
 * KyPdfThumbnailProvider. An id is a path followed by "?" and parameters; it leads to a null
 * image, a transparent placeholder, a cached picture or a fresh drawing. The tests tell these
 * apart by the picture's dimensions and by the size output, which keeps its starting value unless
 * a page was drawn. PDFs stay in one temporary folder for the whole run, while the cache is
 * emptied before each test.
 */
#include "quillotest.h"

#include "kypdfthumbnail.h"
#include "kypdfthumbnailprovider.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// The "pdfthumb" image provider: the id, the fit rule, the placeholder, the
// disk cache and the asynchronous answer to QML images.
class TestThumbnailProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void malformedIdsGiveNullImages_data();
    void malformedIdsGiveNullImages();
    void parameters();
    void fitRule_data();
    void fitRule();
    void placeholderSizes_data();
    void placeholderSizes();
    void missingFileGivesPlaceholderAtTheBox();
    void rendersOnceThenReadsTheCache();
    void timeParameterSharesOneCacheFile();
    void deletedThumbnailIsRenderedAgain();
    void changedFileIsDrawnAgain();
    void damagedCacheFileIsRenderedAgain();
    void cacheFolderIsPrivate();
    void passwordProtectedFileGivesPlaceholderAndNoCache();
    void pagePastTheEndGivesPlaceholder();
    void secondPageIsDrawn();
    void qmlImageLoadsAsynchronously();

private:
    QString cacheFile(const QString &path, int page, int w, int h) const;
    QString makePdf(const QString &name, const QString &mediabox = QStringLiteral("0 0 595 842"), int pages = 1);

    // Shared by all tests and removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestThumbnailProvider::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestThumbnailProvider::init()
{
    // Qt Test calls this before each test function and each data row, so a picture found in the
    // cache was put there by the running test.
    QDir(KyPdfThumbnail::cacheFolder()).removeRecursively();
}

QString TestThumbnailProvider::cacheFile(const QString &path, int page, int w, int h) const
{
    // The folder is asked for first, which also creates it; a test can therefore write to the
    // returned path right after init() has removed the folder.
    return KyPdfThumbnail::cacheFolder() + QLatin1Char('/') + KyPdfThumbnail::cacheFileName(path, page, w, h);
}

QString TestThumbnailProvider::makePdf(const QString &name, const QString &mediabox, int pages)
{
    const QString path = m_dir.filePath(name);
    // An existing file is reused as it is, and mediabox and pages are then ignored. Tests that
    // share a name must ask for the same shape, as the two that use "two.pdf" do; a new shape
    // needs a new name. An empty result means that the file could not be made.
    if (!QFileInfo::exists(path) && !QuilloTest::makePdf(path, pages, mediabox))
        return QString();
    return path;
}

void TestThumbnailProvider::malformedIdsGiveNullImages_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("no question mark") << "/tmp/a.pdf";
    QTest::newRow("width 0") << "/tmp/a.pdf?width=0&height=52";
    QTest::newRow("no width") << "/tmp/a.pdf?height=52";
    QTest::newRow("width not a number") << "/tmp/a.pdf?width=abc&height=52";
    QTest::newRow("negative page") << "/tmp/a.pdf?width=52&height=52&page=-1";
}

void TestThumbnailProvider::malformedIdsGiveNullImages()
{
    QFETCH(QString, id);
    // A size no drawing can have, so the comparison below shows that the output was left alone.
    QSize size(-7, -7);
    QVERIFY(KyPdfThumbnail::thumbnail(id, &size).isNull());
    QCOMPARE(size, QSize(-7, -7));
}

void TestThumbnailProvider::parameters()
{
    KyPdfThumbnail::Request request;
    // The id packs several rules into one: the path is percent-decoded, so an encoded "?" stays
    // part of it; of two widths the last one wins; unknown names such as x and v are skipped.
    QVERIFY(KyPdfThumbnail::parseId("/a b/c%23%25%3F.pdf?width=10&page=3&width=20&x=1&height=99999999999&v=123?page=9",
                                    &request));
    QCOMPARE(request.path, QStringLiteral("/a b/c#%?.pdf"));
    QCOMPARE(request.width, 20);
    QCOMPARE(request.height, 0); // does not fit 32 bits
    QCOMPARE(request.page, 3);   // only the text up to a second "?" counts
}

void TestThumbnailProvider::fitRule_data()
{
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("fitted");
    // The result is cut to whole pixels, not rounded: 595 x 248 / 842 = 175.2 gives 175, and in
    // the list cell 595 x 52 / 842 = 36.7 gives 36.
    QTest::newRow("A4 portrait") << QSizeF(595, 842) << QSize(248, 248) << QSize(175, 248);
    QTest::newRow("A4 landscape") << QSizeF(842, 595) << QSize(248, 248) << QSize(248, 175);
    QTest::newRow("square") << QSizeF(500, 500) << QSize(248, 248) << QSize(248, 248);
    // The width limits here although the page is taller than wide: 164 x 1200 / 1000 = 196.8 stays
    // below 232, while filling the height would need a width of 193.
    QTest::newRow("wide box, fits by width") << QSizeF(1000, 1200) << QSize(164, 232) << QSize(164, 196);
    QTest::newRow("tall page in card") << QSizeF(595, 842) << QSize(120, 120) << QSize(84, 120);
    QTest::newRow("list cell") << QSizeF(595, 842) << QSize(52, 52) << QSize(36, 52);
    QTest::newRow("no height fits by width") << QSizeF(595, 842) << QSize(100, 0) << QSize(100, 141);
}

void TestThumbnailProvider::fitRule()
{
    QFETCH(QSizeF, page);
    QFETCH(QSize, box);
    QFETCH(QSize, fitted);
    QCOMPARE(KyPdfThumbnail::fitPage(page, box.width(), box.height()), fitted);
}

void TestThumbnailProvider::placeholderSizes_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("logo");
    // The logo is 56 pixels square and centred: (104 - 56) / 2 = 24. A box of 52 is raised to 104,
    // which leaves 24 pixels around the logo.
    QTest::newRow("list cell") << QSize(52, 52) << QSize(104, 104) << QPoint(24, 24);
    QTest::newRow("details") << QSize(248, 248) << QSize(248, 248) << QPoint(96, 96);
    // Without a height the default of 164 x 232 is used, with the logo at (164 - 56) / 2 = 54 and
    // (232 - 56) / 2 = 88.
    QTest::newRow("no height") << QSize(164, 0) << QSize(164, 232) << QPoint(54, 88);
    QTest::newRow("no box") << QSize(0, 0) << QSize(164, 232) << QPoint(54, 88);
    // The height is raised from 100 to 104 and the width follows the box's ratio: 1.64 x 104 is a
    // little over 170, cut to 170.
    QTest::newRow("low box, half-precision ratio") << QSize(164, 100) << QSize(170, 104) << QPoint(57, 24);
}

void TestThumbnailProvider::placeholderSizes()
{
    QFETCH(QSize, box);
    QFETCH(QSize, size);
    QFETCH(QPoint, logo);
    const QImage image = KyPdfThumbnail::placeholder(box.width(), box.height());
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    // The corner is transparent, so the view's own background shows around the logo.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(logo.x() - 1, logo.y() + 28)), 0); // just left of the logo
    QVERIFY(qAlpha(image.pixel(logo.x() + 28, logo.y() + 28)) > 0);  // the logo's middle
    QCOMPARE(qAlpha(image.pixel(logo.x() + 56, logo.y() + 28)), 0); // just right of it
}

void TestThumbnailProvider::missingFileGivesPlaceholderAtTheBox()
{
    QSize size(-1, -1);
    const QImage image = KyPdfThumbnail::thumbnail(m_dir.filePath("gone.pdf") + "?width=52&height=52", &size);
    QCOMPARE(image.size(), QSize(104, 104));
    // Only a drawing reports a size; a placeholder leaves the output as it was.
    QCOMPARE(size, QSize(-1, -1));
    // A file URL text is not a path.
    const QString pdf = makePdf("portrait.pdf");
    const QString url = QUrl::fromLocalFile(pdf).toString();
    // The square picture is the placeholder; the portrait page itself would come out as 175 x 248.
    QCOMPARE(KyPdfThumbnail::thumbnail(url + "?width=248&height=248").size(), QSize(248, 248));
    QVERIFY(!QFileInfo::exists(cacheFile(url, 0, 248, 248)));
}

void TestThumbnailProvider::rendersOnceThenReadsTheCache()
{
    const QString pdf = makePdf("portrait.pdf");
    QVERIFY(!pdf.isEmpty());
    QSize size;
    const QImage first = KyPdfThumbnail::thumbnail(pdf + "?width=248&height=248", &size);
    QCOMPARE(first.size(), QSize(175, 248));
    QCOMPARE(size, QSize(175, 248));
    // An opaque picture tells a drawn page from the placeholder, which has an alpha channel.
    QVERIFY(!first.hasAlphaChannel());
    QCOMPARE(QColor(first.pixel(2, 2)), QColor(Qt::white));

    const QString file = cacheFile(pdf, 0, 248, 248);
    QVERIFY(QFileInfo(file).fileName().contains("_0_248x248_"));
    QVERIFY(QFileInfo(file).fileName().endsWith(".jpg"));
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(QImage(file).size(), QSize(175, 248));
    const QDateTime written = QFileInfo(file).lastModified();

    // Longer than a second, so that writing the file again would change its time even where a file
    // system stores whole seconds only.
    QTest::qWait(1100);
    QSize again(-1, -1);
    const QImage second = KyPdfThumbnail::thumbnail(pdf + "?width=248&height=248", &again);
    QCOMPARE(second.size(), QSize(175, 248));
    // The untouched -1 shows that the second picture came from the cache.
    QCOMPARE(again, QSize(-1, -1));
    QCOMPARE(QFileInfo(file).lastModified(), written);
}

void TestThumbnailProvider::timeParameterSharesOneCacheFile()
{
    const QString pdf = makePdf("landscape.pdf", QStringLiteral("0 0 842 595"));
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=120&height=120&v=1").size(), QSize(120, 84));
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=120&height=120&v=2").size(), QSize(120, 84));
    // Exactly one file, under a name computed without v: the parameter can make a view load the
    // image again without adding a second picture.
    QCOMPARE(QDir(KyPdfThumbnail::cacheFolder()).entryList(QDir::Files),
             QStringList{ KyPdfThumbnail::cacheFileName(pdf, 0, 120, 120) });
}

// A file written again after its picture was made (saved, signed, or changed
// by another program, with no word to the cache) is drawn as it is now, and
// its old picture goes.
void TestThumbnailProvider::changedFileIsDrawnAgain()
{
    const QString pdf = makePdf("changing.pdf");
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52").size(), QSize(36, 52));
    QVERIFY(QFileInfo::exists(cacheFile(pdf, 0, 52, 52)));
    QVERIFY(QFile::remove(pdf));
    // Calls the helper in QuilloTest directly with the page turned to landscape, so that a stale
    // picture (36 x 52) and a new one (52 x 36) differ in size.
    QVERIFY(QuilloTest::makePdf(pdf, 1, QStringLiteral("0 0 842 595")));

    QSize size;
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52", &size).size(), QSize(52, 36));
    QCOMPARE(size, QSize(52, 36));
    // The name is computed after the rewrite, for the file as it is now. Finding it alone in the
    // folder shows that the old picture is gone.
    QCOMPARE(QDir(KyPdfThumbnail::cacheFolder()).entryList(QDir::Files),
             QStringList{ KyPdfThumbnail::cacheFileName(pdf, 0, 52, 52) });
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52").size(), QSize(52, 36));
}

void TestThumbnailProvider::deletedThumbnailIsRenderedAgain()
{
    const QString pdf = makePdf("portrait.pdf");
    KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52");
    const QString file = cacheFile(pdf, 0, 52, 52);
    QVERIFY(QFile::remove(file));
    QSize size;
    // The PDF has not changed, so the missing cache file alone must lead to a new drawing.
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52", &size).size(), QSize(36, 52));
    QCOMPARE(size, QSize(36, 52));
    QVERIFY(QFileInfo::exists(file));
}

void TestThumbnailProvider::damagedCacheFileIsRenderedAgain()
{
    const QString pdf = makePdf("portrait.pdf");
    const QString file = cacheFile(pdf, 0, 52, 52);
    QFile damaged(file);
    // Put in place before the first request, under the very name that request looks up.
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a jpeg");
    damaged.close();
    QSize size;
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52", &size).size(), QSize(36, 52));
    QCOMPARE(size, QSize(36, 52));
    // Read back from disk: the damaged file has been replaced, not merely passed over.
    QCOMPARE(QImage(file).size(), QSize(36, 52));
}

void TestThumbnailProvider::cacheFolderIsPrivate()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Removes the parent too, so that both levels are created anew by cacheFolder() and their
    // permissions are its doing, not left over from earlier.
    QDir(root).removeRecursively();
    const QString folder = KyPdfThumbnail::cacheFolder();
    QCOMPARE(folder, root + "/thumbnails");
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path : { root, folder }) {
        const QFileDevice::Permissions mode = QFileInfo(path).permissions();
        // Both directions count: the owner needs all three rights to use the folder, and a single
        // bit for group or others fails the test.
        QVERIFY2((mode & ownerOnly) == ownerOnly && !(mode & others), qPrintable(path));
    }
}

void TestThumbnailProvider::passwordProtectedFileGivesPlaceholderAndNoCache()
{
    const QString plain = makePdf("plain.pdf");
    const QString locked = m_dir.filePath("locked.pdf");
    // Needs the qpdf tool; its arguments are the user password, the owner password and the key
    // length. With a user password set, the file cannot be opened without one.
    QCOMPARE(QuilloTest::run("qpdf", { "--encrypt", "open1", "owner1", "256", "--", plain, locked }), 0);
    QSize size(-1, -1);
    const QImage image = KyPdfThumbnail::thumbnail(locked + "?width=248&height=248", &size);
    QCOMPARE(image.size(), QSize(248, 248));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(size, QSize(-1, -1));
    // No file is stored for a placeholder, so a later request looks at the PDF again.
    QVERIFY(!QFileInfo::exists(cacheFile(locked, 0, 248, 248)));
}

void TestThumbnailProvider::pagePastTheEndGivesPlaceholder()
{
    const QString pdf = makePdf("two.pdf", QStringLiteral("0 0 595 842"), 2);
    // Pages count from 0, so page=2 asks for a third page in a file of two.
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=52&height=52&page=2").size(), QSize(104, 104));
    QVERIFY(!QFileInfo::exists(cacheFile(pdf, 2, 52, 52)));
}

void TestThumbnailProvider::secondPageIsDrawn()
{
    const QString pdf = makePdf("two.pdf", QStringLiteral("0 0 595 842"), 2);
    QCOMPARE(KyPdfThumbnail::thumbnail(pdf + "?width=120&height=120&page=1").size(), QSize(84, 120));
    // The page number is part of the cache name, which keeps the pages of one file apart.
    QVERIFY(QFileInfo::exists(cacheFile(pdf, 1, 120, 120)));
}

void TestThumbnailProvider::qmlImageLoadsAsynchronously()
{
    // The name holds what breaks careless encoding: "#" would start a URL fragment, and "%41"
    // would turn into "A" if decoded once too often.
    const QString pdf = makePdf("季度 报告#1 %41.pdf");
    QQmlEngine engine;
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider("pdfthumb", new KyPdfThumbnailProvider);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Item { property alias a: a; property alias b: b\n"
                      "  Image { id: a; asynchronous: true }\n"
                      "  Image { id: b } }",
                      QUrl());
    // Declared after the engine, so the items are destroyed before the engine they belong to.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *a = root->property("a").value<QObject *>();
    auto *b = root->property("b").value<QObject *>();
    // An async provider answers even an image that asked to load synchronously.
    // The path goes percent-encoded, as the views write it: "#" and "%" survive.
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(pdf));
    a->setProperty("source", QString("image://pdfthumb/" + encoded + "?width=248&height=248&v=1"));
    b->setProperty("source", QString("image://pdfthumb/" + m_dir.filePath("gone.pdf") + "?width=52&height=52"));
    // No event loop has run since the source was set, so the answer cannot have been delivered
    // yet, even if the drawing is done.
    QCOMPARE(a->property("status").toInt(), 2); // Image.Loading
    QTRY_COMPARE(a->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(a->property("implicitWidth").toInt(), 175);
    QCOMPARE(a->property("implicitHeight").toInt(), 248);
    // A missing file ends as Ready with the placeholder, not as an error; the width of 104
    // confirms it.
    QTRY_COMPARE(b->property("status").toInt(), 1);
    QCOMPARE(b->property("implicitWidth").toInt(), 104);
    // Found under the plain path, so the encoded source was decoded exactly once on its way to the
    // cache.
    QVERIFY(QFileInfo::exists(cacheFile(pdf, 0, 248, 248)));
}

QUILLO_TEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnailprovider.moc"
