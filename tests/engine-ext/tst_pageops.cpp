/*
 * Checks the engine's page operations: inserting, rotating, cropping, adding blank pages,
 * deleting, copying, merging and splitting. A test writes its small source PDFs into the shared
 * temporary folder, opens them through OpenedPdf on the base context, runs the operation and
 * compares its return value. What was written is then read back with qpdf and other outside tools,
 * while a few tests also look at the live document for its page count or reference counts. File
 * names such as a.pdf and out.pdf are used again by several tests and data rows, so sources are
 * written afresh and outputs that matter are removed or replaced first. The engine counts pages
 * from 0, the outside tools from 1.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "notethreads.h"
#include "outsidetools.h"
#include "rv_page_delete.h"
#include "rv_page_io.h"
#include "rv_page_merge.h"
#include "rv_page_ops.h"
#include "sharpness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

using namespace OutsideTools;

namespace {

// An engine document opened for one test, dropped at the end of the scope.
class OpenedPdf
{
public:
    // Does not fail by itself: the code of the open call is kept in result, and a test that needs
    // the document compares it with 0 first.
    OpenedPdf(const QString &path, const char *password = nullptr)
    {
        result = rv_open_pdf_file(baseContext(), QFile::encodeName(path).constData(), password, &doc);
    }
    // Uses the base context, which therefore has to outlive the object.
    ~OpenedPdf() { pdf_drop_document(baseContext(), doc); }
    // A copy would hold the same pointer and drop the document twice.
    OpenedPdf(const OpenedPdf &) = delete;
    OpenedPdf &operator=(const OpenedPdf &) = delete;

    int save(const QString &path) const
    {
        return rv_save_document_atomic(baseContext(), doc, QFile::encodeName(path).constData(),
                                       &pdf_default_write_options);
    }
    int pages() const
    {
        // The engine reports errors by a long jump to fz_catch. Returning from inside fz_try would
        // leave its exception stack unbalanced, so the count is returned after both blocks. It is
        // set again in the catch because a local changed inside the try has no certain value after
        // the jump.
        int count = -1;
        fz_context *ctx = baseContext();
        fz_try(ctx)
            count = pdf_count_pages(ctx, doc);
        fz_catch(ctx)
            count = -1;
        return count;
    }

    pdf_document *doc = nullptr;
    // Anything but 0 means that the document was not opened.
    int result = -1;
};

// Two pages with a text field, a radio group whose buttons sit on both pages,
// a note with its pop-up and a reply, a link to page 2 and a square.
bool makeFormPdf(const QString &path)
{
    // The references count the entries of this list from 1: pages are 3 and 4, the text field 5,
    // the radio group 6 with buttons 7 and 8, the note 11, its pop-up 12 and the reply 13.
    // Neighbouring string literals without a comma form one object, so a comma added or lost
    // shifts all numbers after it.
    return writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DR << /Font << /Helv 9 0 R >> >>"
        " /DA (/Helv 12 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 10 0 R"
        " /Resources << /Font << /Helv 9 0 R >> >> /Annots [5 0 R 7 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 16 0 R"
        " /Resources << /Font << /Helv 9 0 R >> >> /Annots [8 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [20 300 200 330] /P 3 0 R /F 4 >>",
        "<< /FT /Btn /Ff 49152 /T (choice) /V /A /Kids [7 0 R 8 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 200 40 220] /P 3 0 R /F 4 /AS /A"
        " /AP << /N << /A 17 0 R /Off 17 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 200 40 220] /P 4 0 R /F 4 /AS /Off"
        " /AP << /N << /B 17 0 R /Off 17 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdfStream("", "BT /Helv 24 Tf 20 350 Td (F1) Tj ET"),
        "<< /Type /Annot /Subtype /Text /Rect [250 350 270 370] /Contents (note) /Popup 12 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [150 250 290 340] /Parent 11 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [250 350 270 370] /Contents (reply) /IRT 11 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [20 100 100 120] /Border [0 0 0] /Dest [4 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /C [1 0 0] /P 3 0 R >>",
        pdfStream("", "BT /Helv 24 Tf 20 350 Td (F2) Tj ET"),
        pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f"),
    });
}

// The objects of a file as qpdf sees them, keyed "obj:N 0 R".
QJsonObject objectsOf(const QString &path)
{
    // The "qpdf" entry is an array with a header first and the map of objects second. Missing keys
    // yield empty values in Qt's JSON classes, so a failed run ends as an empty map and not as an
    // error.
    return qpdfJson(path, QStringLiteral("qpdf")).object().value("qpdf").toArray().at(1).toObject();
}

QJsonObject valueOf(const QJsonObject &objects, const QString &ref)
{
    // ref has the form "4 0 R". The result is empty for an object that is not there and for a
    // stream, which qpdf keeps under "stream" instead of "value".
    return objects.value(QStringLiteral("obj:") + ref).toObject().value("value").toObject();
}

// The full names of the form fields qpdf finds, one per widget.
QStringList fieldNames(const QString &path)
{
    QStringList names;
    const QJsonArray fields = qpdfJson(path, QStringLiteral("acroform")).object()
                                  .value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue &field : fields)
        names << field.toObject().value("fullname").toString();
    // Sorted, so that tests do not depend on the order of the widgets. A radio group with two
    // buttons gives its name twice: "choice", "choice", "name".
    names.sort();
    return names;
}

int pageObjectCount(const QJsonObject &objects)
{
    // Goes through all objects of the file, not the page tree, so a page that was dragged along
    // without being listed is counted too.
    int count = 0;
    for (const QJsonValue &object : objects)
        count += object.toObject().value("value").toObject().value("/Type").toString() == "/Page";
    return count;
}

} // namespace

class PageOpsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests. A slot whose name ends in _data fills the rows for the test of the
    // same name, which then runs once per row.
    void initTestCase();

    void insertPagesKeepsOrder();
    void insertRefusesBadRanges_data();
    void insertRefusesBadRanges();
    void rotateAddsToInheritedRotation_data();
    void rotateAddsToInheritedRotation();
    void cropOddPagesOnly();
    void cropRefusesAreaOutsidePage_data();
    void cropRefusesAreaOutsidePage();
    void cropFollowsDisplayedPage_data();
    void cropFollowsDisplayedPage();
    void blankPagesAtIndex();
    void insertedPagesHoldParentsOfTheirOwn();
    void thirtyThousandInsertedPagesLeaveTheRootCounted();
    void parentsInARingAreMendedAtOpen_data();
    void parentsInARingAreMendedAtOpen();
    void copiedPageKeepsFieldsAndMarkupOnly();
    void repliesAndPopUpsFollowTheirNotes_data();
    void repliesAndPopUpsFollowTheirNotes();
    void repliesToNothingCopiedStayOut();
    void mergeKeepsFieldsAndRenamesClashes();
    void mergePasswords_data();
    void mergePasswords();
    void mergeErrorsLeaveNoFile_data();
    void mergeErrorsLeaveNoFile();
    void splitAndExtract();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removes the folder and the files in it when the test object goes.
    QTemporaryDir m_dir;
};

void PageOpsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

void PageOpsTest::insertPagesKeepsOrder()
{
    QVERIFY(makeLabelledPdf(path("a.pdf"), { "A1", "A2" }));
    QVERIFY(makeLabelledPdf(path("s.pdf"), { "S1", "S2", "S3" }));
    OpenedPdf target(path("a.pdf"));
    OpenedPdf source(path("s.pdf"));
    QCOMPARE(target.result, 0);
    QCOMPARE(source.result, 0);

    // Source pages 0 to 2, both ends included, go in before target page 1: A1, then S1 S2 S3, then
    // A2.
    QCOMPARE(rv_insert_pages_from_doc(baseContext(), target.doc, source.doc, 0, 2, 1), 0);
    QCOMPARE(target.save(path("inserted.pdf")), 0);

    QString report;
    QVERIFY2(qpdfCheck(path("inserted.pdf"), &report), qPrintable(report));
    const QStringList expected = { "A1", "S1", "S2", "S3", "A2" };
    QCOMPARE(pageCount(path("inserted.pdf")), expected.size());
    for (int page = 1; page <= expected.size(); ++page)
        QCOMPARE(pageText(path("inserted.pdf"), page), expected.at(page - 1));
}

void PageOpsTest::insertRefusesBadRanges_data()
{
    // The source has three pages and the target two. Source index 3 is one past the end; target
    // index 2 would still append, so 3 is the first index that is too large.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("index");
    QTest::newRow("last before first") << 2 << 1 << 0;
    QTest::newRow("negative first") << -1 << 1 << 0;
    QTest::newRow("last beyond source") << 0 << 3 << 0;
    QTest::newRow("index beyond target") << 0 << 0 << 3;
    QTest::newRow("negative index") << 0 << 0 << -1;
}

void PageOpsTest::insertRefusesBadRanges()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, index);
    QVERIFY(makeLabelledPdf(path("a.pdf"), { "A1", "A2" }));
    QVERIFY(makeLabelledPdf(path("s.pdf"), { "S1", "S2", "S3" }));
    OpenedPdf target(path("a.pdf"));
    OpenedPdf source(path("s.pdf"));

    QCOMPARE(rv_insert_pages_from_doc(baseContext(), target.doc, source.doc, first, last, index), -1);
    // The refusal must come before the first page is copied, so the target still has its two
    // pages.
    QCOMPARE(target.pages(), 2);
}

void PageOpsTest::rotateAddsToInheritedRotation_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("expected");
    // Page 1 inherits 90 from the page tree, page 2 has its own 270, page 3 its own 0.
    QTest::newRow("inherited 90 + 90") << 0 << 90 << 180;
    // The sum has to be written as a rotation of 0 on the page itself. Leaving the entry out would
    // let the 90 of the page tree show again.
    QTest::newRow("inherited 90 - 90") << 0 << -90 << 0;
    // 270 + 90 = 360, which is stored as 0.
    QTest::newRow("own 270 + 90") << 1 << 90 << 0;
    QTest::newRow("own 0 overrides inherited") << 2 << 90 << 90;
    // An angle that is no multiple of 90 is passed over without an error: the call still returns
    // 0, as for the other rows, and the page keeps its inherited 90.
    QTest::newRow("not a quarter turn") << 0 << 45 << 90;
}

void PageOpsTest::rotateAddsToInheritedRotation()
{
    QFETCH(int, page);
    QFETCH(int, angle);
    QFETCH(int, expected);
    QVERIFY(writeRawPdf(path("rotate.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 270 >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 0 >>",
    }));
    // Makes sure that the fixture really inherits its rotation, since the sums expected above
    // start from it.
    QCOMPARE(pageRotation(path("rotate.pdf"), 1), 90);
    OpenedPdf doc(path("rotate.pdf"));
    QCOMPARE(doc.result, 0);

    // Pages and angles are two arrays of equal length with the length last; here each holds one
    // value.
    QCOMPARE(rv_rotate_pages(baseContext(), doc.doc, &page, &angle, 1), 0);
    QCOMPARE(doc.save(path("rotated.pdf")), 0);
    QVERIFY(qpdfCheck(path("rotated.pdf")));
    QCOMPARE(pageRotation(path("rotated.pdf"), page + 1), expected);
}

void PageOpsTest::cropOddPagesOnly()
{
    QVERIFY(makeLabelledPdf(path("five.pdf"), { "P1", "P2", "P3", "P4", "P5" }));
    OpenedPdf doc(path("five.pdf"));
    // The top left quarter of each page, in page coordinates.
    for (int page : { 0, 2, 4 })
        QCOMPARE(rv_crop_page(baseContext(), doc.doc, page, fz_make_rect(0, 0, 150, 200)), 0);
    QCOMPARE(doc.save(path("cropped.pdf")), 0);
    QVERIFY(qpdfCheck(path("cropped.pdf")));

    // The crop area counts down from the top left corner, a PDF box counts up from the bottom
    // left. On a page 400 high the rows 0 to 200 become 400 - 200 = 200 up to 400.
    const QList<double> quarter = { 0, 200, 150, 400 };
    const QList<double> whole = { 0, 0, 300, 400 };
    for (int page = 1; page <= 5; ++page) {
        // Zero-based pages 0, 2 and 4 are pages 1, 3 and 5 here, hence the odd ones. The others
        // still show the whole page, and the media box stays whole on all five: cropping narrows
        // the view and takes nothing away.
        QCOMPARE(pageBox(path("cropped.pdf"), page, "CropBox"), page % 2 ? quarter : whole);
        QCOMPARE(pageBox(path("cropped.pdf"), page, "MediaBox"), whole);
    }
}

void PageOpsTest::cropRefusesAreaOutsidePage_data()
{
    // The page is 300 by 400, and an area may touch its edges but not pass them. QRectF takes
    // width and height, so the row below the page ends at 10 + 391 = 401, one point too far.
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<int>("result");
    QTest::newRow("exactly the page") << QRectF(0, 0, 300, 400) << 0;
    QTest::newRow("half a point too wide") << QRectF(0, 0, 300.5, 400) << -1;
    QTest::newRow("left of the page") << QRectF(-1, 10, 100, 100) << -1;
    QTest::newRow("below the page") << QRectF(10, 10, 100, 391) << -1;
    QTest::newRow("empty") << QRectF(10, 10, 0, 100) << -1;
}

void PageOpsTest::cropRefusesAreaOutsidePage()
{
    QFETCH(QRectF, area);
    QFETCH(int, result);
    QVERIFY(makeLabelledPdf(path("one.pdf"), { "P1" }));
    OpenedPdf doc(path("one.pdf"));
    // fz_make_rect wants corners, not a size. For a QRectF, right() is exactly left() plus the
    // width, without the one-off of the integer QRect.
    const fz_rect rect = fz_make_rect(area.left(), area.top(), area.right(), area.bottom());

    QCOMPARE(rv_crop_page(baseContext(), doc.doc, 0, rect), result);
    // There is no page 7, so this is refused even for the area that fits.
    QCOMPARE(rv_crop_page(baseContext(), doc.doc, 7, rect), -1);
    QCOMPARE(doc.save(path("one-cropped.pdf")), 0);
    // The same box is right for all rows: the accepted area is the full page, and a refused one
    // must not have changed anything.
    QCOMPARE(pageBox(path("one-cropped.pdf"), 1, "CropBox"), QList<double>({ 0, 0, 300, 400 }));
}

void PageOpsTest::cropFollowsDisplayedPage_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<bool>("labelInside");
    // The label sits at the top left of the unrotated page. Turned by 90 degrees
    // clockwise the page is 400 wide and the label at its top right.
    QTest::newRow("upright, top left") << 0 << QRectF(0, 0, 150, 200) << true;
    // Position first, then size: this covers 150 to 300 across and 200 to 400 down.
    QTest::newRow("upright, bottom right") << 0 << QRectF(150, 200, 150, 200) << false;
    // On the turned page, 200 to 400 across is 0 to 200 down the upright page, and 0 to 150 down
    // is 0 to 150 across it. This is the same quarter as in the first row, so the label is inside
    // again.
    QTest::newRow("turned, top right") << 90 << QRectF(200, 0, 200, 150) << true;
    QTest::newRow("turned, top left") << 90 << QRectF(0, 0, 200, 150) << false;
}

void PageOpsTest::cropFollowsDisplayedPage()
{
    QFETCH(int, rotate);
    QFETCH(QRectF, area);
    QFETCH(bool, labelInside);
    QVERIFY(makeLabelledPdf(path("label.pdf"), { "LABEL" }));
    OpenedPdf doc(path("label.pdf"));
    int page = 0;
    // The turn has to come before the crop, because the area is measured on the page as displayed.
    // The upright rows pass an angle of 0.
    QCOMPARE(rv_rotate_pages(baseContext(), doc.doc, &page, &rotate, 1), 0);

    const fz_rect rect = fz_make_rect(area.left(), area.top(), area.right(), area.bottom());
    QCOMPARE(rv_crop_page(baseContext(), doc.doc, 0, rect), 0);
    QCOMPARE(doc.save(path("label-cropped.pdf")), 0);
    const QImage shown = renderPage(path("label-cropped.pdf"), 1);
    // One pixel per point, so the picture has the size of the area. If the sides were not swapped
    // for a turned page, 200 by 150 would come out as 150 by 200.
    QCOMPARE(shown.size(), area.size().toSize());
    // The label is the only dark thing on the page: dark pixels mean that the crop kept it.
    QCOMPARE(Sharpness::darkPixels(shown) > 0, labelInside);
}

void PageOpsTest::blankPagesAtIndex()
{
    QVERIFY(makeLabelledPdf(path("two.pdf"), { "B1", "B2" }));
    OpenedPdf doc(path("two.pdf"));
    // The last two arguments are the index and the number of pages: two pages before page 1,
    // between B1 and B2.
    QCOMPARE(rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 200, 100), 0, 1, 2), 0);
    // Refused in turn: an index past the end, a page without a size and a missing document. The
    // total of four pages below shows that none of these calls added one.
    QCOMPARE(rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 200, 100), 0, 9, 1), -1);
    QCOMPARE(rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 0, 0), 0, 0, 1), -1);
    QCOMPARE(rv_insert_blank_pages(baseContext(), nullptr, fz_make_rect(0, 0, 200, 100), 0, 0, 1), -1);
    QCOMPARE(doc.save(path("blank.pdf")), 0);

    QVERIFY(qpdfCheck(path("blank.pdf")));
    QCOMPARE(pageCount(path("blank.pdf")), 4);
    QCOMPARE(pageText(path("blank.pdf"), 1), QString("B1"));
    QCOMPARE(pageText(path("blank.pdf"), 2), QString());
    QCOMPARE(pageText(path("blank.pdf"), 3), QString());
    QCOMPARE(pageText(path("blank.pdf"), 4), QString("B2"));
    QCOMPARE(pageBox(path("blank.pdf"), 2, "MediaBox"), QList<double>({ 0, 0, 200, 100 }));
}

// The engine counts the holders of an object in 16 bits: a /Parent shared by
// tens of thousands of inserted pages would stop being counted and never be
// freed. Each inserted page names the root through a reference of its own.
void PageOpsTest::insertedPagesHoldParentsOfTheirOwn()
{
    QVERIFY(makeLabelledPdf(path("parents.pdf"), { "P1", "P2" }));
    OpenedPdf doc(path("parents.pdf"));
    // Far more than the limit tested below, so a single shared reference would stand out with
    // about forty holders.
    const int inserted = 40;
    QCOMPARE(rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 200, 100), 0, 1, inserted), 0);
    fz_context *ctx = baseContext();
    // The number of the object that the catalog's reference names. It is compared by number since
    // the references themselves are meant to be different objects in memory.
    const int root = pdf_to_num(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc.doc), "Root/Pages"));
    for (int i = 1; i <= inserted; ++i) {
        // Borrowed from the page, so it is not dropped here. Index 0 is P1, which puts the
        // inserted pages at 1 to 40.
        pdf_obj *parent = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc.doc, i), PDF_NAME(Parent));
        QCOMPARE(pdf_to_num(ctx, parent), root);
        // A small bound and not an exact count: what matters is that the number of holders does
        // not grow with the number of pages.
        QVERIFY2(pdf_obj_refs(ctx, parent) < 4, qPrintable(QString::number(pdf_obj_refs(ctx, parent))));
    }
    QCOMPARE(doc.save(path("parents-out.pdf")), 0);
    QVERIFY(qpdfCheck(path("parents-out.pdf")));
    QCOMPARE(pageCount(path("parents-out.pdf")), inserted + 2);
}

// Past the engine's count: the root's reference in the catalog keeps being
// counted, and goes with the document.
void PageOpsTest::thirtyThousandInsertedPagesLeaveTheRootCounted()
{
    QVERIFY(makeLabelledPdf(path("many.pdf"), { "M1" }));
    OpenedPdf doc(path("many.pdf"));
    fz_context *ctx = baseContext();
    pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc.doc), "Root/Pages");
    // The count must be that of the reference itself. On a direct dictionary the figures below
    // would mean something else.
    QVERIFY(pdf_is_indirect(ctx, root));
    const int before = pdf_obj_refs(ctx, root);
    // 33000 is more than 32767, the largest number a signed 16-bit counter holds.
    QCOMPARE(rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 20, 10), 0, 1, 33000), 0);
    QCOMPARE(pdf_count_pages(ctx, doc.doc), 33001);
    // An unchanged count shows that not one of the 33000 pages took hold of the catalog's own
    // reference.
    QCOMPARE(pdf_obj_refs(ctx, root), before);
}

void PageOpsTest::parentsInARingAreMendedAtOpen_data()
{
    // The result is what the call returns: 0 for the two insertions, but the number of pages
    // removed for a deletion. The texts are those of the pages afterwards, with "" for a page
    // without text.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("blank page") << "blank" << 0 << QStringList{ "R1", "", "" };
    QTest::newRow("page of another file") << "insert" << 0 << QStringList{ "R1", "S1", "" };
    QTest::newRow("page deleted") << "delete" << 1 << QStringList{ "R1" };
}

// The engine counts an inserted or deleted page up the /Parent links of the
// page tree, with no end of its own. The reader rebuilds a tree whose links go
// round in a ring when it opens the file, so the edit is made and every count
// the saved file holds is true. (On a tree that is not rebuilt, such an edit
// is refused: see the page tree's tests.)
void PageOpsTest::parentsInARingAreMendedAtOpen()
{
    QFETCH(QString, operation);
    QFETCH(int, result);
    QFETCH(QStringList, texts);
    QVERIFY(writeRawPdf(path("ring.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /Parent 3 0 R >>",
        "<< /Type /Pages /Kids [2 0 R] /Count 2 /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R"
        " /Resources << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        pdfStream("", "BT /Helv 24 Tf 20 50 Td (R1) Tj ET"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    }));
    QVERIFY(makeLabelledPdf(path("s.pdf"), { "S1" }));
    // In ring.pdf object 2 names 3 as its parent and 3 names 2, so climbing the links would never
    // end. Its two pages are R1 and an empty one.
    OpenedPdf doc(path("ring.pdf"));
    OpenedPdf source(path("s.pdf"));
    QCOMPARE(doc.result, 0);
    // Read before the edit, so that a tree mended wrongly is not mistaken for a faulty edit.
    QCOMPARE(doc.pages(), 2);

    // A value that no row expects.
    int done = -2;
    if (operation == "blank")
        done = rv_insert_blank_pages(baseContext(), doc.doc, fz_make_rect(0, 0, 200, 100), 0, 1, 1);
    else if (operation == "insert")
        done = rv_insert_pages_from_doc(baseContext(), doc.doc, source.doc, 0, 0, 1);
    else
        done = rv_delete_pages(baseContext(), doc.doc, 1, 1);
    QCOMPARE(done, result);
    QCOMPARE(doc.pages(), int(texts.size()));
    QCOMPARE(doc.save(path("ring-saved.pdf")), 0);
    QString report;
    // Saved and checked from outside as well, because the live count could be right while the tree
    // in the file is not.
    QVERIFY2(qpdfCheck(path("ring-saved.pdf"), &report), qPrintable(report));
    QCOMPARE(pageCount(path("ring-saved.pdf")), int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(pageText(path("ring-saved.pdf"), i + 1), texts.at(i));
}

void PageOpsTest::copiedPageKeepsFieldsAndMarkupOnly()
{
    QVERIFY(makeFormPdf(path("form.pdf")));
    // Compared at the end to show that the source file was not written to.
    const QByteArray before = fileHash(path("form.pdf"));
    OpenedPdf doc(path("form.pdf"));
    QCOMPARE(doc.result, 0);

    QCOMPARE(rv_extract_pages(baseContext(), doc.doc, 0, 0, QFile::encodeName(path("first.pdf")).constData()), 0);
    QString report;
    QVERIFY2(qpdfCheck(path("first.pdf"), &report), qPrintable(report));
    QCOMPARE(pageCount(path("first.pdf")), 1);
    // The text field shows its value too.
    QCOMPARE(pageText(path("first.pdf"), 1), QString("F1 Ann"));
    // "choice" comes once: its other button sits on page 2, which was not copied.
    QCOMPARE(fieldNames(path("first.pdf")), QStringList({ "choice", "name" }));

    const QJsonObject objects = objectsOf(path("first.pdf"));
    // Neither the link to page 2 nor the second radio button brought page 2 along.
    QCOMPARE(pageObjectCount(objects), 1);
    // Objects get new numbers in the copy, so the page is found through qpdf's list of pages and
    // not by its old number.
    const QJsonObject page = valueOf(objects, qpdfJson(path("first.pdf"), "pages").object()
                                                  .value("pages").toArray().at(0).toObject()
                                                  .value("object").toString());
    QStringList subtypes;
    QStringList listed;
    for (const QJsonValue &ref : page.value("/Annots").toArray())
        listed << ref.toString();
    for (const QString &ref : listed) {
        // The order of the annotations is left open. Each one is judged by its own entries, and
        // the kinds are compared as a sorted list after the loop.
        const QJsonObject annot = valueOf(objects, ref);
        const QString subtype = annot.value("/Subtype").toString();
        subtypes << subtype;
        // The fixture gives its widgets, notes and square a /P. The copies have none, so no entry
        // is left that could lead back to a page of the source.
        QVERIFY(!annot.contains("/P"));
        // The reply answers the copied note, and the note and its pop-up name each other.
        if (annot.contains("/IRT"))
            QVERIFY(listed.contains(annot.value("/IRT").toString()));
        // Checks the pair from the note's side; the branch for pop-ups below checks it from the
        // other.
        if (annot.contains("/Popup"))
            QCOMPARE(valueOf(objects, annot.value("/Popup").toString()).value("/Parent").toString(), ref);
        if (subtype == "/Widget" && annot.contains("/Parent")) {
            // Of the two widgets only the radio button has a parent, as the text field is field
            // and widget in one. The group must have lost the button on page 2, or it would name
            // an object that was not copied.
            const QJsonObject group = valueOf(objects, annot.value("/Parent").toString());
            QCOMPARE(group.value("/Kids").toArray().size(), 1);
        } else if (subtype == "/Popup") {
            QVERIFY(listed.contains(annot.value("/Parent").toString()));
        }
    }
    subtypes.sort();
    // Seven annotations on the source page less the link, whose target is page 2.
    QCOMPARE(subtypes, QStringList({ "/Popup", "/Square", "/Text", "/Text", "/Widget", "/Widget" }));

    // The form may be written inside the catalog or as an object of its own. A reference is a
    // string in the JSON, its toObject() is empty, and the lookup by number follows.
    const QJsonObject catalog = valueOf(objects, "1 0 R");
    QJsonObject acroform = catalog.value("/AcroForm").toObject();
    if (acroform.isEmpty())
        acroform = valueOf(objects, catalog.value("/AcroForm").toString());
    // The text field has no font or default appearance of its own. Without these two entries of
    // the form a viewer could not draw a new value.
    QVERIFY(acroform.contains("/DR"));
    QVERIFY(acroform.contains("/DA"));

    // The open document itself is not changed by copying from it.
    QCOMPARE(doc.save(path("form-again.pdf")), 0);
    QCOMPARE(fileHash(path("form.pdf")), before);
    // The open document still has both radio buttons, so copying took the second one out of the
    // copy alone.
    QCOMPARE(fieldNames(path("form-again.pdf")), QStringList({ "choice", "choice", "name" }));
}

void PageOpsTest::repliesAndPopUpsFollowTheirNotes_data()
{
    // page is the zero-based place where the copied page ends up, pages the total: 2 + 1 for the
    // merge, 1 + 1 for the insertion and 1 for the extraction.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    // Page 1 of the fixture as every copy of it must read, apart from its page
    // number: the replies answer the copied note (or the copied reply), each
    // pop-up is paired with its copied parent, the one its page did not list
    // included, and nothing else of the source came along.
    QTest::newRow("merge") << "merge" << 0 << 3;
    QTest::newRow("insert") << "insert" << 1 << 2;
    QTest::newRow("extract") << "extract" << 0 << 1;
}

void PageOpsTest::repliesAndPopUpsFollowTheirNotes()
{
    QFETCH(QString, operation);
    QFETCH(int, page);
    QFETCH(int, pages);
    QVERIFY(NoteThreads::writeThreadPdf(path("threads.pdf")));
    QVERIFY(makeLabelledPdf(path("plain.pdf"), { "X1" }));
    const QString out = path(operation + ".pdf");
    const QByteArray threads = QFile::encodeName(path("threads.pdf"));
    const QByteArray plain = QFile::encodeName(path("plain.pdf"));

    if (operation == "merge") {
        // Both pages of the threads file, then the plain one's first: the stray
        // reply on page 2 answers a note of another page and stays out.
        const char *paths[] = { threads.constData(), plain.constData() };
        // The null at the end means that no passwords are given.
        QCOMPARE(rv_merge_documents(baseContext(), paths, 2, QFile::encodeName(out).constData(), nullptr), 0);
    } else if (operation == "insert") {
        OpenedPdf target(path("plain.pdf"));
        OpenedPdf source(path("threads.pdf"));
        // Only page 0 of the threads file is taken, and it goes behind X1, hence the index 1 in
        // the row above.
        QCOMPARE(rv_insert_pages_from_doc(baseContext(), target.doc, source.doc, 0, 0, 1), 0);
        QCOMPARE(target.save(out), 0);
    } else {
        OpenedPdf source(path("threads.pdf"));
        QCOMPARE(rv_extract_pages(baseContext(), source.doc, 0, 0, QFile::encodeName(out).constData()), 0);
    }

    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    QCOMPARE(pageCount(out), pages);
    QCOMPARE(pageText(out, page + 1), QString("N1"));
    const QString p = QStringLiteral("p%1 ").arg(page);
    // The four notes and three pop-ups make the seven annotations of the last line. That line
    // counts the objects of the whole file, so one copied along but listed on no page would raise
    // it.
    QCOMPARE(NoteThreads::describe(out), QStringList({
        p + "Text reply to the reply > first reply",
        p + "Text note +popup",
        p + "Popup of note",
        p + "Text first reply > note +popup",
        p + "Popup of first reply",
        p + "Text second reply > note +popup",
        p + "Popup of second reply",
        QStringLiteral("objects: %1 pages, 7 annotations").arg(pages),
    }));
}

void PageOpsTest::repliesToNothingCopiedStayOut()
{
    // Replies in a ring, to themselves, to a missing object and to a link,
    // and pop-ups of a pop-up and of a link: none has a copied note to belong
    // to, and the copy ends.
    QVERIFY(writeRawPdf(path("rings.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400]"
        " /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (ring a) /IRT 6 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (ring b) /IRT 5 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (itself) /IRT 7 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (missing) /IRT 99 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [50 50 90 90] /Border [0 0 0] /Dest [3 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (to the link) /IRT 9 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [50 50 90 90] /Parent 9 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [50 50 90 90] /Parent 13 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [50 50 90 90] /Parent 12 0 R >>",
    }));
    OpenedPdf source(path("rings.pdf"));
    QCOMPARE(source.result, 0);
    // Objects 5 and 6 answer each other and 7 answers itself, 12 and 13 are pop-ups of each other.
    // Following such links without an end of its own, the copy would hang here. Reaching the next
    // line is part of the test.
    QCOMPARE(rv_extract_pages(baseContext(), source.doc, 0, 0, QFile::encodeName(path("rings-out.pdf")).constData()), 0);
    QString report;
    QVERIFY2(qpdfCheck(path("rings-out.pdf"), &report), qPrintable(report));
    // Of the ten annotations on the page, the plain note is the one that stays. The other nine
    // must be missing as objects too, not merely from the page's list.
    QCOMPARE(NoteThreads::describe(path("rings-out.pdf")),
             QStringList({ "p0 Text note", "objects: 1 pages, 1 annotations" }));
}

void PageOpsTest::mergeKeepsFieldsAndRenamesClashes()
{
    QVERIFY(makeFormPdf(path("form.pdf")));
    QVERIFY(makeLabelledPdf(path("plain.pdf"), { "X1" }));
    const QByteArray form = QFile::encodeName(path("form.pdf"));
    const QByteArray plain = QFile::encodeName(path("plain.pdf"));
    // The form comes twice so that its field names clash. The fields of the second copy get the
    // ending _1, on the group for both of its buttons. Under one name, the two copies would count
    // as the same field and share a value.
    const char *paths[] = { form.constData(), plain.constData(), form.constData() };

    QCOMPARE(rv_merge_documents(baseContext(), paths, 3, QFile::encodeName(path("merged.pdf")).constData(), nullptr), 0);
    QString report;
    QVERIFY2(qpdfCheck(path("merged.pdf"), &report), qPrintable(report));
    QCOMPARE(pageCount(path("merged.pdf")), 5);
    const QStringList labels = { "F1 Ann", "F2", "X1", "F1 Ann", "F2" };
    for (int page = 1; page <= labels.size(); ++page)
        QCOMPARE(pageText(path("merged.pdf"), page), labels.at(page - 1));
    // One radio group per copy of the form, each with its two buttons on two pages.
    QCOMPARE(fieldNames(path("merged.pdf")),
             QStringList({ "choice", "choice", "choice_1", "choice_1", "name", "name_1" }));
    // Two pages, one page and two pages again: the buttons and the link that lead from one page to
    // the other must not bring a second copy of it.
    QCOMPARE(pageObjectCount(objectsOf(path("merged.pdf"))), 5);
}

void PageOpsTest::mergePasswords_data()
{
    // Either password opens the file. A wrong or missing one gives -5, which a caller can tell
    // from the -1 of other failures and answer by asking for a password.
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("result");
    QTest::newRow("user password") << QByteArray("user") << 0;
    QTest::newRow("owner password") << QByteArray("owner") << 0;
    QTest::newRow("wrong password") << QByteArray("wrong") << -5;
    QTest::newRow("no password") << QByteArray() << -5;
}

void PageOpsTest::mergePasswords()
{
    QFETCH(QByteArray, password);
    QFETCH(int, result);
    QVERIFY(makeLabelledPdf(path("open.pdf"), { "O1" }));
    QVERIFY(makeLabelledPdf(path("clear.pdf"), { "L1", "L2" }));
    QVERIFY(encryptPdf(path("clear.pdf"), path("locked.pdf"), "user", "owner"));
    // The rows share the folder, so the file of an earlier row would spoil the check for existence
    // below.
    QFile::remove(path("out.pdf"));
    const QByteArray open = QFile::encodeName(path("open.pdf"));
    const QByteArray locked = QFile::encodeName(path("locked.pdf"));
    const char *paths[] = { open.constData(), locked.constData() };
    // One entry per path, null where there is no password. isNull() is used because constData() of
    // a null QByteArray still points to an empty string, which would count as a password given.
    const char *passwords[] = { nullptr, password.isNull() ? nullptr : password.constData() };

    QCOMPARE(rv_merge_documents(baseContext(), paths, 2, QFile::encodeName(path("out.pdf")).constData(), passwords),
             result);
    QCOMPARE(QFile::exists(path("out.pdf")), result == 0);
    if (result == 0) {
        QVERIFY(qpdfCheck(path("out.pdf")));
        QCOMPARE(pageCount(path("out.pdf")), 3);
        // O1, L1, L2: the last page shows that the locked file was copied to its end.
        QCOMPARE(pageText(path("out.pdf"), 3), QString("L2"));
    }
    // Finds files named after the output with something added, such as one left over from an
    // unfinished write.
    QCOMPARE(QDir(m_dir.path()).entryList({ "out.pdf.*" }, QDir::Files), QStringList());
}

void PageOpsTest::mergeErrorsLeaveNoFile_data()
{
    // "good" and "missing" are marks that the test looks for, not contents. Other bytes are
    // written to bad.pdf as they are, none at all for the empty source.
    QTest::addColumn<QByteArray>("sourceBytes");
    QTest::addColumn<QString>("output");
    QTest::newRow("corrupt source") << QByteArray("%PDF-1.4\nthis is not a document\n") << QString("out.pdf");
    QTest::newRow("empty source") << QByteArray() << QString("out.pdf");
    QTest::newRow("missing source") << QByteArray("missing") << QString("out.pdf");
    // Both sources can be read here, so the failure comes from writing the output.
    QTest::newRow("output folder missing") << QByteArray("good") << QString("no/such/folder/out.pdf");
}

void PageOpsTest::mergeErrorsLeaveNoFile()
{
    QFETCH(QByteArray, sourceBytes);
    QFETCH(QString, output);
    QVERIFY(makeLabelledPdf(path("good.pdf"), { "G1" }));
    QString source = path("bad.pdf");
    if (sourceBytes == "good") {
        source = path("good.pdf");
    } else if (sourceBytes == "missing") {
        source = path("missing.pdf");
    } else {
        QFile bad(source);
        // The file is closed, and with that its bytes are written out, when this block ends,
        // before the merge reads it.
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(sourceBytes);
    }
    // An earlier file at the output path stays as it was.
    QVERIFY(makeLabelledPdf(path("out.pdf"), { "EARLIER" }));
    const QByteArray earlier = fileHash(path("out.pdf"));
    const QByteArray good = QFile::encodeName(path("good.pdf"));
    const QByteArray bad = QFile::encodeName(source);
    // The good file is first, so the merge has already had a readable source when it comes to the
    // bad one.
    const char *paths[] = { good.constData(), bad.constData() };

    QCOMPARE(rv_merge_documents(baseContext(), paths, 2, QFile::encodeName(path(output)).constData(), nullptr), -1);
    // A failed merge must not empty or replace what was there. The output may be touched only once
    // the new file is complete.
    QCOMPARE(fileHash(path("out.pdf")), earlier);
    QCOMPARE(QDir(m_dir.path()).entryList({ "out.pdf.*" }, QDir::Files), QStringList());
    // No sources at all, and then no output path, are refused before anything is written.
    QCOMPARE(rv_merge_documents(baseContext(), paths, 0, "x.pdf", nullptr), -1);
    QCOMPARE(rv_merge_documents(baseContext(), paths, 2, nullptr, nullptr), -1);
}

void PageOpsTest::splitAndExtract()
{
    QVERIFY(makeLabelledPdf(path("five.pdf"), { "P1", "P2", "P3", "P4", "P5" }));
    OpenedPdf doc(path("five.pdf"));
    const QByteArray prefix = QFile::encodeName(path("part"));

    // The result is the number of files: five pages by twos make 2 + 2 + 1. They are named after
    // the prefix and counted from 1, part-1.pdf to part-3.pdf.
    QCOMPARE(rv_split_document(baseContext(), doc.doc, 2, prefix.constData()), 3);
    const QList<QStringList> parts = { { "P1", "P2" }, { "P3", "P4" }, { "P5" } };
    for (int k = 0; k < parts.size(); ++k) {
        const QString file = path(QStringLiteral("part-%1.pdf").arg(k + 1));
        QVERIFY(qpdfCheck(file));
        QCOMPARE(pageCount(file), parts.at(k).size());
        for (int page = 0; page < parts.at(k).size(); ++page)
            QCOMPARE(pageText(file, page + 1), parts.at(k).at(page));
    }
    // Zero pages per file would never get to the end of the document.
    QCOMPARE(rv_split_document(baseContext(), doc.doc, 0, prefix.constData()), -1);

    const QByteArray extracted = QFile::encodeName(path("middle.pdf"));
    // Both ends are included and counted from 0, so 1 to 3 are P2, P3 and P4.
    QCOMPARE(rv_extract_pages(baseContext(), doc.doc, 1, 3, extracted.constData()), 0);
    QVERIFY(qpdfCheck(path("middle.pdf")));
    QCOMPARE(pageCount(path("middle.pdf")), 3);
    QCOMPARE(pageText(path("middle.pdf"), 1), QString("P2"));
    QCOMPARE(pageText(path("middle.pdf"), 3), QString("P4"));
    // The last index is 4, so 5 is too far; then come a negative start and an end before the
    // start.
    QCOMPARE(rv_extract_pages(baseContext(), doc.doc, 3, 5, extracted.constData()), -1);
    QCOMPARE(rv_extract_pages(baseContext(), doc.doc, -1, 1, extracted.constData()), -1);
    QCOMPARE(rv_extract_pages(baseContext(), doc.doc, 2, 1, extracted.constData()), -1);
    // The refused calls named the same output, and the file of the earlier extraction is still
    // there with its three pages.
    QCOMPARE(pageCount(path("middle.pdf")), 3);
}

QUILLO_TEST_MAIN(PageOpsTest)
#include "tst_pageops.moc"
