#include "quillotest.h"

#include "ky_context.h"
#include "ky_xref.h"
#include "outsidetools.h"
#include "rv_page_io.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QTemporaryDir>

using namespace OutsideTools;

namespace {

constexpr int kPages = 60;

// Saves the document in place as an update of the file it was read from.
void saveIncrementally(fz_context *ctx, pdf_document *doc, const QString &path)
{
    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = 1;
    pdf_save_document(ctx, doc, QFile::encodeName(path).constData(), &options);
}

void turnPage(fz_context *ctx, pdf_document *doc, int page, int degrees)
{
    pdf_dict_put_int(ctx, pdf_lookup_page_obj(ctx, doc, page), PDF_NAME(Rotate), degrees);
}

int rotation(fz_context *ctx, pdf_document *doc, int page)
{
    return pdf_dict_get_int(ctx, pdf_lookup_page_obj(ctx, doc, page), PDF_NAME(Rotate));
}

float width(fz_context *ctx, pdf_document *doc, int page)
{
    return pdf_array_get_real(ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, doc, page), PDF_NAME(MediaBox)), 2);
}

// The file read by the engine as it is; null when it cannot be.
pdf_document *openFile(const QString &path)
{
    pdf_document *doc = nullptr;
    return rv_open_pdf_file(baseContext(), QFile::encodeName(path).constData(), nullptr, &doc) == 0 ? doc : nullptr;
}

} // namespace

// A file updated with objects from all over it has a cross-reference section
// of many subsections; merged into one, every object still reads as it did.
class XrefTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aSparseUpdateIsMergedAndReadsTheSame();
    void aMergedDocumentIsUpdatedAgain();
    void aFewSubsectionsStay();

private:
    // The test file with every other page turned by an update of its own.
    QString sparselyUpdated(const QString &name);

    QTemporaryDir m_dir;
};

void XrefTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

QString XrefTest::sparselyUpdated(const QString &name)
{
    const QString path = m_dir.filePath(name);
    if (!QuilloTest::makePdf(path, kPages, QStringLiteral("0 0 300 400")))
        return QString();
    fz_context *ctx = baseContext();
    pdf_document *doc = openFile(path);
    if (!doc)
        return QString();
    bool saved = true;
    fz_try(ctx)
    {
        for (int page = 0; page < kPages; page += 2)
            turnPage(ctx, doc, page, 90);
        saveIncrementally(ctx, doc, path);
    }
    fz_catch(ctx)
        saved = false;
    pdf_drop_document(ctx, doc);
    return saved ? path : QString();
}

void XrefTest::aSparseUpdateIsMergedAndReadsTheSame()
{
    const QString path = sparselyUpdated(QStringLiteral("sparse.pdf"));
    QVERIFY(!path.isEmpty());
    fz_context *ctx = baseContext();
    pdf_document *doc = openFile(path);
    QVERIFY(doc);
    QCOMPARE(doc->num_xref_sections, 2);
    int subsections = 0;
    for (pdf_xref_subsec *sub = doc->xref_sections[0].subsec; sub; sub = sub->next)
        ++subsections;
    QVERIFY2(subsections > 16, qPrintable(QString::number(subsections)));

    QCOMPARE(ky_xref_merge_subsections(ctx, doc), 1);
    QVERIFY(doc->xref_sections[0].subsec && !doc->xref_sections[0].subsec->next);
    QCOMPARE(pdf_count_pages(ctx, doc), kPages);
    for (int page = 0; page < kPages; ++page) {
        QCOMPARE(rotation(ctx, doc, page), page % 2 == 0 ? 90 : 0);
        QCOMPARE(width(ctx, doc, page), 300.0f);
    }
    // Merged once, a section stays merged.
    QCOMPARE(ky_xref_merge_subsections(ctx, doc), 0);
    pdf_drop_document(ctx, doc);
}

// Objects of the merged section and of the file under it are changed and saved
// as a further update, which outside tools read.
void XrefTest::aMergedDocumentIsUpdatedAgain()
{
    const QString path = sparselyUpdated(QStringLiteral("again.pdf"));
    QVERIFY(!path.isEmpty());
    fz_context *ctx = baseContext();
    pdf_document *doc = openFile(path);
    QVERIFY(doc);
    QCOMPARE(ky_xref_merge_subsections(ctx, doc), 1);
    bool saved = true;
    fz_try(ctx)
    {
        turnPage(ctx, doc, 0, 180);
        turnPage(ctx, doc, 1, 270);
        saveIncrementally(ctx, doc, path);
    }
    fz_catch(ctx)
        saved = false;
    pdf_drop_document(ctx, doc);
    QVERIFY(saved);

    QString report;
    QVERIFY2(qpdfCheck(path, &report), qPrintable(report));
    const int expected[] = { 180, 270, 90, 0 };
    for (int page = 0; page < 4; ++page)
        QCOMPARE(pageRotation(path, page + 1), expected[page]);
    QCOMPARE(pageCount(path), kPages);
}

// A file updated in a few places keeps its sections as they are.
void XrefTest::aFewSubsectionsStay()
{
    const QString path = m_dir.filePath(QStringLiteral("few.pdf"));
    QVERIFY(QuilloTest::makePdf(path, kPages));
    fz_context *ctx = baseContext();
    pdf_document *doc = openFile(path);
    QVERIFY(doc);
    turnPage(ctx, doc, 3, 90);
    saveIncrementally(ctx, doc, path);
    pdf_drop_document(ctx, doc);
    doc = openFile(path);
    QVERIFY(doc);
    QCOMPARE(ky_xref_merge_subsections(ctx, doc), 0);
    QCOMPARE(rotation(ctx, doc, 3), 90);
    pdf_drop_document(ctx, doc);
}

QUILLO_TEST_MAIN(XrefTest)
#include "tst_xref.moc"
