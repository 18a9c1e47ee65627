#include "quillotest.h"

#include "ky_context.h"
#include "ky_object_cache.h"
#include "outsidetools.h"
#include "rv_page_io.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace OutsideTools;

namespace {

// Three pages sharing a font, each with a content stream of its own.
QList<QByteArray> threePages()
{
    QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>" };
    for (int page = 0; page < 3; ++page)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(200 + 100 * page)
                       + " 300] /Contents " + QByteArray::number(6 + page) + " 0 R /Resources << /Font << /F 9 0 R >> >>"
                       + " >>";
    for (int page = 0; page < 3; ++page)
        objects << pdfStream("", "BT /F 20 Tf 20 150 Td (Page " + QByteArray::number(page + 1) + ") Tj ET");
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return objects;
}

float pageWidth(fz_context *ctx, pdf_document *doc, int page)
{
    pdf_obj *box = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, page), PDF_NAME(MediaBox));
    return pdf_array_get_real(ctx, box, 2);
}

QByteArray pageContents(fz_context *ctx, pdf_document *doc, int page)
{
    fz_buffer *buffer = pdf_load_stream(ctx, pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, page), PDF_NAME(Contents)));
    unsigned char *data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
    fz_drop_buffer(ctx, buffer);
    return bytes;
}

// What mutool shows of an object path of the file (arrays counted from 1).
QByteArray mutoolShow(const QString &path, const QString &what)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), { QStringLiteral("show"), path, what });
    if (!mutool.waitForFinished(30000))
        return QByteArray();
    return mutool.readAllStandardOutput().simplified();
}

QStringList engineWarnings;
void keepWarning(void *, const char *message)
{
    engineWarnings << QString::fromUtf8(message);
}

} // namespace

class ObjectCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unusedObjectsGoAndAreReadAgain();
    void heldObjectsStay();
    void editsStayAndAreSaved_data();
    void editsStayAndAreSaved();
    void streamOfAChangedObjectStaysParsed();

private:
    QTemporaryDir m_dir;
    QString m_source;
    pdf_document *m_doc = nullptr;
};

void ObjectCacheTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    m_source = m_dir.filePath("three.pdf");
    QVERIFY(writeRawPdf(m_source, threePages()));
}

void ObjectCacheTest::init()
{
    QCOMPARE(rv_open_pdf_file(baseContext(), QFile::encodeName(m_source).constData(), nullptr, &m_doc), 0);
}

void ObjectCacheTest::cleanup()
{
    pdf_drop_document(baseContext(), m_doc);
    m_doc = nullptr;
}

// Every page read parses its objects; released, they are read again from the
// file as they were.
void ObjectCacheTest::unusedObjectsGoAndAreReadAgain()
{
    fz_context *ctx = baseContext();
    fz_document *doc = &m_doc->super;
    QByteArray before[3];
    for (int page = 0; page < 3; ++page) {
        QCOMPARE(pageWidth(ctx, m_doc, page), 200.0f + 100 * page);
        before[page] = pageContents(ctx, m_doc, page);
        QVERIFY(before[page].contains("Page " + QByteArray::number(page + 1)));
    }
    const int parsed = ky_document_parsed_objects(ctx, doc);
    // Catalog, root node, three pages, three contents.
    QVERIFY2(parsed >= 8, qPrintable(QString::number(parsed)));
    // A few pages' objects stay for the pages after them.
    QCOMPARE(ky_document_release_objects_if_many(ctx, doc), 0);
    QCOMPARE(ky_document_parsed_objects(ctx, doc), parsed);

    QCOMPARE(ky_document_release_objects(ctx, doc), parsed);
    QCOMPARE(ky_document_parsed_objects(ctx, doc), 0);
    QVERIFY(!pdf_has_unsaved_changes(ctx, m_doc));

    // Read again in another order.
    for (int page = 2; page >= 0; --page) {
        QCOMPARE(pageWidth(ctx, m_doc, page), 200.0f + 100 * page);
        QCOMPARE(pageContents(ctx, m_doc, page), before[page]);
    }
    QCOMPARE(ky_document_parsed_objects(ctx, doc), parsed);
    QCOMPARE(ky_document_release_objects(nullptr, doc), 0);
    QCOMPARE(ky_document_release_objects(ctx, nullptr), 0);
}

// An object someone holds stays the one the document reads, and so do the
// pages loaded by the engine with everything they keep.
void ObjectCacheTest::heldObjectsStay()
{
    fz_context *ctx = baseContext();
    fz_document *doc = &m_doc->super;
    pdf_obj *second = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, pdf_lookup_page_obj(ctx, m_doc, 1)));
    fz_page *third = fz_load_page(ctx, doc, 2);

    QVERIFY(ky_document_release_objects(ctx, doc) > 0);
    QCOMPARE(pdf_resolve_indirect(ctx, pdf_lookup_page_obj(ctx, m_doc, 1)), second);
    QVERIFY(pdf_name_eq(ctx, pdf_dict_get(ctx, second, PDF_NAME(Type)), PDF_NAME(Page)));
    QCOMPARE(pdf_resolve_indirect(ctx, pdf_lookup_page_obj(ctx, m_doc, 2)),
             pdf_resolve_indirect(ctx, pdf_page_from_fz_page(ctx, third)->obj));
    QCOMPARE(fz_bound_page(ctx, third).x1, 400.0f);

    fz_drop_page(ctx, third);
    pdf_drop_obj(ctx, second);
}

