/*
 * Checks the functions that add text, pictures, lines and raw content streams to a page, and the
 * wrapping of a page's own content between q and Q. Most tests copy a fixture page, open it in an
 * inner block, make the call, save next to the copy and close the document before outside tools
 * read the result. The written operators are compared through pikepdf, text and fonts through
 * poppler, and placement through renderings. Points are given in page space with y growing
 * downwards from the top, while the expected streams count upwards from the bottom of an 842 point
 * high page, so y = 200 becomes 642.
 */
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_content.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using PdfCheck::EngineDoc;

namespace {

// The first line declares the font resource Helv and the rest is page content. Tests look for the
// word Original to prove that the page's own content survived, and externalFont counts on Helv
// being the only font already there.
const char *const kPageText = "%%Font Helv Helvetica\nBT /Helv 24 Tf 72 700 Td (Original) Tj ET\n";

// Page 0 as pikepdf sees it: /Rotate, the decoded content streams in order, the
// names of the font, XObject and ExtGState resources.
const char *const kPageScript = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
page = pdf.pages[0]
obj = page.obj
contents = obj.get('/Contents')
items = list(contents) if isinstance(contents, pikepdf.Array) else ([contents] if contents is not None else [])
res = obj.get('/Resources', pikepdf.Dictionary())
def keys(name):
    d = res.get(name)
    return sorted(str(k) for k in d.keys()) if d is not None else []
print(json.dumps({
    'rotate': int(obj.get('/Rotate', 0)),
    'streams': [bytes(s.read_bytes()).decode('latin-1') for s in items],
    'fonts': keys('/Font'), 'xobjects': keys('/XObject'), 'gstates': keys('/ExtGState'),
}))
)PY";

QString fontPath(const char *name)
{
    return QString::fromLatin1(name);
}

// pdffonts lists a font with a subset tag, embedded yes, subset yes.
bool listsEmbeddedSubset(const QString &fonts)
{
    // Multi-line matching lets ^ stand for the start of any row. The pattern wants three times
    // yes; the third column tells that the font has a Unicode map, which text extraction depends
    // on. The expression is static so that it is compiled once.
    static const QRegularExpression subsetRow(QStringLiteral("^[A-Z]{6}\\+\\S+\\s.*\\byes\\s+yes\\s+yes\\s"),
                                              QRegularExpression::MultilineOption);
    return subsetRow.match(fonts).hasMatch();
}

// Dark pixels of a grey rendering in the band of page rows [top, bottom) points.
int inkBetween(const QImage &page, double top, double bottom, int dpi)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    // Points become pixel rows by dpi / 72, cut to whole rows. At 50 dpi the band from 276 to 308
    // points covers rows 191 to 212. Both ends are held inside the image, and an empty band counts
    // 0.
    const int first = qMax(0, int(top * dpi / 72));
    const int last = qMin(grey.height(), int(bottom * dpi / 72));
    int dark = 0;
    for (int y = first; y < last; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            dark += row[x] < 128 ? 1 : 0;
    }
    return dark;
}

} // namespace

// The tests do not build on one another: those using the common fixture take a copy of it, and the
// others write their own file into m_dir or edit a document in memory.
class TestContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtinText_data();
    void builtinText();
    void linesAreWrittenTopDown();
    void literalStringsKeepEveryByte();
    void existingCourierIsKept();
    void externalFont_data();
    void externalFont();
    void scriptsShowInEveryReader_data();
    void scriptsShowInEveryReader();
    void underlineFollowsTheText();
    void pictureAlpha_data();
    void pictureAlpha();
    void picturePlacement_data();
    void picturePlacement();
    void graphicsStateTakesFirstFreeName();
    void namesOfLargeObjectNumbers();
    void streamsGoAboveOrBelow();
    void balancedContentIsNotWrappedAgain();
    void aSingleContentStreamIsKeptWhenWrapped();
    void wrappingIsKeptAroundStamps();
    void failuresLeaveTheDocumentUsable();
    void itoa_data();
    void itoa();

private:
    QJsonObject pageInfo(const QString &path);

    // copy(false) gives the upright page and copy(true) the one with /Rotate 90. Each call returns
    // the path of a file the test may change and write beside.
    PdfCheck::PageFixtures m_pages{ kPageText };
    QTemporaryDir m_dir;
};

void TestContent::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_pages.isValid());
}

// Reads the file from disk, so changes are seen only after save(). If the script gives no object
// the result is empty, and the lookups then yield 0 or empty lists that fail the comparisons.
QJsonObject TestContent::pageInfo(const QString &path)
{
    return PdfCheck::pikepdf(QString::fromLatin1(kPageScript), path).toObject();
}

void TestContent::builtinText_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("upright page") << QStringLiteral("plain");
    QTest::newRow("page rotated 90") << QStringLiteral("rotated");
}

