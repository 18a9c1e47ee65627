/*
 * Checks the writers that put shapes, opacity states and pictures into a PDF, and the helpers that
 * map coordinates and read hex colours. The drawing tests edit a fresh copy through an engine
 * document, save it under a second name and judge only that saved file: qpdf for its structure,
 * pikepdf for its streams and resources, extracted text for the old content, and a rendering for
 * the shape itself. The mapping, hex and opacity tests look at return values and objects in memory
 * instead. Fixture pages, the temporary folder and the red picture are shared by the tests and
 * must be ready before the first one runs.
 */
#include "enginerender.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_content.h"
#include "rv_content_image_pages.h"
#include "rv_content_mapping.h"
#include "rv_content_shapes.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <limits>

using PdfCheck::EngineDoc;

namespace {

// Text far from where the shapes go, so that the renderings only show them.
const char *const kPageText = "%%Font Helv Helvetica\nBT /Helv 24 Tf 72 760 Td (Original) Tj ET\n";

// The last content stream of page 0 and the page's ExtGState names.
const char *const kLastStream = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
obj = pdf.pages[0].obj
contents = obj.get('/Contents')
items = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
gs = obj.Resources.get('/ExtGState')
print(json.dumps({'last': bytes(items[-1].read_bytes()).decode('latin-1'),
                  'gstates': sorted(str(k) for k in gs.keys()) if gs is not None else []}))
)PY";

// Per page, the object numbers of the images among its XObject resources.
const char *const kPageImages = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = []
for page in pdf.pages:
    xo = page.obj.Resources.get('/XObject')
    out.append(sorted(xo[k].objgen[0] for k in xo.keys() if xo[k].get('/Subtype') == '/Image') if xo is not None else [])
print(json.dumps(out))
)PY";

// Thresholds instead of an exact match let a blended pixel count: red half covering white gives
// about (255, 128, 128), which is red here and not white.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 140 && qBlue(pixel) < 140;
}

// Stricter than the opposite of isRed: a faint tint such as (255, 200, 200) is neither red nor
// white, so stray colour fails the checks for empty places.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
}

// A path in the builders' coordinates (from the page's bottom edge): a square
// of 100 points whose top-left corner as displayed is (300, 300).
void buildSquare(fz_context *ctx, pdf_page *page, fz_path *path, float height, bool curved)
{
    // PDF y runs upwards, so displayed y is taken from the height. On an upright page of 842 the
    // square spans y 542 down to 442; on a turned one, 595 high as displayed, 295 down to 195.
    const float top = height - 300, bottom = height - 400;
    // A QCOMPARE that fails in here leaves only this helper. The caller goes on with a partial
    // path, though the test is already marked as failed.
    QCOMPARE(rv_path_moveto(ctx, page, path, 300, top), 0);
    QCOMPARE(rv_path_lineto(ctx, page, path, 400, top), 0);
    // The curve bulges to x = 407.5 at most (three quarters of the way to its control points),
    // well short of the pixel at x = 450 that must stay white.
    if (curved)
        QCOMPARE(rv_path_curveto(ctx, page, path, 410, top - 30, 410, bottom + 30, 400, bottom), 0);
    else
        QCOMPARE(rv_path_lineto(ctx, page, path, 400, bottom), 0);
    QCOMPARE(rv_path_quadto(ctx, page, path, 350, bottom - 10, 300, bottom), 0);
    // The left edge exists only through this closing segment, from (300, bottom) back to (300,
    // top), and it is the edge the rendering is sampled on.
    fz_closepath(ctx, path);
}

} // namespace

// Qt Test runs initTestCase first, then each test once for every row of the function with the same
// name plus _data. A renamed test therefore needs its _data function renamed with it.
class TestContentShapes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawings_data();
    void drawings();
    void pointsAndRectanglesMapIntoPdfSpace_data();
    void pointsAndRectanglesMapIntoPdfSpace();
    void parseHex_data();
    void parseHex();
    void checkedOpacity_data();
    void checkedOpacity();
    void picturesOnEveryPage_data();
    void picturesOnEveryPage();
    void refusals();

private:
    // Each test asks this for a copy of its own, upright or turned, so no test sees another's
    // changes.
    PdfCheck::PageFixtures m_pages{ kPageText };
    QTemporaryDir m_dir;
    // Path of the red picture, empty until initTestCase has saved it.
    QString m_picture;
};

// When a check fails here, Qt Test skips the remaining tests, so they may rely on the folder, the
// pages and the picture.
void TestContentShapes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_pages.isValid());
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    m_picture = m_dir.filePath(QStringLiteral("red.png"));
    QVERIFY(picture.save(m_picture));
}

