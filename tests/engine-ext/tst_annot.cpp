/*
 * Adds annotations to small PDFs through the rv_add_* calls and checks what ends up in them. The
 * usual path is to open a copy in an EngineDoc, add annotations, remember their object numbers,
 * save, let the EngineDoc go out of scope and then read the saved file with pikepdf, qpdf or a
 * renderer. The object number ties the two halves together, since it finds the same annotation
 * again in the file. Calls take points measured from the top left of the displayed page with y
 * going down, while the file stores PDF space with y going up, so many expected values are
 * converted by hand.
 */
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quillotest.h"
#include "renderfixtures.h"

#include "rv_annot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

using PdfCheck::EngineDoc;

namespace {

// The word sits at (72, 700) in PDF space at 24 points. highlightOnRotatedPage() depends on that
// text, position and size, so changing this string means recomputing its limits.
const char *const kPageText = "%%Font Helv Helvetica\nBT /Helv 24 Tf 72 700 Td (Original) Tj ET\n";
// A real font file at this path is needed by everyKind(). A font path that cannot be opened makes
// rv_add_free_text_annot() return null, as refusedInput() expects, so the boxed text would fail on
// a machine without it.
const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every annotation of page 0 keyed by its object number, read with pikepdf, and
// the page's /Rotate, font resource names and the catalogue's field references.
const char *const kAnnotScript = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
page = pdf.pages[0].obj
def num(v):
    return float(v)
def arr(v):
    return [num(x) if isinstance(x, (int, float, pikepdf.Object)) and not isinstance(x, pikepdf.Name) else str(x) for x in v]
out = {'rotate': int(page.get('/Rotate', 0)), 'annots': {}, 'fields': [],
       'fonts': sorted(str(k) for k in page.Resources.get('/Font', {}).keys())}
for a in page.get('/Annots', []):
    d = {'subtype': str(a.Subtype)}
    for key in ('/Rect', '/C', '/IC', '/L', '/QuadPoints'):
        if key in a: d[key[1:]] = [float(x) for x in a[key]]
    if '/LE' in a: d['LE'] = [str(x) for x in a.LE]
    if '/BS' in a and '/W' in a.BS: d['BW'] = float(a.BS.W)
    if '/CA' in a: d['CA'] = float(a.CA)
    if '/IRT' in a: d['IRT'] = a.IRT.objgen[0]
    for key in ('/T', '/Contents', '/DA'):
        if key in a: d[key[1:]] = str(a[key])
    for key in ('/Q', '/F', '/Rotate'):
        if key in a: d[key[1:]] = int(a[key])
    if '/InkList' in a: d['InkList'] = [len(s) for s in a.InkList]
    d['AP'] = '/AP' in a and '/N' in a.AP and isinstance(a.AP.N, pikepdf.Stream)
    out['annots'][str(a.objgen[0])] = d
acro = pdf.Root.get('/AcroForm')
if acro is not None and '/Fields' in acro:
    out['fields'] = [f.objgen[0] for f in acro.Fields]
print(json.dumps(out))
)PY";

// Builds a colour in the shape the script reports /C and /IC. The arrays are compared exactly,
// which works because the colours tested this way have components of 0 or 1 only.
QJsonArray rgb(double r, double g, double b)
{
    return QJsonArray({ r, g, b });
}

// The box of what is drawn on a white page, as (x0, y0, x1, y1); empty when blank.
QRect inkBox(const QImage &image)
{
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other, so
    // the first coloured pixel sets the box and later ones widen it. A blank image leaves it null,
    // with left and top at 0.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Compares element by element, with a difference equal to the tolerance still accepted. The sizes
// are compared first, so a key missing from the JSON, which arrives as an empty array, fails
// instead of being read as zeros.
bool near(const QJsonArray &values, const QList<double> &expected, double tolerance = 0.01)
{
    if (values.size() != expected.size())
        return false;
    for (int i = 0; i < expected.size(); ++i)
        if (qAbs(values.at(i).toDouble() - expected.at(i)) > tolerance)
            return false;
    return true;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls each _data slot to supply rows for
// the test of the same name. The tests do not use each other's files or object numbers.
class TestAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKind();
    void arrowEnds_data();
    void arrowEnds();
    void freeTextOnRotatedPage();
    void highlightOnRotatedPage();
    void noteOnTurnedPage_data();
    void noteOnTurnedPage();
    void eachNotesPopupOpensBesideIt();
    void replyToSomethingElse();
    void refusedInput();

private:
    // Runs the annotation script on a saved file. An entry is present only if the PDF has that
    // key, so contains() can test that something was not written.
    QJsonObject read(const QString &path);

    // copy(false) gives an upright page and copy(true) one with /Rotate 90. The upright page is
    // 842 points high, which is where the expected y values come from: y 200 from the top is 842 -
    // 200 = 642 in the file.
    PdfCheck::PageFixtures m_pages{ kPageText };
    // Holds the PDFs that noteOnTurnedPage() writes itself, and is deleted along with the test
    // object.
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the test functions, so they may assume that both directories
// of fixtures exist.
void TestAnnot::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_pages.isValid());
}