void TestContent::builtinText()
{
    QFETCH(QString, fixture);
    const QString in = m_pages.copy(fixture == QLatin1String("rotated"));
    const QString out = in + QStringLiteral(".out.pdf");
    {
        // The block ends before the outside tools start, so the engine's document is closed by
        // then.
        EngineDoc doc(in);
        QVERIFY(doc.isOpen());
        const fz_point positions[] = { { 100, 200 }, { 100, 230 } };
        // The three escaped bytes are the UTF-8 form of 中. The literal is split before B because B
        // is a hexadecimal digit and would otherwise be taken into the last escape.
        const char *texts[] = { "Signed (by) Ada", "A\xE4\xB8\xAD" "B" };
        QCOMPARE(rv_add_text(doc.ctx(), doc.doc(), positions, 0, texts, 2, fz_point{ 150, 215 }, 0x102030,
                             12.0f, nullptr, 1, 0.0f, 1, 0, 0),
                 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    QVERIFY(PdfCheck::renderComplaints(out).isEmpty());
    const QString text = PdfCheck::pdfText(out);
    QVERIFY2(text.contains(QStringLiteral("Signed (by) Ada")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("A中B")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Original")));

    const QJsonObject info = pageInfo(out);
    QCOMPARE(info.value(QStringLiteral("rotate")).toInt(), fixture == QLatin1String("rotated") ? 90 : 0);
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    // Content not enclosed by its own q and Q gets a pair around it, so that a matrix or colour it
    // leaves behind does not reach the new text.
    QCOMPARE(streams.size(), 4); // q, original, Q, text
    // The line breaks in the q and Q streams matter: a reader joins the streams, and without white
    // space an operator could run into its neighbour.
    QCOMPARE(streams.first().toString(), QStringLiteral("q\n"));
    QCOMPARE(streams.at(2).toString(), QStringLiteral("\nQ\n"));
    const QString stream = streams.last().toString();
    // The colour 0x102030 is split into bytes and divided by 255: 16, 32 and 48 give 0.06, 0.13
    // and 0.19.
    QVERIFY(stream.startsWith(QStringLiteral("BT\n/P BMC\nq\n0.06 0.13 0.19 rg\n")));
    QVERIFY(stream.endsWith(QStringLiteral("\nQ\nEMC\nET")));
    // Unescaped parentheses could end or nest the string early, so they are expected with
    // backslashes.
    QVERIFY2(stream.contains(QStringLiteral("/Courier 12.00 Tf\n(Signed \\(by\\) Ada) Tj\n")), qPrintable(stream));
    // The second line lies 30 points lower on the page, which is -30 in PDF space. The font
    // changes inside the line: ASCII goes to Courier as a literal string, and 中 goes to Song as
    // the hexadecimal code 4e2d, with a new Tf at each change.
    QVERIFY2(stream.contains(QStringLiteral("0.00 -30.00 TD\n/Courier 12.00 Tf\n(A) Tj\n/Song 12.00 Tf\n<4e2d> Tj\n"
                                            "/Courier 12.00 Tf\n(B) Tj\n")),
             qPrintable(stream));
    // The first line's origin in PDF space: (100, 842 - 200) upright; (200, 100)
    // when the page is displayed turned by 90 degrees.
    const QString matrix = fixture == QLatin1String("rotated") ? QStringLiteral("0.00 1.00 -1.00 0.00 200.00 100.00 Tm")
                                                               : QStringLiteral("1.00 0.00 0.00 1.00 100.00 642.00 Tm");
    // On the rotated page the matrix turns the text a quarter counter-clockwise, so that it reads
    // upright once the viewer has turned the page clockwise by 90 degrees.
    QVERIFY2(stream.contains(matrix), qPrintable(stream));
    QVERIFY(info.value(QStringLiteral("fonts")).toArray().contains(QStringLiteral("/Courier")));
    QVERIFY(info.value(QStringLiteral("fonts")).toArray().contains(QStringLiteral("/Song")));
}

void TestContent::linesAreWrittenTopDown()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        // Given bottom-up, and two lines sharing one y in their given order.
        const fz_point positions[] = { { 50, 300 }, { 60, 200 }, { 70, 100 }, { 80, 100 } };
        const char *texts[] = { "three", "two", "one", "one-b" };
        // The next-to-last argument, 1 here and 0 in builtinText, is the switch that leaves the
        // page's content unwrapped.
        QCOMPARE(rv_add_text(doc.ctx(), doc.doc(), positions, 0, texts, 4, fz_point{ 0, 0 }, 0, 10.0f, nullptr,
                             1, 0.0f, 1, 1, 0),
                 0);
        QVERIFY(doc.save(out));
    }
    const QJsonArray streams = pageInfo(out).value(QStringLiteral("streams")).toArray();
    QCOMPARE(streams.size(), 2); // no-wrap leaves the original alone
    const QString stream = streams.last().toString();
    // The first line is placed absolutely at 842 - 100 = 742, and each TD then moves from the
    // start of the line before. From (80, 100) to (60, 200) that is -20 and -100. Written in the
    // order given, the offsets would point upwards and the extracted text would read from the
    // bottom up.
    const QString expected = QStringLiteral("70.00 742.00 Tm\n/Courier 10.00 Tf\n(one) Tj\n"
                                            "10.00 0.00 TD\n/Courier 10.00 Tf\n(one-b) Tj\n"
                                            "-20.00 -100.00 TD\n/Courier 10.00 Tf\n(two) Tj\n"
                                            "-10.00 -100.00 TD\n/Courier 10.00 Tf\n(three) Tj\n");
    QVERIFY2(stream.contains(expected), qPrintable(stream));
}

void TestContent::literalStringsKeepEveryByte()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        const fz_point positions[] = { { 50, 100 } };
        // A line break inside a line, escapes, and a cut-off character at the end.
        const char *texts[] = { "a(b)\r\nc\\ \xE4\xB8\xAD\xE4\xB8" };
        // The text ends with E4 B8, the first two bytes of a three-byte character. The call must
        // still succeed and must not read beyond the end of the string for the third.
        QCOMPARE(rv_add_text(doc.ctx(), doc.doc(), positions, 0, texts, 1, fz_point{ 0, 0 }, 0, 10.0f, nullptr, 1,
                             0.0f, 1, 1, 0),
                 0);
        QVERIFY(doc.save(out));
    }
    QVERIFY(PdfCheck::qpdfClean(out));
    const QString stream = pageInfo(out).value(QStringLiteral("streams")).toArray().last().toString();
    // Return and line feed appear as \r and \n escapes, because a raw line break inside a literal
    // string may be read as a different one. The blank before 中 still belongs to the Courier run.
    QVERIFY2(stream.contains(QStringLiteral("/Courier 10.00 Tf\n(a\\(b\\)\\r\\nc\\\\ ) Tj\n/Song 10.00 Tf\n<4e2d> Tj\n")),
             qPrintable(stream));
}

