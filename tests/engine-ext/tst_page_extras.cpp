/*
 * Runs functions that change or convert a document on a three-page PDF, then inspects the saved
 * result with outside tools such as qpdf, pikepdf and pdftotext instead of the engine that wrote
 * it. Each test opens the file made by initTestCase() afresh in an EngineDoc, writes to a
 * different path, and reads the output only after the block holding the document has ended. The
 * two Python scripts print object numbers as JSON, so the tests can tell one shared object from
 * equal copies. Rows with input that must be refused go through the same code as the others and
 * check what the refusal leaves behind.
 */
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_acroform.h"
#include "rv_compress_raster.h"
#include "rv_pages_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

namespace {

// The radio group named "colour": its kids' numbers, export texts and each kid's
// flags and background.
const char *const kRadioGroup = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = {}
for f in pdf.Root.AcroForm.Fields:
    if str(f.get('/T', '')) != 'colour': continue
    out = {'num': f.objgen[0], 'opt': [str(o) for o in f.Opt],
           'kids': [{'num': k.objgen[0], 'ff': int(k.get('/Ff', 0)), 'parent': k.Parent.objgen[0],
                     'bg': [float(x) for x in k.MK.BG]} for k in f.Kids]}
print(json.dumps(out))
)PY";

// Per page, the objects behind the font names "Eng" and "Song".
const char *const kPageFonts = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = []
for page in pdf.pages:
    fonts = page.obj.Resources.Font
    out.append({k: [fonts[k].objgen[0], str(fonts[k].Subtype)] for k in ('/Eng', '/Song', '/Helv') if k in fonts})
print(json.dumps(out))
)PY";

} // namespace

class TestPageExtras : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void radioKid_data();
    void radioKid();
    void fontsOnEveryPage();
    void textOnEveryPage_data();
    void textOnEveryPage();
    void rasterising_data();
    void rasterising();

private:
    QTemporaryDir m_dir;
    // Input of every test here and never written to, so the tests do not depend on one another's
    // changes.
    QString m_threePages;
};

void TestPageExtras::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_threePages = m_dir.filePath(QStringLiteral("three.pdf"));
    QVERIFY(QuilloTest::makePdf(m_threePages, 3));
}

// Two of the three rows must be refused: one names an object that exists but is a page, the other
// a number that no object has.
void TestPageExtras::radioKid_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("added");
    QTest::newRow("radio group") << QStringLiteral("group") << true;
    QTest::newRow("page object") << QStringLiteral("page") << false;
    QTest::newRow("missing object") << QStringLiteral("missing") << false;
}

// A kid added to a group follows the group's first button, with its own export
// text at the end of /Opt; anything that is no listed radio group is refused.
void TestPageExtras::radioKid()
{
    QFETCH(QString, group);
    QFETCH(bool, added);
    const QString out = m_dir.filePath(QStringLiteral("radio-%1.pdf").arg(group));
    int first = -1, kid = -1;
    {
        EngineDoc doc(m_threePages);
        fz_context *ctx = doc.ctx();
        first = rv_write_radio_button(ctx, doc.doc(), 0, fz_rect{ 100, 100, 116, 116 }, "colour", "red", 0, 1.0f, 0);
        QVERIFY(first > 0);
        pdf_obj *found = rv_find_radio_group(ctx, doc.doc(), "colour");
        QVERIFY(found);
        // rv_add_radio_kid() takes the group as an object number, which lets the other rows swap
        // in a wrong one below.
        int number = pdf_to_num(ctx, found);
        if (group == QLatin1String("page"))
            number = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, doc.doc(), 0));
        else if (group == QLatin1String("missing"))
            number = pdf_xref_len(ctx, doc.doc()) + 10;
        kid = rv_add_radio_kid(ctx, doc.doc(), 0, number, fz_rect{ 100, 130, 116, 146 }, "blue", 1.0f, 0x0000ff);
        QCOMPARE(kid > 0, added);
        // Saved after a refusal as well: the checks below then show that the group still has its
        // one kid and only "red" in /Opt.
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QJsonObject info = PdfCheck::pikepdf(QString::fromLatin1(kRadioGroup), out).toObject();
    const QJsonArray kids = info.value(QStringLiteral("kids")).toArray();
    QCOMPARE(kids.size(), added ? 2 : 1);
    const QJsonArray options = added ? QJsonArray{ QStringLiteral("red"), QStringLiteral("blue") }
                                     : QJsonArray{ QStringLiteral("red") };
    QCOMPARE(info.value(QStringLiteral("opt")).toArray(), options);
    QCOMPARE(kids.at(0).toObject().value(QStringLiteral("num")).toInt(), first);
    if (!added)
        return;
    const QJsonObject last = kids.at(1).toObject();
    QCOMPARE(last.value(QStringLiteral("num")).toInt(), kid);
    QCOMPARE(last.value(QStringLiteral("parent")).toInt(), info.value(QStringLiteral("num")).toInt());
    // The script reads /Ff from the kid itself and gives 0 when it is absent, so a flag set only
    // on the group would not pass.
    QVERIFY(last.value(QStringLiteral("ff")).toInt() & 0x8000);
    // The parentheses keep the preprocessor from taking the commas inside the braces as separators
    // of the macro's arguments.
    QCOMPARE(last.value(QStringLiteral("bg")).toArray(), (QJsonArray{ 1.0, 1.0, 1.0 }));
}

