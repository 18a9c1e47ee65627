#include "quillotest.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_object_cache.h"
#include "ky_page_numbers.h"
#include "ky_page_objects.h"
#include "hostilefixtures.h"
#include "outsidetools.h"
#include "rv_page_delete.h"
#include "rv_page_io.h"
#include "rv_page_ops.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace OutsideTools;

namespace {

const QByteArray kFont = "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

QByteArray textStream(const QByteArray &text)
{
    return pdfStream("", "BT /F 20 Tf 20 150 Td (" + text + ") Tj ET");
}

// Objects 3 to 8 of every tree below: pages T1 (3, its own box), T2 (5) and
// T3 (6), which take their box from the node above them, their contents and
// the font. Objects 1 (catalog), 2 (root) and 4 (a node) are the tree's.
QList<QByteArray> treeWith(const QByteArray &root, const QByteArray &node)
{
    return { "<< /Type /Catalog /Pages 2 0 R >>",
             root,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 7 0 R /Resources 10 0 R >>",
             node,
             "<< /Type /Page /Parent 4 0 R /Contents 8 0 R /Resources 10 0 R >>",
             "<< /Type /Page /Parent 4 0 R /Contents 9 0 R /Resources 10 0 R >>",
             textStream("T1"),
             textStream("T2"),
             textStream("T3"),
             kFont };
}

const QByteArray kNode = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 500 200] >>";

// Trees whose pages and counts are sound but whose /Parent links are not. The
// file's last object is 10: the root's parent names the next object added.
QList<std::pair<const char *, QList<QByteArray>>> parentFaults()
{
    return {
        { "the root names a parent not in the file",
          treeWith("<< /Type /Pages /Parent 11 0 R /Kids [3 0 R 4 0 R] /Count 3 >>", kNode) },
        { "a node is its own parent",
          treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                   "<< /Type /Pages /Parent 4 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 500 200] >>") },
        { "a node without a parent",
          treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                   "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 500 200] >>") },
    };
}

// Each node lists the next one twice, thirty deep, down to page T1: two
// billion pages as the engine would count them.
QList<QByteArray> doublingTree()
{
    QList<QByteArray> objects = treeWith("<< /Type /Pages /Kids [11 0 R 11 0 R] /Count 2000000000 >>", kNode);
    for (int level = 0; level < 30; ++level) {
        const int next = level + 1 < 30 ? 12 + level : 3;
        objects << "<< /Type /Pages /Kids [" + QByteArray::number(next) + " 0 R " + QByteArray::number(next)
                       + " 0 R] /Count 1000000000 >>";
    }
    return objects;
}

// The document as its file has it: the program's own openers check and
// rebuild the tree first, which is what these tests look at.
pdf_document *openAsItStands(fz_context *ctx, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    pdf_document *doc = nullptr;
    fz_try(ctx)
        doc = pdf_open_document(ctx, name.constData());
    fz_catch(ctx)
        doc = nullptr;
    return doc;
}

} // namespace

class PageTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesAreThoseTheTreeHolds_data();
    void pagesAreThoseTheTreeHolds();
    void pagesGoInAndOutWhateverTheParents_data();
    void pagesGoInAndOutWhateverTheParents();
    void aLookUpThatGoesRoundIsGivenUp();
    void pagesListedAgainAreBoundedByTheFile();
    void aFlatTreeIsWalkedInBoundedMemory();
    void aRepairInTheMiddleOfTheWalkIsWalkedAgain();

private:
    QTemporaryDir m_dir;
};

void PageTreeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

