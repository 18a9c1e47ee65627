#include "quillotest.h"

#include "enginerender.h"
#include "hostilefixtures.h"
#include "ky_content_budget.h"
#include "ky_context.h"
#include "ky_engine_memory.h"
#include "ky_render.h"
#include "ky_widget_picture.h"
#include "rv_compress_raster.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <unistd.h>

namespace {
constexpr qint64 kMegabyteKb = 1024;

// The text of a page record: the page's own, its annotations' and its fields'.
QString recordText(fz_context *ctx, const ky_page_record *record)
{
    ky_page_text *text = ky_render_record_text(ctx, record);
    if (!text)
        return QString();
    QString out;
    for (int i = 0; i < text->char_count; ++i)
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&text->chars[i].c), 1);
    ky_text_free(text);
    return out;
}

// A file of one stream, object 2, with the given dictionary entries and
// stored bytes (and no table of objects: the engine finds the object).
QByteArray streamFile(const QByteArray &entries, const QByteArray &data)
{
    return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< " + entries + " /Length "
        + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n%%EOF\n";
}

// The file opened by the engine; null, with the engine's message, on failure.
fz_document *openFile(fz_context *ctx, const QString &path, QByteArray *error)
{
    const QByteArray name = QFile::encodeName(path);
    fz_document *doc = nullptr;
    fz_try(ctx)
        doc = fz_open_document(ctx, name.constData());
    fz_catch(ctx)
        *error = fz_caught_message(ctx);
    return doc;
}

// Deflated with zlib's header, as /FlateDecode reads it.
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}
} // namespace

// The drawings of annotations and form fields are held to the budget of a
// page's content: one that decodes to far more than its stored bytes could
// hold is left out wherever the page is drawn, and the page's own content and
// its other annotations still draw.
class TestContentBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void streamsAreHeldToTheBudget_data();
    void streamsAreHeldToTheBudget();
    void anOversizedDrawingIsLeftOut_data();
    void anOversizedDrawingIsLeftOut();
    void aBrokenDrawingLeavesThePageAlone();

private:
    QTemporaryDir m_dir;
    fz_context *m_ctx = nullptr;
};

void TestContentBudget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    m_ctx = baseContext();
    QVERIFY(m_ctx);
}

void TestContentBudget::streamsAreHeldToTheBudget_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("fits");
    const QByteArray drawing = "BT /F1 12 Tf 10 15 Td (a drawing) Tj ET";
    QTest::newRow("plain instructions") << QByteArray() << drawing << true;
    QTest::newRow("deflated instructions") << QByteArray("/Filter /FlateDecode") << deflated(drawing) << true;
    // 31 MB from 31 KB: below the 32 MB any stream may hold.
    QTest::newRow("31 MB of spaces") << QByteArray("/Filter /FlateDecode")
                                     << deflated(QByteArray(31 << 20, ' ')) << true;
    // 64 MB from 64 KB: a thousand times its bytes and more than 32 MB.
    QTest::newRow("64 MB of spaces") << QByteArray("/Filter /FlateDecode")
                                     << deflated(QByteArray(64 << 20, ' ')) << false;
    QTest::newRow("a fax stream of the usual width")
        << QByteArray("/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>") << QByteArray(64, '\0') << true;
    // Its decoder alone would take 250 MB before it gives a byte.
    QTest::newRow("a fax stream a billion columns wide")
        << QByteArray("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1000000000 >>")
        << QByteArray(64, '\0') << false;
    QTest::newRow("fax abbreviated in a chain")
        << QByteArray("/Filter [/AHx /CCF] /DecodeParms [null << /Columns 1000000000 >>]")
        << QByteArray("00000000>") << false;
    QTest::newRow("a predictor of a thousand columns")
        << QByteArray("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1000 >>")
        << deflated(QByteArray(1001 * 4, '\0')) << true;
    QTest::newRow("a predictor of 200 million columns")
        << QByteArray("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 200000000 >>")
        << deflated(QByteArray(4096, '\0')) << false;
}