// Every page gets the same two font objects; a page that has an "Eng" of its
// own keeps it.
void TestPageExtras::fontsOnEveryPage()
{
    const QString out = m_dir.filePath(QStringLiteral("fonts.pdf"));
    {
        EngineDoc doc(m_threePages);
        fz_context *ctx = doc.ctx();
        pdf_obj *own = pdf_dict_getp(ctx, pdf_lookup_page_obj(ctx, doc.doc(), 2), "Resources/Font");
        QVERIFY(own);
        // The looked-up font is a borrowed reference and the dictionary keeps its own, so nothing
        // has to be dropped here.
        pdf_dict_puts(ctx, own, "Eng", pdf_dict_gets(ctx, own, "Helv"));
        QCOMPARE(rv_add_fonts_to_all_pages(ctx, doc.doc(), "Song", 1), 1);
        // The refused call comes before the save, so the checks on the file also cover anything it
        // might have changed.
        QCOMPARE(rv_add_fonts_to_all_pages(ctx, doc.doc(), "", 1), -1);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QJsonArray pages = PdfCheck::pikepdf(QString::fromLatin1(kPageFonts), out).toArray();
    QCOMPARE(pages.size(), 3);
    const QJsonObject first = pages.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("/Eng")).toArray().at(1).toString(), QStringLiteral("/Type1"));
    QCOMPARE(first.value(QStringLiteral("/Song")).toArray().at(1).toString(), QStringLiteral("/Type0"));
    // Each value is an object number with a subtype, so equality means that the pages share one
    // font object, not that they hold two alike.
    QCOMPARE(pages.at(1).toObject().value(QStringLiteral("/Eng")), first.value(QStringLiteral("/Eng")));
    QCOMPARE(pages.at(1).toObject().value(QStringLiteral("/Song")), first.value(QStringLiteral("/Song")));
    QCOMPARE(pages.at(2).toObject().value(QStringLiteral("/Song")), first.value(QStringLiteral("/Song")));
    QCOMPARE(pages.at(2).toObject().value(QStringLiteral("/Eng")), pages.at(2).toObject().value(QStringLiteral("/Helv")));
}

void TestPageExtras::textOnEveryPage_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("repeat");
    QTest::newRow("three lines") << 3 << 1;
    QTest::newRow("two lines, doubled") << 2 << 2;
}

