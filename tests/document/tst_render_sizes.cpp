#include "quillotest.h"

#include "enginerender.h"
#include "ky_context.h"
#include "ky_render.h"
#include "kydocument.h"
#include "outsidetools.h"
#include "renderfixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>

// Rendered pages have the size mutool draws them at the same resolution, and
// tiles the size of the area they cover.
class TestRenderSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholePageAsMutool_data();
    void wholePageAsMutool();
    void tileCoversItsArea_data();
    void tileCoversItsArea();
    void pixelRounding();
    void thinStripWithinBudget();
    void contentFarLargerThanItsBytesIsNotDrawn_data();
    void contentFarLargerThanItsBytesIsNotDrawn();

private:
    QTemporaryDir m_dir;
    QString m_letter;
    QString m_a4;
};

void TestRenderSizes::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_letter = m_dir.filePath(QStringLiteral("letter.pdf"));
    m_a4 = m_dir.filePath(QStringLiteral("a4.pdf"));
    QVERIFY(RenderFixtures::makeDrawing(m_letter));
    QVERIFY(RenderFixtures::makeColourPage(m_a4, 595, 842, QStringLiteral("0 0.5 1")));
}

void TestRenderSizes::cleanupTestCase()
{
    qputenv("QUILLO_RENDER_DPI", "96");
}

void TestRenderSizes::wholePageAsMutool_data()
{
    QTest::addColumn<bool>("letter");
    QTest::addColumn<int>("dpi");
    for (const int dpi : {72, 96, 100, 120, 144, 150, 200, 300}) {
        QTest::addRow("letter %d dpi", dpi) << true << dpi;
        QTest::addRow("a4 %d dpi", dpi) << false << dpi;
    }
}

void TestRenderSizes::wholePageAsMutool()
{
    QFETCH(bool, letter);
    QFETCH(int, dpi);
    const QString path = letter ? m_letter : m_a4;
    const QImage reference = RenderFixtures::mutoolDraw(path, 1, dpi);
    QVERIFY(!reference.isNull());

    qputenv("QUILLO_RENDER_DPI", QByteArray::number(dpi));
    QObject owner;
    KyDocument *doc = RenderFixtures::open(path, &owner);
    QVERIFY(doc);
    const QSizeF points = doc->getPageSize(0);
    const float w = float(points.width());
    const float h = float(points.height());
    const QImage image = doc->renderPageToImage(0, 1.0, false, w, h, 0, 0, w, h);
    QCOMPARE(image.size(), reference.size());
    // The same picture, not one stretched by a pixel.
    const double diff = RenderFixtures::meanAbsDiff(image, reference, 0, 0);
    QVERIFY2(diff >= 0 && diff < 1.0, qPrintable(QString::number(diff)));
}

void TestRenderSizes::tileCoversItsArea_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRectF>("tile");
    QTest::newRow("whole units") << 96 << QRectF(100, 200, 300, 150);
    QTest::newRow("fractional offset") << 96 << QRectF(100.6, 200.7, 300, 150);
    QTest::newRow("fractional offset and size") << 150 << QRectF(33.3, 47.9, 250.25, 99.5);
    QTest::newRow("from a quarter pixel") << 300 << QRectF(0.06, 0.06, 72, 72);
}

void TestRenderSizes::tileCoversItsArea()
{
    QFETCH(int, dpi);
    QFETCH(QRectF, tile);
    qputenv("QUILLO_RENDER_DPI", QByteArray::number(dpi));
    QObject owner;
    KyDocument *doc = RenderFixtures::open(m_letter, &owner);
    QVERIFY(doc);
    const QImage image = doc->renderPageToImage(0, 1.0, false, float(tile.width()), float(tile.height()),
                                                float(tile.x()), float(tile.y()), 612, 792);
    const double zoom = dpi / 72.0;
    QCOMPARE(image.width(), int(std::ceil(tile.width() * zoom - 0.001)));
    QCOMPARE(image.height(), int(std::ceil(tile.height() * zoom - 0.001)));
}

void TestRenderSizes::pixelRounding()
{
    QCOMPARE(ky_render_pixels(792.0 * 150 / 72), 1650);
    QCOMPARE(ky_render_pixels(1649.9999), 1650);
    QCOMPARE(ky_render_pixels(1650.0001), 1650);
    QCOMPARE(ky_render_pixels(1650.2), 1651);
    QCOMPARE(ky_render_pixels(0), 0);
    QCOMPARE(ky_render_pixels(-3), 0);
    QCOMPARE(ky_render_pixels(1e300), INT_MAX);
    QCOMPARE(ky_render_pixels(std::nan("")), 0);
    // A request beyond the budget is drawn smaller, never larger than the budget.
    const double zoom = ky_render_fit_budget(2.0, 360000, 360000);
    QVERIFY(zoom > 0 && zoom < 2.0);
    QVERIFY(double(ky_render_pixels(360000 * zoom)) * ky_render_pixels(360000 * zoom) <= KY_RENDER_MAX_PIXELS);
    QCOMPARE(ky_render_fit_budget(2.0, 612, 792), 2.0);
}

namespace {
// Records the size asked for and refuses it, as a target short of memory does.
unsigned char *recordSize(void *opaque, int width, int height, int *stride)
{
    *static_cast<QSize *>(opaque) = QSize(width, height);
    *stride = 0;
    return nullptr;
}

} // namespace