void TestContent::existingCourierIsKept()
{
    const QString in = m_dir.filePath(QStringLiteral("courier.pdf"));
    // The page's font is named Courier but is really Times-Roman, so the name that the built-in
    // text uses is already taken by another font.
    QVERIFY(PdfCheck::makePage(in, "%%Font Courier Times-Roman\nBT /Courier 12 Tf 72 700 Td (Mine) Tj ET\n"));
    const QString out = in + QStringLiteral(".out.pdf");
    QString before;
    {
        EngineDoc doc(in);
        // Looks up borrowed objects that belong to the document, so they are not dropped and must
        // not be used after this block.
        pdf_obj *fonts = pdf_dict_getp(doc.ctx(), pdf_lookup_page_obj(doc.ctx(), doc.doc(), 0), "Resources/Font");
        const int number = pdf_to_num(doc.ctx(), pdf_dict_gets(doc.ctx(), fonts, "Courier"));
        const char *texts[] = { "Added" };
        const fz_point positions[] = { { 72, 300 } };
        QCOMPARE(rv_add_text_line(doc.ctx(), doc.doc(), positions, 0, texts, fz_point{ 72, 300 }, 0, 12.0f, 0.0f, 1), 0);
        // The same object number before and after means the entry was not replaced. Replacing it
        // would redraw the page's own text, Mine, in another font.
        QCOMPARE(pdf_to_num(doc.ctx(), pdf_dict_gets(doc.ctx(), fonts, "Courier")), number);
        QVERIFY(doc.save(out));
    }
    QVERIFY(PdfCheck::pdfFonts(out).contains(QStringLiteral("Times-Roman")));
    QVERIFY(PdfCheck::pdfText(out).contains(QStringLiteral("Added")));
}

void TestContent::externalFont_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("line");
    QTest::newRow("TrueType") << QStringLiteral("plain") << fontPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                              << QString() << QStringLiteral("Quillo signs here");
    QTest::newRow("TrueType, rotated page")
        << QStringLiteral("rotated") << fontPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") << QString()
        << QStringLiteral("Turned page text");
    // A collection file holds several faces, so the family name is needed to choose one. The rows
    // with a single-face file leave it empty, and the test passes null for it.
    QTest::newRow("collection face by family")
        << QStringLiteral("plain") << fontPath("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
        << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("签名 Sign");
}

void TestContent::externalFont()
{
    QFETCH(QString, fixture);
    QFETCH(QString, font);
    QFETCH(QString, family);
    QFETCH(QString, line);
    // Font files depend on the machine, so a missing one skips the row and does not count as a
    // failure.
    if (!QFile::exists(font))
        QSKIP("font file not installed");
    const QString in = m_pages.copy(fixture == QLatin1String("rotated"));
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        const QByteArray text = line.toUtf8();
        const QByteArray second = QByteArrayLiteral("second line");
        // The lower line comes first on purpose, at y = 330 against 300. The sorted call has to
        // write the upper one first, which the order of the extracted text shows further down.
        const char *texts[] = { second.constData(), text.constData() };
        const fz_point positions[] = { { 90, 330 }, { 90, 300 } };
        // Named variables keep the encoded path and family alive, as the call receives only
        // pointers into them.
        const QByteArray fontFile = QFile::encodeName(font);
        const QByteArray familyName = family.toUtf8();
        QCOMPARE(rv_add_external_font_sorted(doc.ctx(), doc.doc(), positions, 0, texts, 2, fz_point{ 200, 315 },
                                             0x000080, 14.0f, fontFile.constData(), 0.0f, 1, 0, 0,
                                             family.isEmpty() ? nullptr : familyName.constData()),
                 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QString complaints = PdfCheck::renderComplaints(out);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    const QString text = PdfCheck::pdfText(out);
    QVERIFY2(text.contains(line), qPrintable(text));
    QVERIFY2(text.indexOf(line) < text.indexOf(QStringLiteral("second line")), qPrintable(text));

    const QString fonts = PdfCheck::pdfFonts(out);
    QVERIFY2(listsEmbeddedSubset(fonts), qPrintable(fonts));
    // The spelling of the font's name differs between releases of the font, so several forms are
    // accepted; all of them name the SC face and not another one of the collection.
    if (!family.isEmpty())
        QVERIFY2(fonts.contains(QStringLiteral("NotoSansCJKsc")) || fonts.contains(QStringLiteral("Noto Sans CJK SC"))
                     || fonts.contains(QStringLiteral("NotoSansCJKSC")),
                 qPrintable(fonts));
    const QJsonArray names = pageInfo(out).value(QStringLiteral("fonts")).toArray();
    // Two also means that no built-in font was added as a fallback for the Chinese characters in
    // the collection row.
    QCOMPARE(names.size(), 2); // Helv and the embedded subset
    QVERIFY(names.at(0).toString().startsWith(QStringLiteral("/Ft")) || names.at(1).toString().startsWith(QStringLiteral("/Ft")));
}

void TestContent::scriptsShowInEveryReader_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("lines");
    // Each row supplies three lines, because the test body takes exactly the first three and gives
    // them fixed positions.
    const QStringList cjk{ QStringLiteral("签名文件 中文"), QStringLiteral("日本語のテキスト"),
                           QStringLiteral("한국어 텍스트") };
    QTest::newRow("CID-keyed CFF: Noto Sans CJK")
        << fontPath("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") << QStringLiteral("Noto Sans CJK SC")
        << cjk;
    QTest::newRow("CID-keyed CFF: Noto Serif CJK Bold")
        << fontPath("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc") << QStringLiteral("Noto Serif CJK JP")
        << cjk;
    QTest::newRow("TrueType: WenQuanYi Micro Hei")
        << fontPath("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc") << QStringLiteral("WenQuanYi Micro Hei") << cjk;
    QTest::newRow("TrueType: DejaVu Sans")
        << fontPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") << QString()
        << QStringList{ QStringLiteral("Signed by Ada"), QStringLiteral("Ελληνικά κείμενο"),
                        QStringLiteral("Русский текст") };
}

