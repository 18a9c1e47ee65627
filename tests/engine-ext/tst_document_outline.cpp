/*
 * Writes small PDFs to a temporary directory, opens them with the engine and compares the outline
 * it loads with the expected titles, depths and pages. Each data row carries the PDF's bytes and
 * the values to expect; readsItems passes the bytes to load, which returns plain Qt values after
 * the engine's document is dropped. The set-up has to run first, because load relies on both the
 * directory and the base context.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "ky_document_outline.h"
#include "rv_page_io.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Three pages and an outline made of the given items (objects 10 onwards,
// the catalog's /Outlines is object 9). The file has no cross-reference
// table: the engine rebuilds it, as it does for many damaged files.
QByteArray documentWithOutline(const QByteArray &outlineRoot, const QList<QByteArray> &items)
{
    QByteArray pdf = "%PDF-1.7\n"
                     "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >> endobj\n";
    // Objects 3, 4 and 5 are the pages with index 0, 1 and 2, so an item with /Dest [4 0 R ...] is
    // expected on page 1.
    for (int page = 3; page <= 5; ++page)
        pdf += QByteArray::number(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    pdf += "9 0 obj " + outlineRoot + " endobj\n";
    // An item's place in the list fixes its object number: items.at(2) becomes object 12.
    // References inside the items and the root have to match, so an object that nothing links to
    // still needs an entry to hold its place.
    for (int i = 0; i < items.size(); ++i)
        pdf += QByteArray::number(10 + i) + " 0 obj " + items.at(i) + " endobj\n";
    pdf += "trailer << /Root 1 0 R /Size " + QByteArray::number(10 + items.size()) + " >>\n%%EOF\n";
    return pdf;
}

// The lists run in parallel, one element per entry, and stay empty when result is zero or
// negative.
struct Outline
{
    int result = -2; // the document did not open
    QStringList titles;
    QList<int> depths;
    QList<int> pages;
};

} // namespace

class DocumentOutlineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsItems_data();
    void readsItems();

private:
    Outline load(const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void DocumentOutlineTest::initTestCase()
{
    // When a check fails here, Qt Test runs none of the test functions.
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

Outline DocumentOutlineTest::load(const QByteArray &bytes)
{
    // The rows share one file name, so Truncate is needed to clear the previous row's bytes.
    const QString path = m_dir.filePath(QStringLiteral("outline.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    // Closing flushes what QFile still buffers, before the engine opens the same path.
    file.close();
    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    if (rv_open_pdf_file(ctx, QFile::encodeName(path).constData(), nullptr, &doc) != 0)
        return {};
    ky_outline_entry *entries = nullptr;
    Outline outline;
    outline.result = ky_document_load_outline(ctx, &doc->super, &entries);
    for (int i = 0; i < outline.result; ++i) {
        // fromUtf8 copies the title, which has to outlive the entries freed below.
        outline.titles << QString::fromUtf8(entries[i].title);
        outline.depths << entries[i].depth;
        outline.pages << entries[i].page;
    }
    ky_document_free_outline(entries, outline.result);
    pdf_drop_document(ctx, doc);
    return outline;
}

void DocumentOutlineTest::readsItems_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("depths");
    QTest::addColumn<QList<int>>("pages");

    // The root names only objects 10 and 12. Object 11 joins the outline when object 10 names it
    // as /First, which puts A.1 at depth 1.
    const QByteArray root = "<< /Type /Outlines /First 10 0 R /Last 12 0 R /Count 3 >>";
    QTest::newRow("nested")
        << documentWithOutline(root,
                               { "<< /Title (A) /Parent 9 0 R /Next 12 0 R /First 11 0 R /Last 11 0 R /Count 1 "
                                 "/Dest [3 0 R /Fit] >>",
                                 "<< /Title (A.1) /Parent 10 0 R /Dest [4 0 R /XYZ 0 100 0] >>",
                                 "<< /Title (B) /Parent 9 0 R /Prev 10 0 R /Dest [5 0 R /Fit] >>" })
        << 3 << QStringList{ "A", "A.1", "B" } << QList<int>{ 0, 1, 0 } << QList<int>{ 0, 1, 2 };
    // An item that leads out of the document still shows, leading to no page.
    QTest::newRow("link out of the document")
        << documentWithOutline(root,
                               { "<< /Title (A) /Parent 9 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>",
                                 "<< /Title (unused) >>",
                                 "<< /Title (B) /Parent 9 0 R /Prev 10 0 R /A << /S /URI /URI (https://example.org/) >> >>" })
        << 2 << QStringList{ "A", "B" } << QList<int>{ 0, 0 } << QList<int>{ 0, -1 };
    // An item that is its own next, with a child that cannot be read: refused
    // at once instead of walking the loop up to the item limit.
    QTest::newRow("loop through an unreadable item")
        << documentWithOutline(root,
                               { "<< /Title (A) /Parent 9 0 R /Next 10 0 R /First 11 0 R /Last 11 0 R /Count 1 >>",
                                 "<< /Title (A.1) /Parent 10 0 R /Dest [4 0 R /XYZ 0 4/Fields/Parent 4 0 R 6 0 R] "
                                 "/Count 1000000000 " })
        << -1 << QStringList{} << QList<int>{} << QList<int>{};
    // A root without /First gives 0 entries, which is distinct from the -1 of a refused outline.
    QTest::newRow("no outline") << documentWithOutline("<< /Type /Outlines >>", {}) << 0 << QStringList{}
                                << QList<int>{} << QList<int>{};
}

void DocumentOutlineTest::readsItems()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, result);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, depths);
    QFETCH(QList<int>, pages);

    const Outline outline = load(pdf);
    // Compared first, so that a refusal or a wrong count is reported as such and not as a
    // difference between lists.
    QCOMPARE(outline.result, result);
    QCOMPARE(outline.titles, titles);
    QCOMPARE(outline.depths, depths);
    QCOMPARE(outline.pages, pages);
}

QUILLO_TEST_MAIN(DocumentOutlineTest)
#include "tst_document_outline.moc"