// Each writer draws a red shape whose box as displayed is (300, 300)-(400, 400),
// on an upright page and on one turned by /Rotate 90: the rendering shows red on
// the outline (and inside a filled shape) and white where the shape is not.
void TestContentShapes::drawings_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("rotated");
    // Matched as exact text, line breaks included. In PDF operators " c \ns\n" is a curve followed
    // by close-and-stroke, " l\ns\n" the same after a line, "1 J" sets round line caps and " rg"
    // the fill colour.
    QTest::addColumn<QString>("operators"); // that the new stream holds
    QTest::addColumn<bool>("filled");
    // Four writers on two kinds of page give eight rows; the suffix keeps their names distinct.
    for (bool rotated : { false, true }) {
        const char *suffix = rotated ? " on a turned page" : "";
        QTest::addRow("oval%s", suffix) << QStringLiteral("oval") << rotated << QStringLiteral(" c \ns\n") << false;
        QTest::addRow("rectangle%s", suffix) << QStringLiteral("rectangle") << rotated << QStringLiteral(" l\ns\n")
                                             << false;
        QTest::addRow("stroked path%s", suffix) << QStringLiteral("mark path") << rotated << QStringLiteral("1 J\n")
                                                << false;
        QTest::addRow("filled path%s", suffix) << QStringLiteral("fill path") << rotated << QStringLiteral(" rg\n")
                                               << true;
    }
}

// The writer's name picks the call, and everything after the save is the same for all of them. The
// box is given as displayed, so on the turned page the expected pixels stay the same and a writer
// that ignored /Rotate would miss them.
void TestContentShapes::drawings()
{
    QFETCH(QString, writer);
    QFETCH(bool, rotated);
    QFETCH(QString, operators);
    QFETCH(bool, filled);
    const QString in = m_pages.copy(rotated);
    const QString out = in + QStringLiteral(".out.pdf");
    const fz_rect box{ 300, 300, 400, 400 };
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        // Starts as a failure, so a branch that sets nothing cannot pass the check below.
        int result = -1;
        if (writer == QLatin1String("oval")) {
            result = rv_addOval(ctx, doc.doc(), 0, box, 6.0f, 0xff0000, 1.0f);
            QVERIFY(result > 0); // the stream's object number
        } else if (writer == QLatin1String("rectangle")) {
            result = rv_addRectangle(ctx, doc.doc(), 0, box, 6.0f, 0xff0000, 1.0f);
        } else {
            pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
            // The bounds already take /Rotate into account: the height is 842 upright and 595
            // turned, which is what buildSquare needs to count from the displayed top.
            const fz_rect bounds = pdf_bound_page(ctx, page);
            fz_path *path = fz_new_path(ctx);
            // The fill flag doubles as the choice of a curved right side, so the cubic segment is
            // tried by the filled path and the straight one by the stroked path.
            buildSquare(ctx, page, path, bounds.y1 - bounds.y0, filled);
            // The page is needed only while the path is built; the writers below take the document
            // and a page index.
            fz_drop_page(ctx, (fz_page *)page);
            result = filled ? rv_add_path(ctx, doc.doc(), path, 0, 0xff0000)
                            : rv_add_markPath(ctx, doc.doc(), path, 0, 0xff0000, 1.0f, 6.0f);
            fz_drop_path(ctx, path);
        }
        QVERIFY(result >= 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    // Only the last content stream is searched, so the operators must come from what the writer
    // appended, not from the page's own text.
    const QJsonObject info = PdfCheck::pikepdf(QString::fromLatin1(kLastStream), out).toObject();
    QVERIFY2(info.value(QStringLiteral("last")).toString().contains(operators),
             qPrintable(info.value(QStringLiteral("last")).toString()));
    // The page's earlier text must survive the added stream.
    QVERIFY(PdfCheck::pdfText(out).contains(QStringLiteral("Original")));

    const QImage page = EngineRender::page(out);
    QVERIFY(!page.isNull());
    // Also settles the scale: one pixel to a point, so the samples below can use the box's
    // coordinates directly.
    QCOMPARE(page.width(), rotated ? 842 : 595);
    // The left edge is drawn by every writer, in red.
    QVERIFY2(isRed(page.pixel(300, 350)), qPrintable(QColor(page.pixel(300, 350)).name()));
    // The centre is 50 points from every side of the box, far beyond a 6 point stroke, so it is
    // red only if the shape is filled.
    QCOMPARE(isRed(page.pixel(350, 350)), filled);
    // These three samples lie 50 points to the left of, above and to the right of the box.
    QVERIFY(isWhite(page.pixel(250, 350)));
    QVERIFY(isWhite(page.pixel(350, 250)));
    QVERIFY(isWhite(page.pixel(450, 350)));
}

void TestContentShapes::pointsAndRectanglesMapIntoPdfSpace_data()
{
    QTest::addColumn<bool>("rotated");
    QTest::addColumn<int>("page");
    QTest::addColumn<QPointF>("expectedPoint");
    QTest::addColumn<QRectF>("expectedRect"); // x0, y0 as left/top, x1, y1 via right/bottom
    // Upright 595 x 842: y turns upwards.
    QTest::newRow("upright") << false << 0 << QPointF(100, 642) << QRectF(QPointF(100, 542), QPointF(300, 642));
    // /Rotate 90: the page as displayed is 842 x 595; page-space x runs up PDF y.
    QTest::newRow("turned by 90") << true << 0 << QPointF(200, 100) << QRectF(QPointF(200, 100), QPointF(300, 300));
    // A page that does not exist: the input comes back unchanged.
    QTest::newRow("missing page") << false << 7 << QPointF(100, 200) << QRectF(QPointF(100, 200), QPointF(300, 300));
}

// Maps the point (100, 200) and the box (100, 200)-(300, 300). Upright, y becomes 842 - 200 = 642
// and 842 - 300 = 542, so the box's y values swap to stay in ascending order. Turned by 90, x and
// y trade places: (100, 200) becomes (200, 100).
void TestContentShapes::pointsAndRectanglesMapIntoPdfSpace()
{
    QFETCH(bool, rotated);
    QFETCH(int, page);
    QFETCH(QPointF, expectedPoint);
    QFETCH(QRectF, expectedRect);
    EngineDoc doc(m_pages.copy(rotated));
    const fz_point p = rv_page_point_to_pdf(doc.ctx(), doc.doc(), page, fz_point{ 100, 200 });
    QCOMPARE(QPointF(p.x, p.y), expectedPoint);
    const fz_rect r = rv_page_rect_to_pdf(doc.ctx(), doc.doc(), page, fz_rect{ 100, 200, 300, 300 });
    // Built from two corners, because QRectF's four-number form takes a width and height. A box
    // with its corners in the wrong order would therefore not match.
    QCOMPARE(QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)), expectedRect);
}