// What a stream may decode to follows from its stored bytes; a decoder that
// would need more than that to start is refused before it is opened: with
// the engine allowed no more than 64 MB beyond what it holds, checking never
// fails for want of memory.
void TestContentBudget::streamsAreHeldToTheBudget()
{
    QFETCH(QByteArray, entries);
    QFETCH(QByteArray, data);
    QFETCH(bool, fits);
    const QByteArray file = streamFile(entries, data);
    fz_stream *bytes = nullptr;
    pdf_document *doc = nullptr;
    pdf_obj *stream = nullptr;
    fz_var(bytes);
    fz_var(doc);
    fz_try(m_ctx)
    {
        bytes = fz_open_memory(m_ctx, reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()));
        doc = pdf_open_document_with_stream(m_ctx, bytes);
        stream = pdf_new_indirect(m_ctx, doc, 2, 0);
    }
    fz_always(m_ctx)
        fz_drop_stream(m_ctx, bytes);
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    QVERIFY(pdf_is_stream(m_ctx, stream));

    const size_t limit = ky_engine_memory_limit();
    ky_engine_set_memory_limit(ky_engine_memory_in_use() + (size_t(64) << 20));
    int found = -1;
    QByteArray error;
    fz_var(found);
    fz_try(m_ctx)
        found = ky_content_budget_stream_fits(m_ctx, stream);
    fz_catch(m_ctx)
        error = fz_caught_message(m_ctx);
    ky_engine_set_memory_limit(limit);
    pdf_drop_obj(m_ctx, stream);
    pdf_drop_document(m_ctx, doc);
    QVERIFY2(error.isEmpty(), error.constData());
    QCOMPARE(found, int(fits));
}

void TestContentBudget::anOversizedDrawingIsLeftOut_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QString>("keptText");
    // Found by the fuzzers: a text field whose drawing is a fax stream that
    // decodes to 750 MB; the page's other fields still draw.
    QTest::newRow("a field's drawing of 750 MB")
        << QStringLiteral("hostile/widget-appearance-750mb.pdf") << QString()
        << QStringLiteral("Application form test page") << QStringLiteral("red");
    QTest::newRow("a field's fax stream a billion columns wide")
        << QString() << QStringLiteral("field_drawing_fax") << QStringLiteral("page text")
        << QStringLiteral("kept drawing");
    QTest::newRow("a field's predictor of 200 million columns")
        << QString() << QStringLiteral("field_drawing_predictor") << QStringLiteral("page text")
        << QStringLiteral("kept drawing");
    QTest::newRow("a stamp's drawing inflated twice to 256 MB")
        << QString() << QStringLiteral("note_drawing_bomb") << QStringLiteral("page text")
        << QStringLiteral("kept drawing");
}