// Text in an embedded subset draws in MuPDF as it does in poppler (about the same
// ink where the lines are), extracts as written, and is listed as a subset.
void TestContent::scriptsShowInEveryReader()
{
    QFETCH(QString, font);
    QFETCH(QString, family);
    QFETCH(QStringList, lines);
    if (!QFile::exists(font))
        QSKIP("font file not installed");
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        // The list is filled completely before pointers are taken from it, so it cannot grow and
        // move its entries while they are in use.
        QList<QByteArray> utf8;
        for (const QString &line : lines)
            utf8 << line.toUtf8();
        const char *texts[] = { utf8.at(0).constData(), utf8.at(1).constData(), utf8.at(2).constData() };
        // The baselines 300, 350 and 400 are worked out again as 300 + 50 * line when the ink is
        // counted, so both places have to change together.
        const fz_point positions[] = { { 72, 300 }, { 72, 350 }, { 72, 400 } };
        const QByteArray fontFile = QFile::encodeName(font);
        const QByteArray familyName = family.toUtf8();
        QCOMPARE(rv_add_external_font(doc.ctx(), doc.doc(), positions, 0, texts, 3, fz_point{ 200, 350 }, 0, 24.0f,
                                      fontFile.constData(), 0.0f, 1, 0, 0,
                                      family.isEmpty() ? nullptr : familyName.constData()),
                 0);
        QVERIFY(doc.save(out));
    }

    // At 50 dpi the 24 point text is about 17 pixels high, enough to compare amounts of ink while
    // the renderings stay quick.
    const int dpi = 50;
    const QString mupdfImage = out + QStringLiteral(".mupdf.png");
    QByteArray mupdfLog;
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             { QStringLiteral("draw"), QStringLiteral("-r"), QString::number(dpi),
                               QStringLiteral("-o"), mupdfImage, out, QStringLiteral("1") },
                             nullptr, &mupdfLog),
             0);
    // The exit code alone is not enough, since the renderer can report a glyph it failed to draw
    // and still finish the page.
    QVERIFY2(!mupdfLog.contains("FT_Load_Glyph") && !mupdfLog.contains("cannot render glyph"), mupdfLog.constData());
    // pdftoppm adds .png to the name it is given, so the base goes without it.
    const QString popplerBase = out + QStringLiteral(".poppler");
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftoppm"),
                             { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), out, popplerBase }),
             0);
    const QImage mupdfPage(mupdfImage);
    const QImage popplerPage(popplerBase + QStringLiteral(".png"));
    QVERIFY(!mupdfPage.isNull() && !popplerPage.isNull());
    // The lines' band: from the first line's ascent to below the last baseline.
    for (int line = 0; line < 3; ++line) {
        const double baseline = 300 + 50 * line;
        const int mupdf = inkBetween(mupdfPage, baseline - 24, baseline + 8, dpi);
        const int poppler = inkBetween(popplerPage, baseline - 24, baseline + 8, dpi);
        const QByteArray counts = QByteArray::number(line) + ": mutool " + QByteArray::number(mupdf) + ", pdftoppm "
                                  + QByteArray::number(poppler);
        // Two blank pages would agree perfectly, so a minimum of ink is required before the counts
        // are compared.
        QVERIFY2(poppler > 100, counts.constData());
        // Renderers smooth edges differently, so a fifth of the larger count is allowed. With 400
        // and 330 dark pixels the difference of 70 is within 80; with 400 and 300 it is not.
        QVERIFY2(qAbs(mupdf - poppler) <= qMax(mupdf, poppler) / 5, counts.constData());
    }

    const QString text = PdfCheck::pdfText(out);
    for (const QString &line : lines)
        QVERIFY2(text.contains(line), qPrintable(text));
    const QString fonts = PdfCheck::pdfFonts(out);
    QVERIFY2(listsEmbeddedSubset(fonts), qPrintable(fonts));
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
}