// Parsing stops at the first character that is no hex digit, so "12zz" gives 0x12, and "0x" alone
// gives the 0 before the x. Eight f digits fill all 32 bits, which reads as -1 in a signed int.
void TestContentShapes::parseHex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("colour") << QByteArray("ff8800") << 0xff8800;
    QTest::newRow("prefix") << QByteArray("0xFF8800") << 0xff8800;
    QTest::newRow("upper prefix") << QByteArray("0X1a") << 0x1a;
    QTest::newRow("prefix alone is no prefix") << QByteArray("0x") << 0;
    QTest::newRow("stops at a non-digit") << QByteArray("12zz") << 0x12;
    QTest::newRow("eight digits") << QByteArray("ffffffff") << -1;
    QTest::newRow("empty") << QByteArray("") << 0;
}

void TestContentShapes::parseHex()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(rv_parse_hex(text.constData()), value);
}

// The limits 0 to 1 are tried from both sides. NaN has its own row because every ordered
// comparison with it is false, so a test for "below 0 or above 1" would let it pass.
void TestContentShapes::checkedOpacity_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("written");
    QTest::newRow("half") << 0.5f << true;
    QTest::newRow("opaque") << 1.0f << true;
    QTest::newRow("above one") << 1.5f << false;
    QTest::newRow("negative") << -0.1f << false;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << false;
}

void TestContentShapes::checkedOpacity()
{
    QFETCH(float, opacity);
    QFETCH(bool, written);
    EngineDoc doc(m_pages.copy(false));
    fz_context *ctx = doc.ctx();
    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    fz_buffer *buffer = fz_new_buffer(ctx, 64);
    // The result is 0 for refused values too: an opacity out of range is left out, not reported.
    // Whether it was written shows only in the buffer and the page's resources.
    QCOMPARE(rv_add_opacity_gstate_checked(ctx, page, buffer, opacity), 0);
    unsigned char *data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    // Copies the bytes, since the storage pointer belongs to the buffer dropped at the end.
    const QByteArray stored(reinterpret_cast<const char *>(data), int(length));
    QCOMPARE(stored.endsWith(" gs\n"), written);
    // Null when the page has no ExtGState; MuPDF counts a null dictionary as 0 entries, which is
    // what a refused opacity expects.
    pdf_obj *states = pdf_dict_getp(ctx, page->obj, "Resources/ExtGState");
    QCOMPARE(pdf_dict_len(ctx, states), written ? 1 : 0);
    if (written)
        QCOMPARE(pdf_to_real(ctx, pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, 0), PDF_NAME(CA))), opacity);
    fz_drop_buffer(ctx, buffer);
    fz_drop_page(ctx, (fz_page *)page);
}