// The page is recorded, its text read and its thumbnail drawn (annotations
// and fields included) as the views do it, the field's picture made as the
// form view makes it, and the page rasterised as compression does: the
// drawing over the budget is never decoded, the rest of the page is there,
// and the process stays within a few tens of megabytes of where it was.
void TestContentBudget::anOversizedDrawingIsLeftOut()
{
    QFETCH(QString, fixture);
    QFETCH(QString, kind);
    QFETCH(QString, pageText);
    QFETCH(QString, keptText);
    const QString path = m_dir.filePath(QStringLiteral("drawing.pdf"));
    QFile::remove(path);
    if (fixture.isEmpty())
        QVERIFY(HostileFixtures::writeOne(kind, path));
    else
        QVERIFY(QFile::copy(QStringLiteral(QUILLO_TEST_FIXTURES "/") + fixture, path));

    QByteArray error;
    fz_document *doc = openFile(m_ctx, path, &error);
    QVERIFY2(doc, error.constData());
    pdf_document *pdf = pdf_document_from_fz_document(m_ctx, doc);
    QVERIFY(pdf);
    QVERIFY(HostileFixtures::resetPeakMemory());
    const qint64 before = HostileFixtures::peakMemoryKb(::getpid());

    ky_page_record *record = nullptr;
    QCOMPARE(ky_render_record_page(m_ctx, doc, 0, &record), int(KY_RENDER_OK));
    const QString text = recordText(m_ctx, record);
    QVERIFY2(text.contains(pageText), qPrintable(text));
    QVERIFY2(text.contains(keptText), qPrintable(text));
    ky_render_view view{};
    view.view_w = 150;
    view.view_h = 200;
    view.w = 150;
    view.h = 200;
    view.dpi = 96;
    view.with_annots = 1;
    QImage thumbnail;
    QCOMPARE(ky_render_draw_record(m_ctx, record, &view, EngineRender::intoImage, &thumbnail), int(KY_RENDER_OK));
    QVERIFY(!thumbnail.isNull());
    ky_render_drop_record(m_ctx, record);

    // Each annotation and field alike: the one over the budget has no picture.
    int refused = 0;
    int kept = 0;
    fz_page *page = nullptr;
    fz_var(page);
    fz_try(m_ctx)
    {
        page = fz_load_page(m_ctx, doc, 0);
        pdf_page *loaded = pdf_page_from_fz_page(m_ctx, page);
        for (pdf_annot *annot = pdf_first_annot(m_ctx, loaded); annot; annot = pdf_next_annot(m_ctx, annot))
            ++(ky_content_budget_annot_fits(m_ctx, annot) ? kept : refused);
        for (pdf_annot *widget = pdf_first_widget(m_ctx, loaded); widget; widget = pdf_next_widget(m_ctx, widget)) {
            fz_pixmap *picture = nullptr;
            fz_try(m_ctx)
                picture = ky_new_widget_picture(m_ctx, widget, KY_WIDGET_PICTURE_ZOOM);
            fz_catch(m_ctx)
                picture = nullptr;
            ++(picture ? kept : refused);
            fz_drop_pixmap(m_ctx, picture);
        }
    }
    fz_always(m_ctx)
        fz_drop_page(m_ctx, page);
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    QCOMPARE(refused, 1);
    QVERIFY(kept >= 1);

    const QByteArray rasterised = QFile::encodeName(m_dir.filePath(QStringLiteral("rasterised.pdf")));
    QCOMPARE(rv_compress_by_rasterising(m_ctx, pdf, rasterised.constData(), 1, 100), 0);
    fz_drop_document(m_ctx, doc);

    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    if (!QuilloTest::kSanitizerAllocator)
        QVERIFY2(peak - before < 64 * kMegabyteKb,
                 qPrintable(QStringLiteral("%1 MB more at the peak").arg((peak - before) / kMegabyteKb)));
}

// A drawing that breaks off in bad data is no drawing over the budget: it runs
// as far as it reads, as the engine runs it, and the page records whole.
void TestContentBudget::aBrokenDrawingLeavesThePageAlone()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.pdf"));
    QFile::remove(path);
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("field_drawing_broken"), path));
    QByteArray error;
    fz_document *doc = openFile(m_ctx, path, &error);
    QVERIFY2(doc, error.constData());
    ky_page_record *record = nullptr;
    QCOMPARE(ky_render_record_page(m_ctx, doc, 0, &record), int(KY_RENDER_OK));
    const QString text = recordText(m_ctx, record);
    ky_render_drop_record(m_ctx, record);
    QVERIFY2(text.contains(QStringLiteral("page text")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("kept drawing")), qPrintable(text));

    int fits = -1;
    fz_page *page = nullptr;
    fz_var(page);
    fz_var(fits);
    fz_try(m_ctx)
    {
        page = fz_load_page(m_ctx, doc, 0);
        fits = ky_content_budget_annot_fits(m_ctx, pdf_first_widget(m_ctx, pdf_page_from_fz_page(m_ctx, page)));
    }
    fz_always(m_ctx)
        fz_drop_page(m_ctx, page);
    fz_catch(m_ctx)
        fits = -1;
    fz_drop_document(m_ctx, doc);
    QCOMPARE(fits, 1);
}

QUILLO_TEST_MAIN(TestContentBudget)
#include "tst_content_budget.moc"