void PageTreeTest::pagesAreThoseTheTreeHolds_data()
{
    QTest::addColumn<QList<QByteArray>>("objects");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<float>>("widths");
    QTest::addColumn<bool>("rebuilt");
    // The count trusted before the whole tree is walked, -1 when the bounded
    // check refuses it.
    QTest::addColumn<int>("claimed");

    QTest::newRow("sound, two levels")
        << treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", kNode) << QStringList{ "T1", "T2", "T3" }
        << QList<float>{ 300, 500, 500 } << false << 3;
    // The engine steps over a node by its /Count: seven would send page 3's
    // look-up past the end.
    QTest::newRow("a node's count lies")
        << treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                    "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 7 /MediaBox [0 0 500 200] >>")
        << QStringList{ "T1", "T2", "T3" } << QList<float>{ 300, 500, 500 } << true << 3;
    // The last page's look-up runs past the end.
    QTest::newRow("the root claims more")
        << treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9 >>", kNode) << QStringList{ "T1", "T2", "T3" }
        << QList<float>{ 300, 500, 500 } << true << -1;
    // First and last pages are found: only the walk of the whole tree sees
    // the pages counted twice.
    QTest::newRow("a node listed twice")
        << treeWith("<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 4 >>", kNode) << QStringList{ "T2", "T3" }
        << QList<float>{ 500, 500 } << true << 4;
    // The count of the node after page T1 is so far below zero that taking
    // it from what is left to skip would overflow: the look-up gives up.
    QTest::newRow("a node counts fewer than none")
        << treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>",
                    "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count -1000000000 /MediaBox [0 0 500 200] >>")
        << QStringList{ "T1", "T2", "T3" } << QList<float>{ 300, 500, 500 } << true << -1;
    // The engine's look-up counts any entry that is no node as a page, and
    // warns of it at every look-up that passes it: a damaged file's tree of
    // hundreds of numbers and names would read as hundreds of pages, each
    // look-up a stream of warnings.
    QTest::newRow("numbers, names and arrays among the kids")
        << treeWith("<< /Type /Pages /Kids [3 0 R 7 /Catalog [1 0 R] (T9) null 4 0 R] /Count 3 >>", kNode)
        << QStringList{ "T1", "T2", "T3" } << QList<float>{ 300, 500, 500 } << true << -1;
    QTest::newRow("the root in its own kids")
        << treeWith("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1000000000 >>", kNode) << QStringList{ "T1" }
        << QList<float>{ 300 } << true << -1;
    // The engine climbs /Parent from where it inserts or deletes a page,
    // counting the page on each node: these send it astray.
    for (const auto &[row, objects] : parentFaults())
        QTest::newRow(row) << objects << QStringList{ "T1", "T2", "T3" } << QList<float>{ 300, 500, 500 } << true << 3;
    // The last node lists the page twice: a page listed twice is two pages, as
    // the engine counts them.
    QTest::newRow("a node doubled thirty times") << doublingTree() << QStringList{ "T1", "T1" }
                                                 << QList<float>{ 300, 300 } << true << -1;
}

// The count the reader works with is what the tree holds; afterwards the
// engine's look-up finds each of those pages, with the box it inherited, and a
// saved copy holds them in order. A sound tree is not touched.
void PageTreeTest::pagesAreThoseTheTreeHolds()
{
    QFETCH(QList<QByteArray>, objects);
    QFETCH(QStringList, texts);
    QFETCH(QList<float>, widths);
    QFETCH(bool, rebuilt);
    QFETCH(int, claimed);

    const QString source = m_dir.filePath("tree.pdf");
    const QString saved = m_dir.filePath("saved.pdf");
    QVERIFY(writeRawPdf(source, objects));
    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, source)));

    float firstWidth = 0, firstHeight = 0;
    QCOMPARE(ky_document_claimed_page_count(ctx, &doc->super, &firstWidth, &firstHeight), claimed);
    if (claimed > 0)
        QCOMPARE(firstWidth, widths.first());
    int sound = -1;
    QCOMPARE(ky_document_walk_page_tree(ctx, &doc->super, &sound), int(texts.size()));
    QCOMPARE(sound == 1, !rebuilt);
    QVERIFY(!pdf_has_unsaved_changes(ctx, doc));

    QCOMPARE(ky_document_check_page_tree(ctx, &doc->super), int(texts.size()));
    QCOMPARE(pdf_count_pages(ctx, doc), int(texts.size()));
    for (int i = 0; i < widths.size(); ++i) {
        float width = 0, height = 0;
        QCOMPARE(ky_document_page_extent(ctx, &doc->super, i, &width, &height), 0);
        QCOMPARE(width, widths.at(i));
    }
    QVector<float> allWidths(widths.size()), allHeights(widths.size());
    QVector<int> measured(widths.size());
    ky_document_page_extents(ctx, &doc->super, int(widths.size()), allWidths.data(), allHeights.data(),
                             measured.data());
    QCOMPARE(QList<float>(allWidths.begin(), allWidths.end()), widths);
    QCOMPARE(QList<int>(measured.begin(), measured.end()), QList<int>(widths.size(), 1));

    pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
    const bool flat = pdf_array_len(ctx, pdf_dict_get(ctx, root, PDF_NAME(Kids))) == texts.size();
    QCOMPARE(flat, rebuilt);
    QCOMPARE(bool(pdf_has_unsaved_changes(ctx, doc)), rebuilt);

    QCOMPARE(rv_save_document_atomic(ctx, doc, QFile::encodeName(saved).constData(), &pdf_default_write_options), 0);
    pdf_drop_document(ctx, doc);
    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageCount(saved), int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(pageText(saved, i + 1), texts.at(i));
}