void TestContent::underlineFollowsTheText()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        const char *texts[] = { "Underlined" };
        const fz_point positions[] = { { 100, 400 } };
        // The last number, 1 here and 0 in the other calls with an external font, asks for the
        // underline.
        QCOMPARE(rv_add_external_font(doc.ctx(), doc.doc(), positions, 0, texts, 1, fz_point{ 100, 400 }, 0xff0000,
                                      20.0f, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0.0f, 1, 0, 1, nullptr),
                 0);
        QVERIFY(doc.save(out));
    }
    const QJsonArray streams = pageInfo(out).value(QStringLiteral("streams")).toArray();
    QString line;
    // RG sets the colour for strokes, while text is filled with rg. Neither the original page nor
    // the text uses RG, so this finds the stream that draws the line.
    for (const QJsonValue &s : streams)
        if (s.toString().contains(QStringLiteral(" RG\n")))
            line = s.toString();
    QVERIFY2(!line.isEmpty(), "no underline stream");
    // Captures the start point before m and the end point before l, in that order.
    const QRegularExpression move(QStringLiteral("([-\\d.]+) ([-\\d.]+) m\n([-\\d.]+) ([-\\d.]+) l\n"));
    const QRegularExpressionMatch m = move.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    QCOMPARE(m.captured(1).toDouble(), 100.0);
    // Below the baseline (842 - 400 = 442 in PDF space), level, and as long as the
    // drawn word: DejaVu Sans "Underlined" is about 5.5 em at 20 points.
    QVERIFY(m.captured(2).toDouble() < 442.0 && m.captured(2).toDouble() > 436.0);
    // Compared as text, which is exact because both numbers come from the same formatting.
    QCOMPARE(m.captured(2), m.captured(4));
    const double length = m.captured(3).toDouble() - 100.0;
    // 5.5 em at 20 points is 110, and the limits leave about 15 on either side for differences
    // between releases of the font.
    QVERIFY2(length > 95 && length < 125, qPrintable(QString::number(length)));
    // The colour 0xff0000 is pure red and is given to the stroke with three decimals.
    QVERIFY(line.contains(QStringLiteral("1.000 0.000 0.000 RG")));
}

void TestContent::pictureAlpha_data()
{
    QTest::addColumn<int>("keepAlpha");
    QTest::addColumn<bool>("softMask");
    QTest::newRow("alpha kept") << 1 << true;
    QTest::newRow("alpha dropped") << 0 << false;
}

void TestContent::pictureAlpha()
{
    QFETCH(int, keepAlpha);
    QFETCH(bool, softMask);
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The left half is half-transparent blue and the right half stays fully transparent, so the
    // alpha channel carries real information and cannot be left out as uniform.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            picture.setPixelColor(x, y, QColor(0, 0, 255, 128));
    const QString png = m_dir.filePath(QStringLiteral("alpha.png"));
    QVERIFY(picture.save(png));

    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        const QByteArray file = QFile::encodeName(png);
        // On success the result is the picture's object number, which is above zero; the failure
        // test expects -1.
        const int number = rv_insert_image(doc.ctx(), doc.doc(), fz_rect{ 100, 100, 300, 200 }, 0, keepAlpha, 0.0f,
                                           file.constData(), 0, 1);
        QVERIFY(number > 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QString images = PdfCheck::pdfImages(out);
    QVERIFY2(images.contains(QRegularExpression(QStringLiteral("\\bimage\\s+40\\s+20\\b"))), qPrintable(images));
    // The soft mask must have the picture's own size, 40 by 20, and must be absent when the alpha
    // is dropped. The picture itself is listed in both cases.
    QCOMPARE(images.contains(QRegularExpression(QStringLiteral("\\bsmask\\s+40\\s+20\\b"))), softMask);
}

void TestContent::picturePlacement_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<float>("rotation");
    QTest::newRow("upright page") << QStringLiteral("plain") << 0.0f;
    QTest::newRow("page rotated 90") << QStringLiteral("rotated") << 0.0f;
    QTest::newRow("picture turned half round") << QStringLiteral("plain") << 180.0f;
}

// The picture lands in its page-space rectangle as the page is displayed, with its
// top side up; checked on a rendering by the engine's own command-line tool.
void TestContent::picturePlacement()
{
    QFETCH(QString, fixture);
    QFETCH(float, rotation);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The band is 5 of 20 rows, a quarter of the picture. Drawn 200 points high it covers y from
    // 100 to 150, or from 250 to 300 after half a turn.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 5; ++y)
            picture.setPixelColor(x, y, Qt::blue); // top band
    const QString png = m_dir.filePath(QStringLiteral("band.png"));
    QVERIFY(picture.save(png));

    const QString in = m_pages.copy(fixture == QLatin1String("rotated"));
    const QString out = in + QStringLiteral(".out.pdf");
    {
        EngineDoc doc(in);
        const QByteArray file = QFile::encodeName(png);
        QVERIFY(rv_insert_image(doc.ctx(), doc.doc(), fz_rect{ 100, 100, 300, 300 }, 0, 0, rotation,
                                file.constData(), 0, 1) > 0);
        QVERIFY(doc.save(out));
    }
    const QString render = out + QStringLiteral(".png");
    // At 72 dpi one pixel is one point, so the rectangle's coordinates can be used directly as
    // pixel positions below.
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             { QStringLiteral("draw"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-o"),
                               render, out, QStringLiteral("1") }),
             0);
    const QImage page(render);
    QVERIFY(!page.isNull());
    // The exact comparison of floats is sound, as 180 is represented exactly and comes unchanged
    // from the data row.
    const bool turned = rotation == 180.0f;
    QCOMPARE(QColor(page.pixel(200, 200)), QColor(Qt::red));
    // Samples lie 10 points inside the upper and lower edge, clear of smoothing there. Both ends
    // are checked, so a mirrored or turned picture cannot pass.
    QCOMPARE(QColor(page.pixel(200, turned ? 290 : 110)), QColor(Qt::blue));
    QCOMPARE(QColor(page.pixel(200, turned ? 110 : 290)), QColor(Qt::red));
    // These two points lie 10 outside the left and right edge and show that the picture is not
    // wider than its rectangle.
    QCOMPARE(QColor(page.pixel(90, 200)), QColor(Qt::white));
    QCOMPARE(QColor(page.pixel(310, 200)), QColor(Qt::white));
}