// The first two writers place the picture on all three pages, the last one only on the page with
// index 1.
void TestContentShapes::picturesOnEveryPage_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("whole pages") << QStringLiteral("all pages");
    QTest::newRow("one rectangle on every page") << QStringLiteral("rect all pages");
    QTest::newRow("engine image on one page") << QStringLiteral("image object");
}

// The picture is stored once and drawn by every page it is placed on.
void TestContentShapes::picturesOnEveryPage()
{
    QFETCH(QString, writer);
    const QString in = m_dir.filePath(writer + QStringLiteral(".pdf"));
    const QString out = in + QStringLiteral(".out.pdf");
    QVERIFY(QuilloTest::makePdf(in, 3));
    // Kept in a variable because the calls below use its constData(), which must not outlive it.
    const QByteArray file = QFile::encodeName(m_picture);
    // The object number of the stored image, compared with what each page refers to.
    int number = -1;
    {
        EngineDoc doc(in);
        fz_context *ctx = doc.ctx();
        if (writer == QLatin1String("all pages")) {
            number = rv_insert_image_all_pages(ctx, doc.doc(), file.constData(), 0);
        } else if (writer == QLatin1String("rect all pages")) {
            number = rv_insert_image_rect_all_pages(ctx, doc.doc(), fz_rect{ 300, 300, 400, 400 }, 0, 0.0f,
                                                    file.constData(), 1);
        } else {
            fz_image *image = fz_new_image_from_file(ctx, file.constData());
            number = rv_insert_image_object(ctx, doc.doc(), fz_rect{ 300, 300, 400, 400 }, 1, 0, 0.0f, image, 0, 1);
            // The reference made here is released here, before the save: the document has to hold
            // what it needs by then.
            fz_drop_image(ctx, image);
        }
        QVERIFY(number > 0);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    const QJsonArray pages = PdfCheck::pikepdf(QString::fromLatin1(kPageImages), out).toArray();
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const bool placed = writer != QLatin1String("image object") || i == 1;
        // The list must hold exactly this one number. A second copy of the picture, stored for
        // another page, would have a different object number and fail here.
        QCOMPARE(pages.at(i).toArray(), placed ? QJsonArray{ number } : QJsonArray{});
        QVERIFY(PdfCheck::pdfText(out, i + 1).contains(QStringLiteral("Page %1").arg(i + 1)));
    }
}

// Each bad input must give -1: a NaN coordinate, a page index past the end, a null path, a picture
// file that does not exist. All of them go to the same document, so that anything a refused call
// left behind would reach the save and the qpdf check at the end.
void TestContentShapes::refusals()
{
    EngineDoc doc(m_pages.copy(false));
    fz_context *ctx = doc.ctx();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QCOMPARE(rv_addOval(ctx, doc.doc(), 0, fz_rect{ 0, 0, nan, 10 }, 1, 0, 1), -1);
    QCOMPARE(rv_addRectangle(ctx, doc.doc(), 5, fz_rect{ 0, 0, 10, 10 }, 1, 0, 1), -1);
    QCOMPARE(rv_add_markPath(ctx, doc.doc(), nullptr, 0, 0, 1, 1), -1);
    QCOMPARE(rv_add_path(ctx, doc.doc(), nullptr, 0, 0), -1);
    QCOMPARE(rv_insert_image_all_pages(ctx, doc.doc(), "/nonexistent.png", 1), -1);
    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    fz_path *path = fz_new_path(ctx);
    QCOMPARE(rv_path_moveto(ctx, page, path, nan, 0), -1);
    fz_drop_path(ctx, path);
    fz_drop_page(ctx, (fz_page *)page);
    // The document is still whole after the refusals.
    const QString out = m_dir.filePath(QStringLiteral("refused.pdf"));
    QVERIFY(doc.save(out));
    QVERIFY(PdfCheck::qpdfClean(out));
}

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in the same unit.
QUILLO_TEST_MAIN(TestContentShapes)
#include "tst_content_shapes.moc"
