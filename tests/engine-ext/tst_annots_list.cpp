/*
 * Checks that annotation and form field writers cope with a page whose /Annots is something other
 * than an array. Each data row puts a different entry into the bytes of one fixture file, then a
 * square, a note, a highlight and three form fields are written to that page in turn. The saved
 * file must pass qpdf, and pikepdf must find a real array holding exactly the expected subtypes.
 */
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_acroform.h"
#include "rv_annot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

// Annotations written onto pages whose /Annots is not an array: the engine's
// own creation call crashes on them, so our writers make the list sound first.
class TestAnnotsList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writersOnBrokenList_data();
    void writersOnBrokenList();

private:
    QTemporaryDir m_dir;
};

void TestAnnotsList::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestAnnotsList::writersOnBrokenList_data()
{
    QTest::addColumn<QByteArray>("annots");
    // The number of annotations in the replaced entry that must survive the repair.
    QTest::addColumn<int>("kept");
    // The committed fixture's own entry, then the same page with others in its place.
    QTest::newRow("number") << QByteArray("/Annots 7") << 0;
    QTest::newRow("name") << QByteArray("/Annots /None") << 0;
    QTest::newRow("string") << QByteArray("/Annots (x)") << 0;
    // PDF treats a reference to an object that does not exist as null.
    QTest::newRow("dangling reference") << QByteArray("/Annots 40 0 R") << 0;
    // A lone annotation dictionary where the array belongs is still a real annotation, so it must
    // end up in the new list.
    QTest::newRow("one annotation") << QByteArray("/Annots << /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>") << 1;
}

void TestAnnotsList::writersOnBrokenList()
{
    QFETCH(QByteArray, annots);
    QFETCH(int, kept);
    QFile fixture(QuilloTest::fixture(QStringLiteral("annots-not-array.pdf")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QByteArray bytes = fixture.readAll();
    // Without a match, replace() would change nothing and every row would quietly test the same
    // file. The trailing space makes sure that the whole number is matched.
    QVERIFY(bytes.contains("/Annots 7 "));
    bytes.replace("/Annots 7 ", annots + ' ');
    const QString in = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
    const QString out = in + QStringLiteral(".out.pdf");
    {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    {
        EngineDoc doc(in);
        QVERIFY(doc.isOpen());
        fz_context *ctx = doc.ctx();
        pdf_document *pdf = doc.doc();
        // The square goes first and so meets the broken entry as loaded; the later writers work on
        // the list it leaves behind.
        pdf_annot *a = rv_add_square_annot(ctx, pdf, 0, nullptr, fz_rect{ 10, 10, 50, 50 }, 1.0f, 0xff0000, "Ada",
                                           nullptr);
        QVERIFY(a);
        pdf_drop_annot(ctx, a);
        a = rv_add_text_annot(ctx, pdf, 0, "a note", fz_point{ 60, 60 }, "Ada");
        QVERIFY(a);
        pdf_drop_annot(ctx, a);
        // The corners go upper left, upper right, lower left, lower right, not round the edge.
        const fz_quad quad{ { 10, 100 }, { 90, 100 }, { 10, 120 }, { 90, 120 } };
        QVERIFY(rv_add_highlight_annot(ctx, pdf, 0, &quad, 1, "Ada", nullptr, 1.0f, 0xffff00) > 0);
        QVERIFY(rv_write_text_field(ctx, pdf, 0, fz_make_rect(100, 10, 190, 30), "field", "value", 0, "", 0, 0, 0, 0,
                                    0, "", "", 0, 0)
                > 0);
        QVERIFY(rv_write_signature_field(ctx, pdf, 0, fz_make_rect(100, 40, 190, 80), "sign", nullptr, 0, 1.0f, 0)
                > 0);
        QVERIFY(rv_write_radio_button(ctx, pdf, 0, fz_make_rect(100, 90, 110, 100), "group", "one", 0, 1.0f, 0) > 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QJsonObject listed = PdfCheck::pikepdf(QStringLiteral(R"(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
page = pdf.pages[0]
annots = page.obj.get('/Annots')
print(json.dumps({'array': isinstance(annots, pikepdf.Array),
                  'subtypes': sorted(str(a.get('/Subtype')) for a in annots)}))
)"),
                                                   out)
                                     .toObject();
    QVERIFY(listed.value(QStringLiteral("array")).toBool());
    QStringList subtypes;
    // One line per annotation is kept, repeats included, so a lost or doubled annotation shows up
    // in the comparison.
    for (const QJsonValue &value : listed.value(QStringLiteral("subtypes")).toArray())
        subtypes << value.toString();
    // The note comes with its popup.
    QStringList expected{ QStringLiteral("/Highlight"), QStringLiteral("/Popup"), QStringLiteral("/Square"),
                          QStringLiteral("/Text"),
                          QStringLiteral("/Widget"),    QStringLiteral("/Widget"), QStringLiteral("/Widget") };
    // In the row with one annotation the list grows from seven entries to eight, with two squares:
    // the old one and the new one.
    if (kept)
        expected << QStringLiteral("/Square");
    // The script sorts its list, so this one must be sorted after the last addition. Joined into
    // one string, a mismatch prints both lists in full.
    expected.sort();
    QCOMPARE(subtypes.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

QUILLO_TEST_MAIN(TestAnnotsList)
#include "tst_annots_list.moc"