void TestContent::graphicsStateTakesFirstFreeName()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    int gs2 = 0;
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
        // Preparing GS0 and GS2 leaves a gap. A name chosen by counting the entries would be GS2
        // and would overwrite a state that the page may use.
        pdf_obj *states = pdf_dict_put_dict(ctx, pdf_dict_get(ctx, page, PDF_NAME(Resources)), PDF_NAME(ExtGState), 2);
        for (const char *name : { "GS0", "GS2" }) {
            pdf_obj *state = pdf_add_new_dict(ctx, doc.doc(), 2);
            // 0.25, and the 0.5 checked later, are exact in binary, so comparing the stored values
            // needs no tolerance.
            pdf_dict_put_real(ctx, state, PDF_NAME(CA), 0.25);
            // This call takes over the reference to the new dictionary, so the loop has nothing to
            // drop.
            pdf_dict_puts_drop(ctx, states, name, state);
        }
        gs2 = pdf_to_num(ctx, pdf_dict_gets(ctx, states, "GS2"));
        QCOMPARE(rv_addLine(ctx, doc.doc(), 0, fz_point{ 10, 10 }, fz_point{ 200, 10 }, 2.0f, 0x00ff00, 0.5f), 0);
        QCOMPARE(pdf_to_num(ctx, pdf_dict_gets(ctx, states, "GS2")), gs2);
        // The new state must take the free name GS1 and carry the opacity for strokes, CA, which
        // is the one that applies to a drawn line.
        QCOMPARE(pdf_to_real(ctx, pdf_dict_getp(ctx, states, "GS1/CA")), 0.5f);
        // Out of range: no graphics state at all.
        QCOMPARE(rv_addLine(ctx, doc.doc(), 0, fz_point{ 10, 20 }, fz_point{ 200, 20 }, 2.0f, 0, 1.5f), 0);
        // Still three entries: the line with opacity 1.5 was drawn, yet it added no state.
        QCOMPARE(pdf_dict_len(ctx, states), 3);
        QVERIFY(doc.save(out));
    }
    const QJsonObject info = pageInfo(out);
    QCOMPARE(info.value(QStringLiteral("gstates")).toArray(),
             QJsonArray({ QStringLiteral("/GS0"), QStringLiteral("/GS1"), QStringLiteral("/GS2") }));
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    bool found = false;
    // The state is selected before the colour, and 0x00ff00 appears as 0 1 0 for the stroke.
    for (const QJsonValue &s : streams)
        found = found || s.toString().startsWith(QStringLiteral("/GS1 gs\n0.0 G\n0.000 1.000 0.000 RG\n"));
    QVERIFY(found);
    QVERIFY(PdfCheck::qpdfClean(out));
}

// Resource names carry the object number; six digits and more must fit.
void TestContent::namesOfLargeObjectNumbers()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString png = m_dir.filePath(QStringLiteral("green.png"));
    QVERIFY(picture.save(png));
    // Declared outside the block because the resource name made from it is checked after the
    // document is closed.
    int image = 0;
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        // The cross-reference grows past 123456 entries in one step (creating
        // the objects one by one is quadratic under the address sanitizer).
        pdf_get_incremental_xref_entry(ctx, doc.doc(), 123456);
        image = rv_insert_image(ctx, doc.doc(), fz_rect{ 10, 10, 50, 50 }, 0, 0, 0.0f, QFile::encodeName(png).constData(), 0, 1);
        // Confirms that the grown table really pushed new objects past six digits; otherwise the
        // name checks below would prove nothing.
        QVERIFY(image > 123456);
        const char *texts[] = { "Large" };
        const fz_point positions[] = { { 72, 300 } };
        QCOMPARE(rv_add_external_font(ctx, doc.doc(), positions, 0, texts, 1, fz_point{ 72, 300 }, 0, 12.0f,
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0.0f, 1, 0, 0, nullptr),
                 0);
        QVERIFY(doc.save(out));
    }
    const QJsonObject info = pageInfo(out);
    QCOMPARE(info.value(QStringLiteral("xobjects")).toArray(), QJsonArray({ QStringLiteral("/Img%1").arg(image) }));
    bool bigFont = false;
    // Asks for at least six digits up to the end of the name, so a number cut short by a small
    // buffer would not match.
    for (const QJsonValue &name : info.value(QStringLiteral("fonts")).toArray())
        bigFont = bigFont || QRegularExpression(QStringLiteral("^/Ft\\d{6,}$")).match(name.toString()).hasMatch();
    QVERIFY2(bigFont, qPrintable(QJsonDocument(info.value(QStringLiteral("fonts")).toArray()).toJson()));
    QVERIFY(PdfCheck::pdfText(out).contains(QStringLiteral("Large")));
}

void TestContent::streamsGoAboveOrBelow()
{
    const QString in = m_pages.copy(false);
    EngineDoc doc(in);
    fz_context *ctx = doc.ctx();
    pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
    // At this point the entry is one indirect stream. Its number is kept to find the stream again
    // inside the array that replaces it.
    const int original = pdf_to_num(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
    // The length 7 counts the visible characters only and leaves out the terminating zero, which
    // has no place in a content stream.
    fz_buffer *below = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)"% below", 7);
    fz_buffer *above = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)"% above", 7);
    // The argument after the buffer chooses the side: 0 puts the stream before the existing
    // content, so it is painted first and lies below, and 1 puts it after. The result is the new
    // stream's object number.
    const int b = rv_insert_contents(ctx, doc.doc(), page, below, 0, 0);
    const int a = rv_insert_contents(ctx, doc.doc(), page, above, 1, 0);
    fz_drop_buffer(ctx, below);
    fz_drop_buffer(ctx, above);
    // Looked up only after both insertions, as the first of them replaces the page's entry with an
    // array and an earlier pointer would be out of date.
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    QVERIFY(pdf_is_array(ctx, contents));
    QCOMPARE(pdf_array_len(ctx, contents), 3);
    QCOMPARE(pdf_to_num(ctx, pdf_array_get(ctx, contents, 0)), b);
    QCOMPARE(pdf_to_num(ctx, pdf_array_get(ctx, contents, 1)), original);
    QCOMPARE(pdf_to_num(ctx, pdf_array_get(ctx, contents, 2)), a);
}