void PageTreeTest::pagesGoInAndOutWhateverTheParents_data()
{
    QTest::addColumn<QList<QByteArray>>("objects");
    QTest::newRow("sound") << treeWith("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", kNode);
    for (const auto &[row, objects] : parentFaults())
        QTest::newRow(row) << objects;
}

// Pages inserted at the end and in the middle and one deleted, as the page
// panel does, on the tree the reader keeps: every node's count stays true and
// qpdf reads the saved file. On the tree as the file has it, an insertion the
// engine would count astray is refused and leaves the tree as it was: a
// parent not in the file used to become the new page, which the engine then
// climbed round without end.
void PageTreeTest::pagesGoInAndOutWhateverTheParents()
{
    QFETCH(QList<QByteArray>, objects);
    const bool sound = QByteArray(QTest::currentDataTag()) == "sound";
    const QString source = m_dir.filePath("parents.pdf");
    const QString saved = m_dir.filePath("parents-saved.pdf");
    QVERIFY(writeRawPdf(source, objects));
    fz_context *ctx = baseContext();
    const fz_rect box = fz_make_rect(0, 0, 200, 100);

    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, source)));
    QCOMPARE(rv_insert_blank_pages(ctx, doc, box, 0, 3, 1), sound ? 0 : -1);
    QCOMPARE(pdf_count_pages(ctx, doc), sound ? 4 : 3);
    int walkedSound = 0;
    QCOMPARE(ky_document_walk_page_tree(ctx, &doc->super, &walkedSound), sound ? 4 : 3);
    pdf_drop_document(ctx, doc);

    QVERIFY((doc = openAsItStands(ctx, source)));
    QCOMPARE(ky_document_check_page_tree(ctx, &doc->super), 3);
    QCOMPARE(rv_insert_blank_pages(ctx, doc, box, 0, 3, 1), 0);
    QCOMPARE(rv_insert_blank_pages(ctx, doc, box, 0, 1, 2), 0);
    QCOMPARE(rv_delete_pages(ctx, doc, 0, 0), 1);
    QCOMPARE(pdf_count_pages(ctx, doc), 5);
    walkedSound = 0;
    QCOMPARE(ky_document_walk_page_tree(ctx, &doc->super, &walkedSound), 5);
    QCOMPARE(walkedSound, 1);
    QCOMPARE(rv_save_document_atomic(ctx, doc, QFile::encodeName(saved).constData(), &pdf_default_write_options), 0);
    pdf_drop_document(ctx, doc);
    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageCount(saved), 5);
    QCOMPARE(pageText(saved, 3), QStringLiteral("T2"));
    QCOMPARE(pageText(saved, 4), QStringLiteral("T3"));
}

// A fuzzer's find: the engine's look-up of the last page goes round this
// tree without end, marking as it goes. The quick check gives up at once, and
// the whole tree's walk rebuilds what is there.
void PageTreeTest::aLookUpThatGoesRoundIsGivenUp()
{
    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, QuilloTest::fixture("lying-page-count.pdf"))));
    float width = 0, height = 0;
    QCOMPARE(ky_document_claimed_page_count(ctx, &doc->super, &width, &height), -1);
    const int pages = ky_document_check_page_tree(ctx, &doc->super);
    QVERIFY(pages >= 1);
    // After the rebuild every page is one step away for the engine too.
    QCOMPARE(pdf_count_pages(ctx, doc), pages);
    for (int i = 0; i < pages; ++i) {
        int steps = 0;
        QVERIFY(ky_lookup_page_bounded(ctx, doc, i, pages, &steps));
        QCOMPARE(steps, i + 1);
        QVERIFY(pdf_lookup_page_obj(ctx, doc, i));
    }
    pdf_drop_document(ctx, doc);
}

