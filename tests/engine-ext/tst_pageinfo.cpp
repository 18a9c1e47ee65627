/*
 * Checks page reordering, the page probes and the document information entries of the engine on
 * small PDFs written for the purpose. initTestCase writes tree.pdf into a temporary folder and
 * creates the base context. The tests then open that file, and save under other names, so it stays
 * the same for the next test. Results are read back from the saved files with outside tools, so a
 * mistake shared by the engine's reader and writer still shows.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "outsidetools.h"
#include "rv_page_info.h"
#include "rv_page_io.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

using namespace OutsideTools;

namespace {

// Gives null when the engine returns anything but 0. The caller owns the document and drops it
// with pdf_drop_document.
pdf_document *openPdf(const QString &path)
{
    pdf_document *doc = nullptr;
    return rv_open_pdf_file(baseContext(), QFile::encodeName(path).constData(), nullptr, &doc) == 0 ? doc : nullptr;
}

int saveAs(pdf_document *doc, const QString &path)
{
    return rv_save_document_atomic(baseContext(), doc, QFile::encodeName(path).constData(), &pdf_default_write_options);
}

// Callback for rv_list_info_entries: opaque must be the address of a QMap<QString, QString>. A key
// reported again replaces its earlier value, so the same map can serve several listings.
void collect(void *opaque, const char *key, const char *value)
{
    (*static_cast<QMap<QString, QString> *>(opaque))[QString::fromUtf8(key)] = QString::fromUtf8(value);
}

} // namespace

class PageInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reorderKeepsInheritedAttributes();
    void reorderRefusesWhatIsNotAnOrder_data();
    void reorderRefusesWhatIsNotAnOrder();
    void textAndPictureProbes();
    void informationEntries();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void PageInfoTest::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the tests, so they can rely on the folder, the
    // context and tree.pdf.
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    // Three pages below two levels of page tree; the inner node gives its pages
    // a landscape media box and a rotation.
    QVERIFY(writeRawPdf(path("tree.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources 9 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 10 0 R] /Count 2 /MediaBox [0 0 500 200] /Rotate 90 >>",
        "<< /Type /Page /Parent 4 0 R /Contents 7 0 R /Resources 9 0 R >>",
        pdfStream("", "BT /F 20 Tf 20 150 Td (T1) Tj ET"),
        pdfStream("", "BT /F 20 Tf 20 150 Td (T2) Tj ET"),
        pdfStream("", "BT /F 20 Tf 20 150 Td (T3) Tj ET"),
        "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
        "<< /Type /Page /Parent 4 0 R /Contents 8 0 R /Resources 9 0 R >>",
    }));
    // A fault in the hand-written fixture shows here, not as a puzzling failure of a later test.
    QVERIFY(qpdfCheck(path("tree.pdf")));
}

void PageInfoTest::reorderKeepsInheritedAttributes()
{
    pdf_document *doc = openPdf(path("tree.pdf"));
    QVERIFY(doc);
    // order[i] is the old zero-based index of the page that comes to place i, so { 2, 0, 1 } gives
    // T3, T1, T2.
    const int order[] = { 2, 0, 1 };
    QCOMPARE(rv_reorder_pages(baseContext(), doc, order, 3), 0);
    QCOMPARE(saveAs(doc, path("reordered.pdf")), 0);
    pdf_drop_document(baseContext(), doc);

    QString report;
    QVERIFY2(qpdfCheck(path("reordered.pdf"), &report), qPrintable(report));
    QCOMPARE(pageText(path("reordered.pdf"), 1), QString("T3"));
    QCOMPARE(pageText(path("reordered.pdf"), 2), QString("T1"));
    QCOMPARE(pageText(path("reordered.pdf"), 3), QString("T2"));
    // T3 had its box and rotation from the inner node, not from its own dictionary. Moved without
    // them it would read as 300 by 400 and upright, the values it would get from the root. T1 took
    // its box from the root and must not pick up those of the inner node.
    QCOMPARE(pageBox(path("reordered.pdf"), 1, "MediaBox"), QList<double>({ 0, 0, 500, 200 }));
    QCOMPARE(pageRotation(path("reordered.pdf"), 1), 90);
    QCOMPARE(pageBox(path("reordered.pdf"), 2, "MediaBox"), QList<double>({ 0, 0, 300, 400 }));
    QCOMPARE(pageRotation(path("reordered.pdf"), 2), 0);
}

void PageInfoTest::reorderRefusesWhatIsNotAnOrder_data()
{
    // The document has three pages, so an order must hold 0, 1 and 2 once each. The first and the
    // last two rows have the right length and fail by their values alone; 3 is one past the last
    // index.
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("a page twice") << QList<int>({ 0, 0, 1 });
    QTest::newRow("too few") << QList<int>({ 1, 0 });
    QTest::newRow("too many") << QList<int>({ 0, 1, 2, 3 });
    QTest::newRow("no such page") << QList<int>({ 0, 1, 3 });
    QTest::newRow("negative") << QList<int>({ 0, -1, 2 });
}

void PageInfoTest::reorderRefusesWhatIsNotAnOrder()
{
    QFETCH(QList<int>, order);
    pdf_document *doc = openPdf(path("tree.pdf"));
    QVERIFY(doc);
    QCOMPARE(rv_reorder_pages(baseContext(), doc, order.constData(), int(order.size())), -1);
    // A refused order must leave the pages as they were. Had { 1, 0 } been applied in part, T2
    // would come first in the saved file.
    QCOMPARE(saveAs(doc, path("same.pdf")), 0);
    pdf_drop_document(baseContext(), doc);
    QCOMPARE(pageText(path("same.pdf"), 1), QString("T1"));
    QCOMPARE(pageText(path("same.pdf"), 3), QString("T3"));
}

void PageInfoTest::textAndPictureProbes()
{
    QImage picture(60, 40, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path("picture.png")));
    // mutool turns the picture into a PDF of one page with nothing else on it.
    QVERIFY(QuilloTest::run("mutool", { "convert", "-o", path("scan.pdf"), path("picture.png") }) == 0);

    pdf_document *scan = openPdf(path("scan.pdf"));
    pdf_document *text = openPdf(path("tree.pdf"));
    QVERIFY(scan && text);
    QCOMPARE(rv_page_is_image_only(baseContext(), scan, 0), 1);
    QCOMPARE(rv_page_is_image_only(baseContext(), text, 0), 0);
    // Index 9 is past the last page: -1 keeps "cannot tell" apart from 0, "not only an image".
    QCOMPARE(rv_page_is_image_only(baseContext(), text, 9), -1);

    const fz_rect pictureBox = rv_page_content_bbox(baseContext(), scan, 0);
    QCOMPARE(pictureBox.x1 - pictureBox.x0, 45.f); // 60 pixels at 96 dpi
    // 40 pixels * 72 / 96 = 30 points.
    QCOMPARE(pictureBox.y1 - pictureBox.y0, 30.f);
    // "T1" at 20 points high, 20 from the left and 150 up a 400 point page.
    const fz_rect textBox = rv_page_content_bbox(baseContext(), text, 0);
    // One point of play either way, as a glyph need not begin exactly at the text position.
    QVERIFY(textBox.x0 >= 19 && textBox.x0 <= 21);
    // Its baseline lies 250 points down the page, the line box around it.
    QVERIFY2(textBox.y0 > 250 - 25 && textBox.y0 < 250 - 10 && textBox.y1 > 250 && textBox.y1 < 250 + 10,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(textBox.x0).arg(textBox.y0).arg(textBox.x1).arg(textBox.y1)));
    // This probe has no error code, so a page that does not exist gives an empty rectangle.
    QVERIFY(fz_is_empty_rect(rv_page_content_bbox(baseContext(), text, 9)));
    pdf_drop_document(baseContext(), scan);
    pdf_drop_document(baseContext(), text);
}

void PageInfoTest::informationEntries()
{
    pdf_document *doc = openPdf(path("tree.pdf"));
    QVERIFY(doc);
    QMap<QString, QString> entries;
    // The return value is the number of entries, 0 for the fixture.
    QCOMPARE(rv_list_info_entries(baseContext(), doc, collect, &entries), 0);

    QCOMPARE(rv_set_info_entry(baseContext(), doc, "Title", "合同 2024"), 0);
    QCOMPARE(rv_set_info_entry(baseContext(), doc, "Author", "Quillo"), 0);
    // A null value and an empty key are refused. The author set just before stays, which is why
    // the listing below still counts two entries.
    QCOMPARE(rv_set_info_entry(baseContext(), doc, "Author", nullptr), -1);
    QCOMPARE(rv_set_info_entry(baseContext(), doc, "", "x"), -1);
    QCOMPARE(rv_list_info_entries(baseContext(), doc, collect, &entries), 2);
    QCOMPARE(entries.value("Title"), QString("合同 2024"));
    QCOMPARE(saveAs(doc, path("info.pdf")), 0);
    pdf_drop_document(baseContext(), doc);

    // pdfinfo reads the title independently of the engine. It pads its labels to a column, so the
    // spaces in the expected text matter.
    QByteArray info;
    QuilloTest::run("pdfinfo", { path("info.pdf") }, &info);
    QVERIFY2(QString::fromUtf8(info).contains("Title:           合同 2024"), info.constData());
    QVERIFY(qpdfCheck(path("info.pdf")));
}

QUILLO_TEST_MAIN(PageInfoTest)
#include "tst_pageinfo.moc"