// A page whose /Contents is one stream, not an array: the array that wraps it
// replaces the page's entry, and still holds the stream itself.
void TestContent::aSingleContentStreamIsKeptWhenWrapped()
{
    const QString in = m_dir.filePath(QStringLiteral("single.pdf"));
    QFile::remove(in);
    // The content stream is the fourth object in the list, so it has number 4, which the check on
    // the array's middle entry relies on.
    QVERIFY(OutsideTools::writeRawPdf(in, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        OutsideTools::pdfStream(QByteArray(), "0.5 g 0 0 10 10 re f"),
    }));
    EngineDoc doc(in);
    fz_context *ctx = doc.ctx();
    pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
    QCOMPARE(wrap_page_contents(ctx, doc.doc(), page), 0);
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    QVERIFY(pdf_is_array(ctx, contents));
    QCOMPARE(pdf_array_len(ctx, contents), 3);
    // A stream inside the array has to be a reference, and the same object as before, not the
    // array itself or a copy under a new number.
    QVERIFY(pdf_is_indirect(ctx, pdf_array_get(ctx, contents, 1)));
    QCOMPARE(pdf_to_num(ctx, pdf_array_get(ctx, contents, 1)), 4);
    const QString out = m_dir.filePath(QStringLiteral("single-wrapped.pdf"));
    QVERIFY(doc.save(out));
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
}

void TestContent::balancedContentIsNotWrappedAgain()
{
    struct Case { QByteArray content; bool wrapped; };
    const Case cases[] = {
        { "q 1 0 0 RG 0 0 m 10 10 l S Q\n", false },
        // Starts with q and ends with Q, but the middle changes the state for good.
        { "q 0 0 m Q 2 0 0 2 0 0 cm q 10 10 m Q\n", true },
        { "0.5 g 0 0 10 10 re f\n", true },
        // Enclosed, but too large to be read through only to find that out.
        { "q\n" + QByteArray("0 0 m 10 10 l S\n").repeated(1200000) + "Q\n", true },
    };
    for (const Case &c : cases) {
        const QString in = m_dir.filePath(QStringLiteral("wrap.pdf"));
        // The cases share one file name. The document of the previous round is closed at the end
        // of its loop body, so the file can be replaced here.
        QFile::remove(in);
        QVERIFY(PdfCheck::makePage(in, c.content));
        EngineDoc doc(in);
        pdf_obj *page = pdf_lookup_page_obj(doc.ctx(), doc.doc(), 0);
        // The function returns 0 whether it adds the pair or finds that none is needed, so the
        // outcome has to be read from the page itself.
        QCOMPARE(wrap_page_contents(doc.ctx(), doc.doc(), page), 0);
        pdf_obj *contents = pdf_dict_get(doc.ctx(), page, PDF_NAME(Contents));
        // Wrapped means an array of exactly three entries: q, the content and Q. Any other form
        // counts as left alone.
        QCOMPARE(pdf_is_array(doc.ctx(), contents) && pdf_array_len(doc.ctx(), contents) == 3, c.wrapped);
    }
}

void TestContent::wrappingIsKeptAroundStamps()
{
    // Content that leaves its state changed, wrapped once; stamps then come above
    // and below the wrapping, and later writers must not wrap it a second time.
    const QString in = m_dir.filePath(QStringLiteral("stamped.pdf"));
    const QString out = in + QStringLiteral(".out.pdf");
    QFile::remove(in);
    QVERIFY(PdfCheck::makePage(in, "2 0 0 2 0 0 cm 0 0 10 10 re f\n"));
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
        QCOMPARE(wrap_page_contents(ctx, doc.doc(), page), 0);
        // A marked-content section tagged as a watermark artifact, with nothing drawn in it. It
        // stands for stamps that stay outside the wrapping pair.
        const QByteArray stamp = "/Artifact <</Subtype /Watermark /Type /Pagination >>BDC\nEMC\n";
        fz_buffer *buffer = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)stamp.constData(),
                                                           size_t(stamp.size()));
        // The same buffer is inserted twice and gives two separate streams, which is why it is
        // dropped only after the second call.
        QVERIFY(rv_insert_contents(ctx, doc.doc(), page, buffer, 0, 0) > 0);
        QVERIFY(rv_insert_contents(ctx, doc.doc(), page, buffer, 1, 0) > 0);
        fz_drop_buffer(ctx, buffer);
        // The q and Q streams are no longer first and last in the array, as a stamp stands on
        // either side. The call must still recognise them and succeed without adding another pair.
        QCOMPARE(wrap_page_contents(ctx, doc.doc(), page), 0);
        const fz_point positions[] = { { 100, 200 } };
        const char *texts[] = { "Above" };
        QCOMPARE(rv_add_text(ctx, doc.doc(), positions, 0, texts, 1, fz_point{ 100, 200 }, 0, 12.0f, nullptr, 1,
                             0.0f, 1, 0, 0),
                 0);
        QVERIFY(doc.save(out));
    }
    QVERIFY(PdfCheck::qpdfClean(out));
    const QJsonArray streams = pageInfo(out).value(QStringLiteral("streams")).toArray();
    // One more wrapping, by the second call or by the text, would add a q and a Q and make eight
    // streams.
    QCOMPARE(streams.size(), 6); // stamp, q, original, Q, stamp, text
    QCOMPARE(streams.at(1).toString(), QStringLiteral("q\n"));
    QCOMPARE(streams.at(3).toString(), QStringLiteral("\nQ\n"));
    QVERIFY(streams.last().toString().startsWith(QStringLiteral("BT\n")));
}

