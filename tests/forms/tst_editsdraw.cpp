#include "quillotest.h"

#include "documentcopy.h"
#include "imagerenderworker.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kywatermarkmodel.h"
#include "outsidetools.h"
#include "searchwait.h"
#include "sharpness.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Every edit that changes the pages of an open document leaves each page
// drawable at once, before anything is saved: the pages are drawn the way the
// view draws them (the render worker, through the page-image cache), each
// shows what the edit put there, and a search reads their text. A generated
// document keeps even its page operations in memory until its first save as;
// a file of the user's has them saved at once, and is drawn from the file read
// again.
class EditsDrawTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPageDrawsAfterTheEdit_data();
    void everyPageDrawsAfterTheEdit();

public:
    // What a page drawn after the edit must show, against the pages drawn before it.
    struct Expected
    {
        enum Kind {
            Same,     // the page `source` as it was
            Stamped,  // the page `source` with new ink inside `region` (fractions of the page)
            Rotated,  // the page `source` turned a quarter: its sides swapped, its ink kept
            Cropped,  // part of the page `source`: smaller, still with its ink
            Blank,    // a new empty page
            Inserted, // a page of the inserted document
        };
        Kind kind;
        int source = -1;
        QRectF region;
    };
    using Edit = std::function<void(KyDocument &, const EditsDrawTest &)>;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    // The pages of the document drawn through the render worker, as the view asks
    // for them; a null image for a page that could not be drawn.
    static QList<QImage> drawPages(KyDocument &doc);

    QTemporaryDir m_dir;
    int m_serial = 0;
};

Q_DECLARE_METATYPE(EditsDrawTest::Edit)
Q_DECLARE_METATYPE(QList<EditsDrawTest::Expected>)

namespace {

using Expected = EditsDrawTest::Expected;

// The band of the page where the centre header goes, and the middle, where a
// watermark that is not tiled goes.
const QRectF kHeaderBand(0.25, 0.0, 0.5, 0.07);
const QRectF kMiddle(0.3, 0.35, 0.4, 0.3);

// The pages after the edit, in order.
QList<Expected> pagesAs(QList<Expected> pages)
{
    return pages;
}

// Each of the three pages of the sample with new ink in the region.
QList<Expected> allStamped(const QRectF &region)
{
    return { { Expected::Stamped, 0, region }, { Expected::Stamped, 1, region }, { Expected::Stamped, 2, region } };
}

QList<Expected> unchanged()
{
    return { { Expected::Same, 0 }, { Expected::Same, 1 }, { Expected::Same, 2 } };
}

void setTextWatermark(KyWaterMarkModel *model, const QString &text, int position)
{
    model->setTextOrPic(1);
    model->setTextContent(text);
    model->setFontSize(40);
    model->setMode(KyWaterMarkModel::NoTiling);
    model->setPosition(position);
}

void setPictureWatermark(KyWaterMarkModel *model, const QString &picture, int position)
{
    model->setTextOrPic(2);
    model->setImagePath(picture);
    model->setMode(KyWaterMarkModel::NoTiling);
    model->setPosition(position);
}

int changedPixels(const QImage &before, const QImage &after, const QRect &area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 96)
                ++changed;
        }
    }
    return changed;
}

QRect pixelsOf(const QImage &image, const QRectF &fraction)
{
    return QRect(int(fraction.x() * image.width()), int(fraction.y() * image.height()),
                 int(fraction.width() * image.width()), int(fraction.height() * image.height()))
        .intersected(image.rect());
}

// Why the page drawn does not show what it should; empty when it does.
QString mismatch(const Expected &expected, const QList<QImage> &before, const QImage &after)
{
    if (after.isNull())
        return QStringLiteral("the page was not drawn");
    const int ink = Sharpness::darkPixels(after);
    if (expected.kind == Expected::Blank)
        return ink == 0 ? QString() : QStringLiteral("a blank page with %1 dark pixels").arg(ink);
    if (expected.kind == Expected::Inserted)
        return ink > 200 ? QString() : QStringLiteral("an inserted page with %1 dark pixels").arg(ink);
    const QImage &was = before.at(expected.source);
    const int wasInk = Sharpness::darkPixels(was);
    const QString sizes = QStringLiteral("%1 x %2 drawn, %3 x %4 before")
                              .arg(after.width())
                              .arg(after.height())
                              .arg(was.width())
                              .arg(was.height());
    switch (expected.kind) {
    case Expected::Same:
    case Expected::Stamped: {
        if (after.size() != was.size())
            return sizes;
        const int everywhere = changedPixels(was, after, after.rect());
        if (expected.kind == Expected::Same)
            return everywhere == 0 ? QString() : QStringLiteral("%1 pixels changed").arg(everywhere);
        const int inside = changedPixels(was, after, pixelsOf(after, expected.region));
        return inside > 200 ? QString() : QStringLiteral("%1 pixels changed where the stamp goes").arg(inside);
    }
    case Expected::Rotated:
        if (after.size() != was.size().transposed())
            return sizes;
        return qAbs(ink - wasInk) <= wasInk / 20 ? QString()
                                                 : QStringLiteral("%1 dark pixels, %2 before").arg(ink).arg(wasInk);
    case Expected::Cropped:
        if (after.width() >= was.width() || after.height() >= was.height())
            return sizes;
        return ink > wasInk / 2 ? QString() : QStringLiteral("%1 dark pixels, %2 before").arg(ink).arg(wasInk);
    default:
        return QStringLiteral("unknown expectation");
    }
}

} // namespace

void EditsDrawTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    ImageRenderWorker::ensure();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path(QStringLiteral("picture.png"))));
    QVERIFY(OutsideTools::makeLabelledPdf(path(QStringLiteral("inserted.pdf")),
                                          { QStringLiteral("Inserted one"), QStringLiteral("Inserted two") },
                                          QStringLiteral("0 0 595 842")));
}

QList<QImage> EditsDrawTest::drawPages(KyDocument &doc)
{
    ImageRenderWorker *worker = ImageRenderWorker::ensure();
    const int count = doc.getPageCount();
    QList<QImage> pages(count);
    QList<bool> arrived(count, false);
    // The worker tells from its own thread: the images are taken in here, on
    // this one.
    QObject receiver;
    connect(worker, &ImageRenderWorker::imageRendered, &receiver,
            [&](KyDocument *document, bool, int page, int, int, int, int, float, const QImage &image, quint64) {
                if (document == &doc && page >= 0 && page < count && !arrived.at(page)) {
                    arrived[page] = true;
                    pages[page] = image;
                }
            },
            Qt::QueuedConnection);
    for (int page = 0; page < count; ++page) {
        const QSizeF size = doc.getPageSize(page);
        ImageRenderWorker::Job job;
        job.document = &doc;
        job.page = page;
        job.scale = 1.0f;
        job.width = job.pdfWidth = float(size.width());
        job.height = job.pdfHeight = float(size.height());
        ImageRenderWorker::post(job);
    }
    // Pages that never come back are reported as not drawn.
    if (!QTest::qWaitFor([&] { return !arrived.contains(false); }, 60000))
        qWarning() << "pages not drawn in time:" << arrived;
    return pages;
}