void ObjectCacheTest::editsStayAndAreSaved_data()
{
    QTest::addColumn<bool>("incremental");
    QTest::newRow("saved whole") << false;
    QTest::newRow("saved as an update") << true;
}

// A changed page and a new annotation, held by nothing but the document, are
// the only copies of the edit: they stay through every release and reach the
// saved file.
void ObjectCacheTest::editsStayAndAreSaved()
{
    QFETCH(bool, incremental);
    fz_context *ctx = baseContext();
    fz_document *doc = &m_doc->super;
    pdf_obj *page = pdf_lookup_page_obj(ctx, m_doc, 0);
    pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), 90);
    pdf_obj *note = pdf_add_new_dict(ctx, m_doc, 4);
    pdf_dict_put(ctx, note, PDF_NAME(Type), PDF_NAME(Annot));
    pdf_dict_put(ctx, note, PDF_NAME(Subtype), PDF_NAME(Text));
    pdf_dict_put_rect(ctx, note, PDF_NAME(Rect), fz_make_rect(10, 10, 30, 30));
    pdf_dict_put_text_string(ctx, note, PDF_NAME(Contents), "kept note");
    pdf_obj *annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
    pdf_array_push(ctx, annots, note);
    pdf_drop_obj(ctx, note);
    // Pages read after the edit, then everything unused let go.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!pageContents(ctx, m_doc, i).isEmpty());
    ky_document_release_objects(ctx, doc);
    ky_document_release_objects(ctx, doc);

    page = pdf_lookup_page_obj(ctx, m_doc, 0);
    QCOMPARE(pdf_dict_get_int(ctx, page, PDF_NAME(Rotate)), 90);
    QCOMPARE(QByteArray(pdf_dict_get_text_string(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), 0),
                                                 PDF_NAME(Contents))),
             QByteArray("kept note"));

    const QString saved = m_dir.filePath(incremental ? "update.pdf" : "whole.pdf");
    if (incremental)
        QVERIFY(QFile::copy(m_source, saved));
    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = incremental;
    pdf_save_document(ctx, m_doc, QFile::encodeName(saved).constData(), &options);

    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageRotation(saved, 1), 90);
    QCOMPARE(pageText(saved, 3), QStringLiteral("Page 3"));
    QCOMPARE(mutoolShow(saved, QStringLiteral("trailer/Root/Pages/Kids/1/Annots/1/Contents")), QByteArray("(kept note)"));
}

// Pages packed in an object stream, one of them changed: the objects read
// from that stream stay while the others go, so the stream is never parsed
// again beside the changed page (where the engine would meet the page's old
// text and warn, once per changed object). Read again and saved, nothing is
// warned about and the file holds the change.
void ObjectCacheTest::streamOfAChangedObjectStaysParsed()
{
    const QString packed = m_dir.filePath("packed.pdf");
    QFile::remove(packed);
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--object-streams=generate"), m_source, packed }),
             0);
    fz_context *ctx = baseContext();
    pdf_document *pdf = nullptr;
    QCOMPARE(rv_open_pdf_file(ctx, QFile::encodeName(packed).constData(), nullptr, &pdf), 0);
    fz_document *doc = &pdf->super;
    void *user = nullptr;
    fz_warning_cb *const before = fz_warning_callback(ctx, &user);
    fz_set_warning_callback(ctx, keepWarning, nullptr);
    engineWarnings.clear();

    for (int page = 0; page < 3; ++page)
        QVERIFY(!pageContents(ctx, pdf, page).isEmpty());
    pdf_dict_put_int(ctx, pdf_lookup_page_obj(ctx, pdf, 1), PDF_NAME(Rotate), 90);
    const int parsed = ky_document_parsed_objects(ctx, doc);
    // The objects outside the stream go (the three content streams among
    // them); those of the stream of pages, font and tree stay.
    const int released = ky_document_release_objects(ctx, doc);
    QVERIFY2(released >= 3, qPrintable(QString::number(released)));
    QVERIFY2(parsed - released >= 5, qPrintable(QStringLiteral("%1 of %2").arg(released).arg(parsed)));
    for (int page = 2; page >= 0; --page)
        QCOMPARE(pageWidth(ctx, pdf, page), 200.0f + 100 * page);
    QCOMPARE(pdf_dict_get_int(ctx, pdf_lookup_page_obj(ctx, pdf, 1), PDF_NAME(Rotate)), 90);
    const QString saved = m_dir.filePath("packed-saved.pdf");
    pdf_write_options options = pdf_default_write_options;
    options.do_garbage = 1;
    pdf_save_document(ctx, pdf, QFile::encodeName(saved).constData(), &options);
    const QStringList warnings = engineWarnings;
    fz_set_warning_callback(ctx, before, user);
    pdf_drop_document(ctx, pdf);

    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageRotation(saved, 2), 90);
    QCOMPARE(pageText(saved, 3), QStringLiteral("Page 3"));
}

QUILLO_TEST_MAIN(ObjectCacheTest)
#include "tst_object_cache.moc"