// One page listed fifty thousand times, packed into a compressed object
// stream: a few kilobytes claim more pages than their bytes could list. The
// rebuild makes no more copies than the file's size allows, numbered in one
// growth of the cross-reference table.
void PageTreeTest::pagesListedAgainAreBoundedByTheFile()
{
    const QString loose = m_dir.filePath("listed.pdf");
    const QString packed = m_dir.filePath("listed-packed.pdf");
    QByteArray kids;
    for (int i = 0; i < 50000; ++i)
        kids += "3 0 R ";
    QVERIFY(writeRawPdf(loose, { "<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [" + kids + "] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>",
                                 textStream("T1") }));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--object-streams=generate"), loose, packed }), 0);
    const qint64 size = QFileInfo(packed).size();
    QVERIFY2(size < 20000, qPrintable(QString::number(size)));

    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, packed)));
    const int objects = pdf_xref_len(ctx, doc);
    const int pages = ky_document_check_page_tree(ctx, &doc->super);
    QVERIFY2(pages > 1 && pages <= 1 + size / KY_BYTES_PER_LISTED_PAGE, qPrintable(QString::number(pages)));
    QCOMPARE(pdf_xref_len(ctx, doc), objects + pages - 1);
    QCOMPARE(pdf_count_pages(ctx, doc), pages);
    QVERIFY(pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, 0)) < objects);
    QCOMPARE(pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc, pages - 1)), objects + pages - 2);
    pdf_drop_document(ctx, doc);
}


// A tree of one node listing 20,000 pages, as `qpdf --pages` writes merges:
// every walk over the whole of it finds every page, in order, and lets go of
// the pages it stepped over, so it never holds the document parsed whole.
void PageTreeTest::aFlatTreeIsWalkedInBoundedMemory()
{
    constexpr int kPages = 20000;
    const QString path = m_dir.filePath(QStringLiteral("flat.pdf"));
    QVERIFY(HostileFixtures::writeFlat(path, kPages));
    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, path)));
    // Every page, its contents and the catalog, root and font.
    const int bound = KY_PARSED_OBJECTS_KEPT + 1024 + 16;

    float width = 0, height = 0;
    QCOMPARE(ky_document_claimed_page_count(ctx, &doc->super, &width, &height), kPages);
    QCOMPARE(width, 612.0f);
    QVERIFY2(ky_document_parsed_objects(ctx, &doc->super) <= bound,
             qPrintable(QString::number(ky_document_parsed_objects(ctx, &doc->super))));

    int sound = 0;
    QCOMPARE(ky_document_walk_page_tree(ctx, &doc->super, &sound), kPages);
    QCOMPARE(sound, 1);
    QVERIFY(ky_document_parsed_objects(ctx, &doc->super) <= bound);

    int *numbers = nullptr;
    QCOMPARE(ky_page_numbers(ctx, &doc->super, KY_MAX_PAGES, &numbers, nullptr, nullptr), kPages);
    QVERIFY(ky_document_parsed_objects(ctx, &doc->super) <= bound);
    // The generator numbers page i as object 4 + 2i.
    bool inOrder = true;
    for (int i = 0; i < kPages; ++i)
        inOrder = inOrder && numbers[i] == 4 + 2 * i;
    fz_free(ctx, numbers);
    QVERIFY(inOrder);
    pdf_drop_document(ctx, doc);
}

// A page that is not where the file's table says sends the engine to repair
// the file in the middle of the walk, and the repair takes the last definition
// of each object: here a root that doubles its node thirty times over. The
// walk that found a sound tree before the repair would leave the engine to
// count two billion pages; the tree the repair left is walked and rebuilt.
void PageTreeTest::aRepairInTheMiddleOfTheWalkIsWalkedAgain()
{
    // Before the repair, a sound tree of one page.
    QList<QByteArray> objects = treeWith("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kNode);
    const QList<QByteArray> doubling = doublingTree();
    objects += doubling.mid(objects.size());
    QByteArray file = rawPdf(objects);
    const qsizetype page = file.indexOf("\n3 0 obj\n");
    QVERIFY(page > 0);
    file.replace(page, 9, "\n3 0 xxx\n");
    file += "2 0 obj\n" + doubling.at(1) + "\nendobj\n3 0 obj\n" + objects.at(2) + "\nendobj\n";
    const QString source = m_dir.filePath("repaired-midway.pdf");
    QFile out(source);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    out.close();

    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    QVERIFY((doc = openAsItStands(ctx, source)));
    QVERIFY(!pdf_was_repaired(ctx, doc));
    QCOMPARE(ky_document_check_page_tree(ctx, &doc->super), 2);
    QVERIFY(pdf_was_repaired(ctx, doc));
    QCOMPARE(pdf_count_pages(ctx, doc), 2);
    const QString saved = m_dir.filePath("repaired-midway-saved.pdf");
    QCOMPARE(rv_save_document_atomic(ctx, doc, QFile::encodeName(saved).constData(), &pdf_default_write_options), 0);
    pdf_drop_document(ctx, doc);
    QString report;
    QVERIFY2(qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(pageCount(saved), 2);
    QCOMPARE(pageText(saved, 2), QStringLiteral("T1"));
}

QUILLO_TEST_MAIN(PageTreeTest)
#include "tst_page_tree.moc"