void TestContent::failuresLeaveTheDocumentUsable()
{
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    EngineDoc doc(in);
    fz_context *ctx = doc.ctx();
    // Such values compare in unusual ways and cannot be written as PDF numbers, so the functions
    // have to refuse them before any stream is made.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const char *texts[] = { "x" };
    const fz_point good[] = { { 10, 10 } };
    const fz_point bad[] = { { nan, 10 } };
    pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
    pdf_obj *empty = pdf_new_array(ctx, doc.doc(), 0);
    pdf_obj *before = pdf_copy_array(ctx, pdf_is_array(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)))
                                              ? pdf_dict_get(ctx, page, PDF_NAME(Contents))
                                              : empty);
    pdf_drop_obj(ctx, empty);
    pdf_drop_obj(ctx, before);

    QCOMPARE(rv_add_text(ctx, doc.doc(), bad, 0, texts, 1, fz_point{ 0, 0 }, 0, 10, nullptr, 1, 0, 1, 0, 0), -1);
    // The line's position is valid here and only the separate point is infinite, so that argument
    // needs a check of its own.
    QCOMPARE(rv_add_text(ctx, doc.doc(), good, 0, texts, 1, fz_point{ 0, inf }, 0, 10, nullptr, 1, 0, 1, 0, 0), -1);
    QCOMPARE(rv_add_text(ctx, doc.doc(), good, 0, nullptr, 1, fz_point{ 0, 0 }, 0, 10, nullptr, 1, 0, 1, 0, 0), -1);
    // Page indexes start at 0 and 7 lies beyond the end of this document.
    QCOMPARE(rv_add_text(ctx, doc.doc(), good, 7, texts, 1, fz_point{ 0, 0 }, 0, 10, nullptr, 1, 0, 1, 0, 0), -1);
    QCOMPARE(rv_add_external_font(ctx, doc.doc(), good, 0, texts, 1, fz_point{ 0, 0 }, 0, 10, "/nonexistent/font.ttf",
                                  0, 1, 0, 0, nullptr),
             -1);
    // With no font file at all the call has nothing to do and reports 0, unlike a path that does
    // not exist, which gives -1.
    QCOMPARE(rv_add_external_font_sorted(ctx, doc.doc(), good, 0, texts, 1, fz_point{ 0, 0 }, 0, 10, nullptr, 0, 1, 0,
                                         0, nullptr),
             0);
    QCOMPARE(rv_insert_image(ctx, doc.doc(), fz_rect{ 0, 0, 10, 10 }, 0, 1, 0, "/nonexistent.png", 0, 1), -1);
    // The rectangle is bad as well as the path, so -1 is due whichever of them is checked first.
    QCOMPARE(rv_insert_image(ctx, doc.doc(), fz_rect{ 0, 0, nan, 10 }, 0, 1, 0, "/nonexistent.png", 0, 1), -1);
    QCOMPARE(rv_insert_image(ctx, doc.doc(), fz_rect{ 0, 0, 10, 10 }, 0, 1, 0, nullptr, 0, 1), -1);
    // An existing object that is no picture is refused rather than drawn.
    QCOMPARE(rv_insert_image(ctx, doc.doc(), fz_rect{ 0, 0, 10, 10 }, 0, 1, 0, nullptr,
                             pdf_to_num(ctx, page), 1),
             -1);
    QCOMPARE(rv_addLine(ctx, doc.doc(), 0, fz_point{ 0, 0 }, fz_point{ inf, 0 }, 1, 0, 1), -1);

    // Nothing of the refused calls reached the page: its content is the original.
    QVERIFY(!pdf_is_array(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents))));
    // Saving after all the refusals shows that the engine's context was left in order and that the
    // document can still be written.
    QVERIFY(doc.save(out));
    QVERIFY(PdfCheck::qpdfClean(out));
    QVERIFY(PdfCheck::pdfText(out).contains(QStringLiteral("Original")));
}

void TestContent::itoa_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::newRow("hex") << 255 << 16 << QStringLiteral("ff");
    QTest::newRow("negative hex") << -255 << 16 << QStringLiteral("-ff");
    QTest::newRow("decimal") << 1234567 << 10 << QStringLiteral("1234567");
    QTest::newRow("zero") << 0 << 10 << QStringLiteral("0");
    // The positive counterpart does not fit in an int, so simply negating the value would
    // overflow. The digits have to be formed in an unsigned or wider type.
    QTest::newRow("smallest int") << std::numeric_limits<int>::min() << 10 << QStringLiteral("-2147483648");
    QTest::newRow("binary") << 5 << 2 << QStringLiteral("101");
    // One digit cannot express a number by place value, and digits with letters end at base 36, so
    // 1 and 37 lie just outside the usable range on either side.
    QTest::newRow("base 1") << 5 << 1 << QString();
    QTest::newRow("base 37") << 5 << 37 << QString();
}

void TestContent::itoa()
{
    QFETCH(int, value);
    QFETCH(int, base);
    QFETCH(QString, text);
    // The longest possible result is a sign, 32 binary digits and the terminating zero, 34
    // characters in all.
    char buffer[40];
    // The returned pointer is what is compared. For a refused base both a null pointer and an
    // empty string match, since an empty QString equals a null one.
    QCOMPARE(QString::fromLatin1(rv_itoa(value, buffer, base)), text);
}

QUILLO_TEST_MAIN(TestContent)
#include "tst_content.moc"