QJsonObject TestAnnot::read(const QString &path)
{
    // The script keys annotations by object number turned into a string, so callers look them up
    // with QString::number(). A result that is no JSON object becomes an empty one, and the checks
    // on its values then fail.
    return PdfCheck::pikepdf(QString::fromLatin1(kAnnotScript), path).toObject();
}

void TestAnnot::everyKind()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    // Object numbers outlive the EngineDoc below, unlike the pdf_annot pointers, so they are
    // declared outside its block.
    int note = 0, line = 0, square = 0, circle = 0, ink = 0, highlight = 0, freeText = 0, boxed = 0, reply = 0;
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        pdf_document *pdf = doc.doc();
        // Hold the page the way the document's page cache does, so that the
        // returned annotations may still be looked at.
        pdf_page *page = pdf_load_page(ctx, pdf, 0);

        pdf_annot *a = rv_add_text_annot(ctx, pdf, 0, "A note", fz_point{ 100, 200 }, "Ada");
        QVERIFY(a);
        note = pdf_to_num(ctx, pdf_annot_obj(ctx, a));
        // Gives up only the caller's reference. The annotation itself stays in the document, and
        // its number was read beforehand because the pointer may not be used afterwards.
        pdf_drop_annot(ctx, a);

        a = rv_add_line_annot(ctx, pdf, 0, "a line", fz_point{ 50, 100 }, fz_point{ 250, 150 }, 2.0f, 0xff0000, "Ada",
                              &line);
        QVERIFY(a && line > 0);
        // The number handed back through the last argument must be that of the returned
        // annotation, since the shapes below rely on the out argument alone.
        QCOMPARE(pdf_to_num(ctx, pdf_annot_obj(ctx, a)), line);
        pdf_drop_annot(ctx, a);

        // Contents and author are both null here and for the circle, which covers annotations
        // without any text.
        pdf_drop_annot(ctx, rv_add_square_annot(ctx, pdf, 0, nullptr, fz_rect{ 300, 100, 400, 180 }, 1.5f, 0x0000ff,
                                                nullptr, &square));
        pdf_drop_annot(ctx, rv_add_circle_annot(ctx, pdf, 0, nullptr, fz_rect{ 300, 200, 400, 280 }, 3.0f, 0x00ff00,
                                                nullptr, &circle));
        const fz_point points[] = { { 60, 400 }, { 80, 420 }, { 100, 400 }, { 60, 450 }, { 120, 450 } };
        // Splits the five points into strokes: the first three form one, the last two the other.
        const int counts[] = { 3, 2 };
        pdf_drop_annot(ctx, rv_add_ink_annot(ctx, pdf, 0, "scribble", points, counts, 2, 2.5f, 0x112233, "Ada", &ink));
        QVERIFY(square > 0 && circle > 0 && ink > 0);

        // The two free texts are opposites. This one passes 1.0 and fill 0 and expects no /C, the
        // boxed one passes 0.0 and fill 0xffffff and expects a white /C. They also differ in
        // alignment, 1 against 2, and in having no font file or one.
        a = rv_add_free_text_annot(ctx, pdf, 0, "Free text", fz_rect{ 100, 500, 300, 540 }, 0x000000, 14.0f, "Ada",
                                   1.0f, 0, 1, nullptr);
        QVERIFY(a);
        freeText = pdf_to_num(ctx, pdf_annot_obj(ctx, a));
        pdf_drop_annot(ctx, a);
        a = rv_add_free_text_annot(ctx, pdf, 0, "Boxed", fz_rect{ 100, 560, 300, 600 }, 0x800000, 12.0f, "Ada", 0.0f,
                                   0xffffff, 2, kDejaVu);
        QVERIFY(a);
        boxed = pdf_to_num(ctx, pdf_annot_obj(ctx, a));
        pdf_drop_annot(ctx, a);

        // Corners go upper left, upper right, lower left, lower right, the order in which
        // /QuadPoints is checked further down.
        const fz_quad quads[] = { { { 72, 120 }, { 170, 120 }, { 72, 145 }, { 170, 145 } } };
        // Highlights and replies return an object number instead of a pdf_annot, so there is
        // nothing to drop.
        highlight = rv_add_highlight_annot(ctx, pdf, 0, quads, 1, "Ada", "marked", 0.5f, 0xffff00);
        QVERIFY(highlight > 0);
        // Same quad with opacity 1.0 and no author or contents. Its number is not kept; it is
        // found again later as the one highlight without /CA.
        QVERIFY(rv_add_highlight_annot(ctx, pdf, 0, quads, 1, nullptr, nullptr, 1.0f, 0x00ffff) > 0);

        // Has to come after the note, whose object number it answers.
        reply = rv_add_reply_annot(ctx, pdf, 0, note, "A reply", "Bob");
        QVERIFY(reply > 0);
        // The held page must be released while the context is still alive, so before the block
        // ends and the EngineDoc goes.
        fz_drop_page(ctx, (fz_page *)page);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    QVERIFY(PdfCheck::renderComplaints(out).isEmpty());

    const QJsonObject info = read(out);
    const QJsonObject annots = info.value(QStringLiteral("annots")).toObject();
    QStringList kinds;
    for (const QString &key : annots.keys())
        kinds << annots.value(key).toObject().value(QStringLiteral("subtype")).toString();
    // The engine gives each note its pop-up window.
    QCOMPARE(kinds.count(QStringLiteral("/Popup")), 2);
    // Ten annotations were added: note, line, square, circle, ink, two free texts, two highlights
    // and the reply. The note and the reply are both /Text and bring a pop-up each, which makes
    // 12.
    QVERIFY2(annots.size() == 12, qPrintable(kinds.join(QLatin1Char(' '))));
    // The script sets AP only when /AP has a stream under /N, so this asks for a normal appearance
    // that a viewer can draw. Pop-ups are left out because they are not expected to carry one.
    for (const QString &key : annots.keys()) {
        const QJsonObject a = annots.value(key).toObject();
        if (a.value(QStringLiteral("subtype")).toString() != QLatin1String("/Popup"))
            QVERIFY2(a.value(QStringLiteral("AP")).toBool(), qPrintable(key));
    }

    const QJsonObject n = annots.value(QString::number(note)).toObject();
    QCOMPARE(n.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Text"));
    // Top-left corner at the point; the engine fits the box to its note icon.
    QVERIFY2(near(n.value(QStringLiteral("Rect")).toArray(), { 100, 622, 120, 642 }, 1.01),
             QJsonDocument(n).toJson().constData());
    QCOMPARE(n.value(QStringLiteral("Contents")).toString(), QStringLiteral("A note"));
    QCOMPARE(n.value(QStringLiteral("T")).toString(), QStringLiteral("Ada"));

    const QJsonObject l = annots.value(QString::number(line)).toObject();
    QCOMPARE(l.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Line"));
    // The y values are flipped: 842 - 100 = 742 at the start and 842 - 150 = 692 at the end.
    QVERIFY(near(l.value(QStringLiteral("L")).toArray(), { 50, 742, 250, 692 }));
    QCOMPARE(l.value(QStringLiteral("C")).toArray(), rgb(1, 0, 0));
    QCOMPARE(l.value(QStringLiteral("IC")).toArray(), rgb(1, 0, 0));
    QCOMPARE(l.value(QStringLiteral("BW")).toDouble(), 2.0);

    const QJsonObject sq = annots.value(QString::number(square)).toObject();
    QCOMPARE(sq.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Square"));
    // The square was added with width 1.5 and is expected to store 3.0, whereas the circle's 3.0,
    // the line's 2.0 and the ink's 2.5 come back as given.
    QCOMPARE(sq.value(QStringLiteral("BW")).toDouble(), 3.0);
    QCOMPARE(sq.value(QStringLiteral("C")).toArray(), rgb(0, 0, 1));
    // y runs from 842 - 180 = 662 to 842 - 100 = 742. The wide tolerance leaves room for the box
    // to differ from the requested one by about the border width.
    QVERIFY(near(sq.value(QStringLiteral("Rect")).toArray(), { 300, 662, 400, 742 }, 3.1));

    const QJsonObject ci = annots.value(QString::number(circle)).toObject();
    QCOMPARE(ci.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Circle"));
    QCOMPARE(ci.value(QStringLiteral("BW")).toDouble(), 3.0);
    QCOMPARE(ci.value(QStringLiteral("C")).toArray(), rgb(0, 1, 0));

    const QJsonObject in2 = annots.value(QString::number(ink)).toObject();
    QCOMPARE(in2.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Ink"));
    QCOMPARE(in2.value(QStringLiteral("InkList")).toArray(), QJsonArray({ 6, 4 })); // x, y per point
    QCOMPARE(in2.value(QStringLiteral("BW")).toDouble(), 2.5);

    const QJsonObject ft = annots.value(QString::number(freeText)).toObject();
    QCOMPARE(ft.value(QStringLiteral("subtype")).toString(), QStringLiteral("/FreeText"));
    QVERIFY(!ft.contains(QStringLiteral("C")));
    QCOMPARE(ft.value(QStringLiteral("Q")).toInt(), 1);
    // 4 is the Print flag alone, so the text also appears on paper.
    QCOMPARE(ft.value(QStringLiteral("F")).toInt(), 4);
    QVERIFY(ft.value(QStringLiteral("DA")).toString().contains(QStringLiteral("/Helv 14 Tf")));
    // On an upright page the annotation gets no /Rotate; freeTextOnRotatedPage() covers the
    // opposite case.
    QVERIFY(!ft.contains(QStringLiteral("Rotate")));
    const QJsonObject bx = annots.value(QString::number(boxed)).toObject();
    QCOMPARE(bx.value(QStringLiteral("C")).toArray(), rgb(1, 1, 1));
    QCOMPARE(bx.value(QStringLiteral("Q")).toInt(), 2);
    // A font loaded from a file gets a generated resource name, so only its pattern is fixed. The
    // captured name must then be among the page's /Font resources, or the /DA string would point
    // at nothing there. The slash is added back because the script lists the keys with it.
    const QRegularExpression embedded(QStringLiteral("^/(Ft\\d+) 12 Tf"));
    const QRegularExpressionMatch fontName = embedded.match(bx.value(QStringLiteral("DA")).toString());
    QVERIFY2(fontName.hasMatch(), qPrintable(bx.value(QStringLiteral("DA")).toString()));
    QVERIFY(info.value(QStringLiteral("fonts")).toArray().contains(QLatin1Char('/') + fontName.captured(1)));

    const QJsonObject hl = annots.value(QString::number(highlight)).toObject();
    QCOMPARE(hl.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Highlight"));
    QCOMPARE(hl.value(QStringLiteral("CA")).toDouble(), 0.5);
    QCOMPARE(hl.value(QStringLiteral("C")).toArray(), rgb(1, 1, 0));
    // The quad's top edge at 120 becomes 842 - 120 = 722 and its bottom edge at 145 becomes 697,
    // with the corner order kept.
    QVERIFY(near(hl.value(QStringLiteral("QuadPoints")).toArray(), { 72, 722, 170, 722, 72, 697, 170, 697 }));
    int opaqueHighlights = 0;
    for (const QString &key : annots.keys()) {
        const QJsonObject a = annots.value(key).toObject();
        if (a.value(QStringLiteral("subtype")).toString() == QLatin1String("/Highlight") && !a.contains(QStringLiteral("CA")))
            ++opaqueHighlights;
    }
    QCOMPARE(opaqueHighlights, 1);
    // Two entries in the form's /Fields, matching the two highlights added, and the first
    // highlight must be one of them.
    QCOMPARE(info.value(QStringLiteral("fields")).toArray().size(), 2);
    QVERIFY(info.value(QStringLiteral("fields")).toArray().contains(highlight));

    const QJsonObject r = annots.value(QString::number(reply)).toObject();
    QCOMPARE(r.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Text"));
    // The script stores the object number of the /IRT target, so this proves the reply points at
    // the note itself.
    QCOMPARE(r.value(QStringLiteral("IRT")).toInt(), note);
    QCOMPARE(r.value(QStringLiteral("Contents")).toString(), QStringLiteral("A reply"));
    QCOMPARE(r.value(QStringLiteral("T")).toString(), QStringLiteral("Bob"));
    // On the note it answers, where readers that draw replies show it.
    QVERIFY2(near(r.value(QStringLiteral("Rect")).toArray(), { 100, 622, 120, 642 }, 1.01),
             QJsonDocument(r).toJson().constData());
}

void TestAnnot::arrowEnds_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("ends");
    QTest::newRow("closed") << int(RV_ARROW_CLOSED) << QStringList{ QStringLiteral("/None"), QStringLiteral("/ClosedArrow") };
    QTest::newRow("open") << int(RV_ARROW_OPEN) << QStringList{ QStringLiteral("/None"), QStringLiteral("/OpenArrow") };
    // 2 stands for a style that is neither closed nor open. The empty list tells arrowEnds() to
    // expect a plain line.
    QTest::newRow("no arrow") << 2 << QStringList();
}

void TestAnnot::arrowEnds()
{
    QFETCH(int, style);
    QFETCH(QStringList, ends);
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    int number = 0;
    {
        EngineDoc doc(in);
        pdf_drop_annot(doc.ctx(), rv_add_arrow_annot(doc.ctx(), doc.doc(), 0, nullptr, fz_point{ 50, 50 },
                                                     fz_point{ 200, 80 }, 1.0f, 0x0000ff, nullptr, &number, style));
        QVERIFY(number > 0);
        QVERIFY(doc.save(out));
    }
    const QJsonObject a = read(out).value(QStringLiteral("annots")).toObject().value(QString::number(number)).toObject();
    QCOMPARE(a.value(QStringLiteral("subtype")).toString(), QStringLiteral("/Line"));
    QVERIFY(a.value(QStringLiteral("AP")).toBool());
    QStringList written;
    for (const QJsonValue &v : a.value(QStringLiteral("LE")).toArray())
        written << v.toString();
    // /LE defaults to no ending at either side, so a missing array and an explicit pair of /None
    // mean the same and both pass. For real arrows the list is compared in order: /None at the
    // start, the head at the end point.
    if (ends.isEmpty())
        QVERIFY(written.isEmpty() || written == QStringList({ QStringLiteral("/None"), QStringLiteral("/None") }));
    else
        QCOMPARE(written, ends);
}

void TestAnnot::freeTextOnRotatedPage()
{
    const QString in = m_pages.copy(true);
    const QString out = in + QStringLiteral(".out.pdf");
    int number = 0;
    {
        EngineDoc doc(in);
        pdf_annot *a = rv_add_free_text_annot(doc.ctx(), doc.doc(), 0, "Turned", fz_rect{ 100, 100, 300, 140 }, 0,
                                              12.0f, "Ada", 1.0f, 0, 0, nullptr);
        QVERIFY(a);
        number = pdf_to_num(doc.ctx(), pdf_annot_obj(doc.ctx(), a));
        pdf_drop_annot(doc.ctx(), a);
        QVERIFY(doc.save(out));
    }
    const QJsonObject info = read(out);
    QCOMPARE(info.value(QStringLiteral("rotate")).toInt(), 90);
    const QJsonObject a = info.value(QStringLiteral("annots")).toObject().value(QString::number(number)).toObject();
    // The annotation carries the page's turn so that its text reads upright on the displayed page.
    // The displayed rectangle's x range becomes the y range in the file and the other way round.
    QCOMPARE(a.value(QStringLiteral("Rotate")).toInt(), 90);
    // Page space (100, 100)-(300, 140) of the turned page is PDF x 100..140, y 100..300.
    QVERIFY(near(a.value(QStringLiteral("Rect")).toArray(), { 100, 100, 140, 300 }));
    QVERIFY(PdfCheck::qpdfClean(out));
}

// The highlight's quads come from the displayed (turned) page; they must cover
// the same word in the file, and the page keeps its /Rotate.
void TestAnnot::highlightOnRotatedPage()
{
    const QString in = m_pages.copy(true);
    const QString out = in + QStringLiteral(".out.pdf");
    QByteArray words;
    // With -bbox pdftotext prints a box for each word, measured from the top left. Taking the quad
    // from there means the engine's own text search plays no part in the expected place.
    QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), in, QStringLiteral("-") }, &words);
    const QRegularExpression word(QStringLiteral(
        "xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">Original<"));
    const QRegularExpressionMatch m = word.match(QString::fromUtf8(words));
    QVERIFY2(m.hasMatch(), words.constData());
    const float x0 = m.captured(1).toFloat(), y0 = m.captured(2).toFloat();
    const float x1 = m.captured(3).toFloat(), y1 = m.captured(4).toFloat();
    int number = 0;
    {
        EngineDoc doc(in);
        const fz_quad quad = { { x0, y0 }, { x1, y0 }, { x0, y1 }, { x1, y1 } };
        number = rv_add_highlight_annot(doc.ctx(), doc.doc(), 0, &quad, 1, "Ada", nullptr, 0.4f, 0xffff00);
        QVERIFY(number > 0);
        // The turn is checked twice, here in the open document right after the call and below in
        // the saved file.
        QCOMPARE(pdf_to_int(doc.ctx(), pdf_dict_get(doc.ctx(), pdf_lookup_page_obj(doc.ctx(), doc.doc(), 0),
                                                     PDF_NAME(Rotate))),
                 90);
        QVERIFY(doc.save(out));
    }
    const QJsonObject info = read(out);
    QCOMPARE(info.value(QStringLiteral("rotate")).toInt(), 90);
    const QJsonArray q = info.value(QStringLiteral("annots")).toObject().value(QString::number(number)).toObject()
                             .value(QStringLiteral("QuadPoints")).toArray();
    QCOMPARE(q.size(), 8);
    // The turn can change which corner comes first, so the eight numbers are reduced to a bounding
    // box instead of being compared in order. The seeds lie far outside the page, so the first
    // point replaces them.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i < 8; i += 2) {
        minX = qMin(minX, q.at(i).toDouble());
        maxX = qMax(maxX, q.at(i).toDouble());
        minY = qMin(minY, q.at(i + 1).toDouble());
        maxY = qMax(maxY, q.at(i + 1).toDouble());
    }
    // The word is drawn from (72, 700) in PDF space, 24 points high, about 83 wide.
    QVERIFY2(minX <= 73 && maxX >= 150 && minY <= 700 && maxY >= 715 && maxY < 730 && minX > 60,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(minX).arg(maxX).arg(minY).arg(maxY)));
    QVERIFY(PdfCheck::qpdfClean(out));
}

void TestAnnot::noteOnTurnedPage_data()
{
    QTest::addColumn<int>("rotation");
    // -90 shows the page as 270 does, and is there to cover a negative /Rotate.
    for (int rotation : { 0, 90, 180, 270, -90 })
        QTest::addRow("%d", rotation) << rotation;
}

// The note's icon starts where it was asked on every turn of the page, as
// poppler and MuPDF draw it.
void TestAnnot::noteOnTurnedPage()
{
    QFETCH(int, rotation);
    const QString in = m_dir.filePath(QStringLiteral("turned%1.pdf").arg(rotation));
    const QString out = in + QStringLiteral(".out.pdf");
    // The references 2 0 R and 3 0 R depend on the objects being numbered from 1 in list order.
    // The page has no content stream, so the note's icon is the only thing that can leave ink.
    QVERIFY(OutsideTools::writeRawPdf(
        in, { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate ")
                  + QByteArray::number(rotation) + " >>" }));
    {
        EngineDoc doc(in);
        pdf_annot *a = rv_add_text_annot(doc.ctx(), doc.doc(), 0, "Turned", fz_point{ 50, 60 }, "Ada");
        QVERIFY(a);
        pdf_drop_annot(doc.ctx(), a);
        QVERIFY(doc.save(out));
    }
    // At 72 dpi one point is one pixel, so the requested point (50, 60) can be compared directly
    // with pixel positions.
    const QImage poppler = OutsideTools::renderPage(out, 1, 72);
    const QImage mupdf = RenderFixtures::mutoolDraw(out, 1, 72);
    QVERIFY(!poppler.isNull() && !mupdf.isNull());
    // The remainder keeps the sign in C++: -90 % 180 is -90, still not 0, so that page counts as
    // wide too, while 0 and 180 give 0.
    const bool wide = rotation % 180 != 0;
    QCOMPARE(poppler.size(), wide ? QSize(400, 300) : QSize(300, 400));
    for (const QRect &icon : { inkBox(poppler), inkBox(mupdf) }) {
        // A render without any ink has its box at 0, 0 and fails here, being 50 and 60 pixels off.
        QVERIFY2(qAbs(icon.left() - 50) <= 2 && qAbs(icon.top() - 60) <= 2,
                 qPrintable(QStringLiteral("icon at %1, %2").arg(icon.left()).arg(icon.top())));
        // The size limit also catches a pop-up window being drawn, since that would be far larger
        // than the icon.
        QVERIFY2(icon.width() < 24 && icon.height() < 24,
                 qPrintable(QStringLiteral("icon of %1 x %2").arg(icon.width()).arg(icon.height())));
    }
    QVERIFY(PdfCheck::qpdfClean(out));
}

// Two notes far apart, one by the page's right edge and one by its foot: each
// pop-up lies beside its own note and inside the page (read by pikepdf).
void TestAnnot::eachNotesPopupOpensBesideIt()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".popups.pdf");
    const QList<fz_point> points = { { 100, 150 }, { 590, 376 }, { 300, 780 } };
    QList<int> notes;
    {
        EngineDoc doc(in);
        for (const fz_point &point : points) {
            pdf_annot *a = rv_add_text_annot(doc.ctx(), doc.doc(), 0, "note", point, "Ada");
            QVERIFY(a);
            notes << pdf_to_num(doc.ctx(), pdf_annot_obj(doc.ctx(), a));
            pdf_drop_annot(doc.ctx(), a);
        }
        QVERIFY(doc.save(out));
    }
    const QJsonObject found = PdfCheck::pikepdf(QStringLiteral(
        "import sys, json, pikepdf\npdf = pikepdf.open(sys.argv[1])\npage = pdf.pages[0].obj\n"
        "out = {'box': [float(x) for x in page.MediaBox]}\n"
        "for a in page.Annots:\n"
        "    if a.Subtype == '/Text':\n"
        "        out[str(a.objgen[0])] = {'note': [float(x) for x in a.Rect], 'popup': [float(x) for x in a.Popup.Rect],\n"
        "                                 'parent': a.Popup.Parent.objgen[0]}\n"
        "print(json.dumps(out))"), out).toObject();
    const QJsonArray box = found.value(QStringLiteral("box")).toArray();
    // These rectangles keep PDF coordinates, so top() is the smaller y and thus the lower edge on
    // the page, and bottom() the upper one.
    const QRectF page(box[0].toDouble(), box[1].toDouble(), box[2].toDouble() - box[0].toDouble(),
                      box[3].toDouble() - box[1].toDouble());
    QList<QRectF> popups;
    for (int note : std::as_const(notes)) {
        const QJsonObject entry = found.value(QString::number(note)).toObject();
        // The link must hold both ways: the note's /Popup was followed to get here, and that
        // pop-up's /Parent has to lead back to the same note.
        QCOMPARE(entry.value(QStringLiteral("parent")).toInt(), note);
        const auto rectOf = [](const QJsonArray &r) {
            return QRectF(QPointF(r[0].toDouble(), r[1].toDouble()), QPointF(r[2].toDouble(), r[3].toDouble()));
        };
        const QRectF icon = rectOf(entry.value(QStringLiteral("note")).toArray());
        const QRectF popup = rectOf(entry.value(QStringLiteral("popup")).toArray());
        const QString what = QStringLiteral("note %1,%2 %3x%4, pop-up %5,%6 %7x%8")
                                 .arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())
                                 .arg(popup.x()).arg(popup.y()).arg(popup.width()).arg(popup.height());
        // The hundredth of a point on each side absorbs rounding for a pop-up that touches the
        // page edge.
        QVERIFY2(page.adjusted(-0.01, -0.01, 0.01, 0.01).contains(popup), qPrintable(what));
        QVERIFY2(qAbs(popup.width() - 200) < 0.5 && qAbs(popup.height() - 100) < 0.5, qPrintable(what));
        // Beside: level with the note, and touching neither the note's box nor far from it.
        QVERIFY2(!popup.intersects(icon), qPrintable(what));
        // Only one of the two differences is a real gap, the other is strongly negative. With the
        // pop-up on the right the first counts, on the left the second, so either side is accepted
        // with less than 10 points between.
        QVERIFY2(popup.left() - icon.right() < 10 && icon.left() - popup.right() < 10, qPrintable(what));
        // Asks that the two vertical ranges overlap, give or take half a point, which rules out a
        // pop-up above or below its note.
        QVERIFY2(popup.top() <= icon.bottom() + 0.5 && popup.bottom() >= icon.top() - 0.5, qPrintable(what));
        popups << popup;
    }
    QVERIFY(popups[0] != popups[1] && popups[1] != popups[2]);
    QVERIFY(PdfCheck::qpdfClean(out));
}