void TestPageExtras::textOnEveryPage()
{
    QFETCH(int, lines);
    QFETCH(int, repeat);
    const QString out = m_dir.filePath(QStringLiteral("stamped-%1-%2.pdf").arg(lines).arg(repeat));
    {
        EngineDoc doc(m_threePages);
        QCOMPARE(rv_stamp_text_all_pages(doc.ctx(), doc.doc(), "DRAFT", lines, repeat, 0x808080, 20.0f, 0.0f, 1), 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfCheck::pdfText(out, page);
        // Three lines once give 3 matches, two lines doubled give 4.
        QCOMPARE(text.count(QStringLiteral("DRAFT")), lines * repeat);
        QVERIFY(text.contains(QStringLiteral("Page %1").arg(page)));
    }
    // Lines alternate 80 points left and right of the centre: their left edges
    // differ by 160 points.
    QByteArray bbox;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"),
                             { QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                               QStringLiteral("1"), out, QStringLiteral("-") },
                             &bbox),
             0);
    QList<double> lefts;
    for (const QByteArray &line : bbox.split('\n')) {
        if (!line.contains(">DRAFT<"))
            continue;
        // The six characters skipped are xMin=" and the number runs to the next quote:
        // xMin="217.5" gives 217.5.
        const int at = line.indexOf("xMin=\"") + 6;
        lefts << line.mid(at, line.indexOf('"', at) - at).toDouble();
    }
    // Also guards the index below: with two lines or more, lines * repeat is greater than repeat.
    QCOMPARE(lefts.size(), lines * repeat);
    // Copies of one line come together, so the second line starts at index repeat: 1 for single
    // lines, 2 for doubled ones, where 0 and 1 are both the first line. The difference is signed,
    // so the second line must be the one on the right.
    QVERIFY2(qAbs(lefts.at(repeat) - lefts.at(0) - 160.0) < 1.0, qPrintable(QString::number(lefts.at(repeat) - lefts.at(0))));
}

// An empty mediaBox marks a row that must be refused. At factor 50, type 1 halves the page from
// 595 by 842 to 297.5 by 421, while type 2 keeps its size.
void TestPageExtras::rasterising_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QList<double>>("mediaBox");
    QTest::newRow("smaller pages") << 1 << 50 << QList<double>{ 0, 0, 297.5, 421 };
    QTest::newRow("same pages, lower resolution") << 2 << 50 << QList<double>{ 0, 0, 595, 842 };
    QTest::newRow("unknown type") << 3 << 50 << QList<double>{};
    QTest::newRow("no factor") << 1 << 0 << QList<double>{};
}

// Every page becomes one JPEG picture of itself on a page of its own.
void TestPageExtras::rasterising()
{
    QFETCH(int, type);
    QFETCH(int, factor);
    QFETCH(QList<double>, mediaBox);
    // Type and factor together differ in every row, so a file left by another row cannot upset the
    // check that a refusal writes none.
    const QString out = m_dir.filePath(QStringLiteral("raster-%1-%2.pdf").arg(type).arg(factor));
    {
        EngineDoc doc(m_threePages);
        const QByteArray path = QFile::encodeName(out);
        QCOMPARE(rv_compress_by_rasterising(doc.ctx(), doc.doc(), path.constData(), type, factor),
                 mediaBox.isEmpty() ? -1 : 0);
    }
    QCOMPARE(QFileInfo::exists(out), !mediaBox.isEmpty());
    if (mediaBox.isEmpty())
        return;
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(out), 3);
    QCOMPARE(OutsideTools::pageBox(out, 2, QStringLiteral("MediaBox")), mediaBox);
    const QString images = PdfCheck::pdfImages(out);
    QCOMPARE(images.count(QStringLiteral(" jpeg ")), 3);
    // The page's words must now exist only as pixels; text still found here would mean that the
    // old content was carried over.
    QVERIFY(!PdfCheck::pdfText(out).contains(QStringLiteral("Page")));
    // The picture shows the page: dark where its text was.
    const QImage original = OutsideTools::renderPage(m_threePages, 2, 36);
    // A type 1 page is half as wide and high, so it is rendered at twice the resolution to give a
    // picture of the same size in pixels: 297.5 points at 72 match 595 at 36.
    const QImage rasterised = OutsideTools::renderPage(out, 2, type == 1 ? 72 : 36);
    QCOMPARE(rasterised.size(), original.size());
    // A higher ratio means closer pictures. The limit leaves room for the losses of JPEG and of
    // the lower resolution, so the pictures need not be identical.
    QVERIFY2(OutsideTools::psnr(original, rasterised) > 18.0,
             qPrintable(QString::number(OutsideTools::psnr(original, rasterised))));
}

QUILLO_TEST_MAIN(TestPageExtras)
#include "tst_page_extras.moc"