void TestRenderSizes::thinStripWithinBudget()
{
    // The whole width of a page shown a billion units wide, a sliver of its
    // height: the area is within the budget, its rounded size far beyond.
    fz_context *ctx = baseContext();
    const QByteArray path = QFile::encodeName(m_letter);
    fz_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
        doc = fz_open_document(ctx, path.constData());
    fz_catch(ctx)
        doc = nullptr;
    QVERIFY(doc);
    ky_render_view view{};
    view.page = 0;
    view.view_w = 1e9f;
    view.view_h = 1e9f;
    view.x = 0;
    view.y = 0;
    view.w = 1e9f;
    view.h = 1e-3f;
    view.dpi = 72;
    QSize asked;
    ky_page_record *record = nullptr;
    QCOMPARE(ky_render_record_page(ctx, doc, 0, &record), int(KY_RENDER_OK));
    ky_render_draw_record(ctx, record, &view, recordSize, &asked);
    ky_render_drop_record(ctx, record);
    fz_drop_document(ctx, doc);
    QVERIFY2(double(asked.width()) * asked.height() <= KY_RENDER_MAX_PIXELS,
             qPrintable(QStringLiteral("%1 x %2").arg(asked.width()).arg(asked.height())));
}

void TestRenderSizes::contentFarLargerThanItsBytesIsNotDrawn_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("times"); // how often it is compressed
    QTest::addColumn<bool>("unsaved"); // added in the open document, not in the file
    QTest::addColumn<int>("result");
    const QByteArray square("0 0 1 rg 10 10 100 100 re f\n");
    // 160 MB of blanks, a few kilobytes once compressed twice.
    const QByteArray blanks(160 << 20, ' ');
    QTest::newRow("a square") << square << 1 << false << int(KY_RENDER_OK);
    QTest::newRow("blanks compressed twice") << blanks << 2 << false << int(KY_RENDER_ENGINE_ERROR);
    // Content the open document holds only in memory, as a stamp or a wrapping
    // leaves it until the save, beside the file's own.
    QTest::newRow("a square added") << square << 1 << true << int(KY_RENDER_OK);
    QTest::newRow("a square added uncompressed") << square << 0 << true << int(KY_RENDER_OK);
    QTest::newRow("blanks compressed twice added") << blanks << 2 << true << int(KY_RENDER_ENGINE_ERROR);
}

// A page's content that decodes to far more than its compressed bytes could
// hold is refused, rather than read through on every drawing; content not
// written to the file yet is measured the same way.
void TestRenderSizes::contentFarLargerThanItsBytesIsNotDrawn()
{
    QFETCH(QByteArray, content);
    QFETCH(int, times);
    QFETCH(bool, unsaved);
    QFETCH(int, result);
    QByteArray data = content;
    QByteArray filters;
    for (int i = 0; i < times; ++i) {
        data = qCompress(data).mid(4); // a zlib stream without Qt's length prefix
        filters += "/FlateDecode ";
    }
    content.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("content.pdf"));
    // Added content joins the file's own, a white square, in an array.
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        unsaved ? OutsideTools::pdfStream("", "1 1 1 rg 150 150 20 20 re f\n")
                : OutsideTools::pdfStream("/Filter [" + filters + "]", data),
    }));
    fz_context *ctx = baseContext();
    fz_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
        doc = fz_open_document(ctx, QFile::encodeName(path).constData());
    fz_catch(ctx)
        doc = nullptr;
    QVERIFY(doc);
    if (unsaved) {
        pdf_document *pdf = pdf_specifics(ctx, doc);
        fz_buffer *buffer = nullptr;
        pdf_obj *dict = nullptr;
        pdf_obj *stream = nullptr;
        bool added = true;
        fz_var(buffer);
        fz_var(dict);
        fz_var(stream);
        fz_var(added);
        fz_try(ctx)
        {
            buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(data.constData()),
                                                    size_t(data.size()));
            dict = pdf_new_dict(ctx, pdf, 1);
            pdf_obj *filter = pdf_dict_put_array(ctx, dict, PDF_NAME(Filter), times);
            for (int i = 0; i < times; ++i)
                pdf_array_push(ctx, filter, PDF_NAME(FlateDecode));
            stream = pdf_add_stream(ctx, pdf, buffer, dict, 1);
            pdf_obj *page = pdf_lookup_page_obj(ctx, pdf, 0);
            pdf_obj *own = pdf_keep_obj(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
            pdf_obj *contents = pdf_dict_put_array(ctx, page, PDF_NAME(Contents), 2);
            pdf_array_push_drop(ctx, contents, own);
            pdf_array_push(ctx, contents, stream);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, stream);
            pdf_drop_obj(ctx, dict);
            fz_drop_buffer(ctx, buffer);
        }
        fz_catch(ctx)
            added = false;
        QVERIFY(added);
    }
    data.clear();
    ky_page_record *record = nullptr;
    QCOMPARE(ky_render_record_page(ctx, doc, 0, &record), result);
    QCOMPARE(record != nullptr, result == int(KY_RENDER_OK));
    if (record) {
        // The square is drawn: blue at its middle, with the view at 72 dpi.
        ky_render_view view{};
        view.view_w = 200;
        view.view_h = 200;
        view.w = 200;
        view.h = 200;
        view.dpi = 72;
        QImage image;
        QCOMPARE(ky_render_draw_record(ctx, record, &view, EngineRender::intoImage, &image), int(KY_RENDER_OK));
        QCOMPARE(image.pixelColor(60, 140), QColor(Qt::blue));
    }
    ky_render_drop_record(ctx, record);
    // Its text is not read either.
    ky_page_text *text = ky_text_extract_page(ctx, doc, 0, 200, 200);
    QCOMPARE(text != nullptr, result == int(KY_RENDER_OK));
    ky_text_free(text);
    fz_drop_document(ctx, doc);
}

QUILLO_TEST_MAIN(TestRenderSizes)
#include "tst_render_sizes.moc"