void TestAnnot::replyToSomethingElse()
{
    const QString in = m_pages.copy(false);
    EngineDoc doc(in);
    fz_context *ctx = doc.ctx();
    pdf_obj *pageObj = pdf_lookup_page_obj(ctx, doc.doc(), 0);
    // The page object is a valid object but no annotation. The reply is still created as a /Text
    // note, only without /IRT, so the words are kept even when their target cannot be used.
    const int reply = rv_add_reply_annot(ctx, doc.doc(), 0, pdf_to_num(ctx, pageObj), "lost", "Bob");
    QVERIFY(reply > 0);
    pdf_obj *obj = pdf_new_indirect(ctx, doc.doc(), reply, 0);
    QCOMPARE(pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Text)), 1);
    QVERIFY(!pdf_dict_get(ctx, obj, PDF_NAME(IRT)));
    // pdf_new_indirect() returned a reference owned here, while the results of pdf_dict_get() are
    // borrowed and must not be dropped.
    pdf_drop_obj(ctx, obj);
    // A number that names no object at all.
    QCOMPARE(rv_add_reply_annot(ctx, doc.doc(), 0, 999999, "lost", "Bob") > 0, true);
}

void TestAnnot::refusedInput()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    EngineDoc doc(in);
    fz_context *ctx = doc.ctx();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An unlikely value that shows whether a refused call writes to its out argument. It is passed
    // to the line, square, circle and ink calls and must still be -7 after them.
    int number = -7;
    QVERIFY(!rv_add_line_annot(ctx, doc.doc(), 0, nullptr, fz_point{ nan, 0 }, fz_point{ 1, 1 }, 1, 0, nullptr, &number));
    QCOMPARE(number, -7);
    QVERIFY(!rv_add_square_annot(ctx, doc.doc(), 0, nullptr, fz_rect{ 0, 0, 10, 10 }, nan, 0, nullptr, &number));
    QVERIFY(!rv_add_circle_annot(ctx, doc.doc(), 5, nullptr, fz_rect{ 0, 0, 10, 10 }, 1, 0, nullptr, &number));
    // Only the second point is bad, so checking just the first point of a stroke would not be
    // enough.
    const fz_point points[] = { { 1, 1 }, { nan, 2 } };
    const int counts[] = { 2 };
    QVERIFY(!rv_add_ink_annot(ctx, doc.doc(), 0, nullptr, points, counts, 1, 1, 0, nullptr, &number));
    QVERIFY(!rv_add_free_text_annot(ctx, doc.doc(), 0, "x", fz_rect{ 0, 0, 10, 10 }, 0, 12, "a", 1, 0, 0,
                                    "/nonexistent/font.ttf"));
    const fz_quad quad = { { 0, 0 }, { nan, 0 }, { 0, 10 }, { 10, 10 } };
    // This call returns a number, so refusal shows as -1 where the others return null.
    QCOMPARE(rv_add_highlight_annot(ctx, doc.doc(), 0, &quad, 1, nullptr, nullptr, 0.5f, 0), -1);
    QVERIFY(!rv_add_text_annot(ctx, doc.doc(), 0, "x", fz_point{ 0, nan }, "a"));
    QVERIFY(!rv_add_text_annot(ctx, doc.doc(), 3, "x", fz_point{ 0, 0 }, "a"));
    QCOMPARE(number, -7);

    // Nothing half-made stays behind: the page has no annotation, no field.
    pdf_obj *pageObj = pdf_lookup_page_obj(ctx, doc.doc(), 0);
    // A missing /Annots and an empty array both count as length 0, so either is accepted. Saving
    // afterwards shows that the refused calls left the document usable.
    QCOMPARE(pdf_array_len(ctx, pdf_dict_get(ctx, pageObj, PDF_NAME(Annots))), 0);
    QVERIFY(doc.save(out));
    QVERIFY(PdfCheck::qpdfClean(out));
}

// The class is declared in a .cpp file, so the moc output has to be included below it for the
// Q_OBJECT parts to be compiled in.
QUILLO_TEST_MAIN(TestAnnot)
#include "tst_annot.moc"