void EditsDrawTest::everyPageDrawsAfterTheEdit_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QString>("found"); // a text that a search then finds

    struct Row
    {
        const char *name;
        Edit edit;
        QList<Expected> expected;
        QString found = QStringLiteral("sample document");
        bool savedFirst = false; // the edit saves the file on the way: a user's file only
    };
    const QList<Row> rows = {
        { "header",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.headerFooterSetModel()->setCenterHeaderText(QStringLiteral("QUILLO HEADER"));
              doc.updateHeaderFooterToDocument();
          },
          allStamped(kHeaderBand), QStringLiteral("QUILLO HEADER") },
        { "header taken off again",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.headerFooterSetModel()->setCenterHeaderText(QStringLiteral("QUILLO HEADER"));
              doc.updateHeaderFooterToDocument();
              doc.clearHeaderFooter();
          },
          unchanged() },
        { "text watermark above",
          [](KyDocument &doc, const EditsDrawTest &) {
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("QUILLO MARK"), KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
          },
          allStamped(kMiddle), QStringLiteral("QUILLO MARK") },
        { "text watermark below",
          [](KyDocument &doc, const EditsDrawTest &) {
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("QUILLO MARK"), KyWaterMarkModel::BelowPage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
          },
          allStamped(kMiddle), QStringLiteral("QUILLO MARK") },
        { "picture watermark above",
          [](KyDocument &doc, const EditsDrawTest &test) {
              setPictureWatermark(doc.waterMarkModel(), test.path(QStringLiteral("picture.png")),
                                  KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
          },
          allStamped(kMiddle) },
        { "picture watermark below",
          [](KyDocument &doc, const EditsDrawTest &test) {
              setPictureWatermark(doc.waterMarkModel(), test.path(QStringLiteral("picture.png")),
                                  KyWaterMarkModel::BelowPage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
          },
          allStamped(kMiddle) },
        { "watermark preview of one page",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.beginDecorationEdit();
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("PREVIEW"), KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(1);
              doc.confirmAfterAddWater();
          },
          pagesAs({ { Expected::Same, 0 }, { Expected::Stamped, 1, kMiddle }, { Expected::Same, 2 } }),
          QStringLiteral("PREVIEW") },
        { "watermark preview cancelled",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.beginDecorationEdit();
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("PREVIEW"), KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(1);
              doc.confirmAfterAddWater();
              doc.cancelDecorationEdit();
          },
          unchanged() },
        { "saved header and watermark taken off",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.headerFooterSetModel()->setCenterHeaderText(QStringLiteral("QUILLO HEADER"));
              doc.updateHeaderFooterToDocument();
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("QUILLO MARK"), KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
              QCOMPARE(doc.saveDocument(), 0);
              doc.clearHeaderFooter();
              doc.clearWaterMark();
          },
          unchanged(), QStringLiteral("sample document"), true },
        { "page turned", [](KyDocument &doc, const EditsDrawTest &) { doc.updatePageRotate(1, 1, 2, 90); },
          pagesAs({ { Expected::Same, 0 }, { Expected::Rotated, 1 }, { Expected::Same, 2 } }) },
        { "pages cropped",
          [](KyDocument &doc, const EditsDrawTest &) { doc.cropPage(0, 2, 2, 0.0f, 0.0f, 0.8f, 0.5f); },
          pagesAs({ { Expected::Cropped, 0 }, { Expected::Cropped, 1 }, { Expected::Cropped, 2 } }) },
        { "blank page inserted",
          [](KyDocument &doc, const EditsDrawTest &) { doc.addBlankPage(0, 1, QSize()); },
          pagesAs({ { Expected::Same, 0 }, { Expected::Blank }, { Expected::Same, 1 }, { Expected::Same, 2 } }) },
        { "document inserted",
          [](KyDocument &doc, const EditsDrawTest &test) {
              doc.insertDocToCurrentDoc(QUrl::fromLocalFile(test.path(QStringLiteral("inserted.pdf"))), 1);
          },
          pagesAs({ { Expected::Same, 0 },
                    { Expected::Inserted },
                    { Expected::Inserted },
                    { Expected::Same, 1 },
                    { Expected::Same, 2 } }) },
        { "page deleted", [](KyDocument &doc, const EditsDrawTest &) { doc.deletePage(1, 1); },
          pagesAs({ { Expected::Same, 0 }, { Expected::Same, 2 } }) },
        { "header, then a page deleted",
          [](KyDocument &doc, const EditsDrawTest &) {
              doc.headerFooterSetModel()->setCenterHeaderText(QStringLiteral("QUILLO HEADER"));
              doc.updateHeaderFooterToDocument();
              doc.deletePage(0, 0);
          },
          pagesAs({ { Expected::Stamped, 1, kHeaderBand }, { Expected::Stamped, 2, kHeaderBand } }),
          QStringLiteral("QUILLO HEADER") },
        { "watermark, then a blank page inserted",
          [](KyDocument &doc, const EditsDrawTest &) {
              setTextWatermark(doc.waterMarkModel(), QStringLiteral("QUILLO MARK"), KyWaterMarkModel::AbovePage);
              doc.updateWaterMarkToDocument(-1);
              doc.confirmAfterAddWater();
              doc.addBlankPage(2, 1, QSize());
          },
          pagesAs({ { Expected::Stamped, 0, kMiddle },
                    { Expected::Stamped, 1, kMiddle },
                    { Expected::Stamped, 2, kMiddle },
                    { Expected::Blank } }),
          QStringLiteral("QUILLO MARK") },
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, user's file", row.name) << row.edit << row.expected << row.found;
        if (!row.savedFirst)
            QTest::addRow("%s, generated document", row.name) << row.edit << row.expected << row.found;
    }
}

void EditsDrawTest::everyPageDrawsAfterTheEdit()
{
    QFETCH(Edit, edit);
    QFETCH(QList<Expected>, expected);
    QFETCH(QString, found);
    // A generated document lives in the program's transfer folder.
    const bool generated = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("generated document"));
    const QString folder = generated ? path(QStringLiteral("cache/Quillo/tempTransferFiles/%1").arg(++m_serial))
                                     : path(QStringLiteral("files/%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = QDir(folder).filePath(QStringLiteral("sample.pdf"));
    auto doc = openDocumentCopy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), copy);
    QVERIFY(doc);
    QCOMPARE(doc->isFileCreatFromClipBoard(), generated);
    const QByteArray fileBefore = OutsideTools::fileHash(copy);

    const QList<QImage> before = drawPages(*doc);
    QCOMPARE(before.size(), 3);
    for (const QImage &page : before)
        QVERIFY(!page.isNull() && Sharpness::darkPixels(page) > 200);

    edit(*doc, *this);

    const QList<QImage> after = drawPages(*doc);
    QCOMPARE(after.size(), expected.size());
    QStringList faults;
    for (int page = 0; page < after.size(); ++page) {
        const QString fault = mismatch(expected.at(page), before, after.at(page));
        if (!fault.isEmpty())
            faults << QStringLiteral("page %1: %2").arg(page + 1).arg(fault);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The pages' text is read as well: a search finds what the edit left.
    QSignalSpy located(doc.get(), &KyDocument::searchResultLocated);
    QVERIFY(SearchWait::search(*doc, found));
    QCOMPARE(located.count(), 1);
    // A generated document's file is not written before its save as.
    if (generated)
        QCOMPARE(OutsideTools::fileHash(copy), fileBefore);
}

QUILLO_TEST_MAIN(EditsDrawTest)
#include "tst_editsdraw.moc"
