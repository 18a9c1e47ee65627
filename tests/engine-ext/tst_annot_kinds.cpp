/*
 * Runs the polygon, redaction, sound and reply writers on small generated pages, saves the result
 * and checks it from outside the writers. Most tests go the same way: copy a fixture page, open it
 * as an EngineDoc, call a writer, save, then read the saved file back. The reading back goes
 * through qpdf, mutool, a pikepdf script that turns the annotations into JSON, the extracted text
 * and rendered pixels. The writers are picked by a name taken from the data rows, so write() and
 * the checks in writers() must know the same names. Further tests cover a damaged /Annots entry, a
 * reply to a non-annotation and a redaction that has to be undone.
 */
#include "outsidetools.h"
#include "enginerender.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_annot.h"
#include "rv_annot_kinds.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

namespace {

// Tm sets each line's position absolutely, so taking out the first text object cannot shift the
// second. Baseline 700 on an 842-point page lies 142 points from the top, within the redaction box
// of 110 to 150; baseline 400 lies at 442, well outside it.
const char *const kPageText = "%%Font Helv Helvetica\n"
                              "BT /Helv 24 Tf 1 0 0 1 72 700 Tm (Secret) Tj ET\n"
                              "BT /Helv 24 Tf 1 0 0 1 72 400 Tm (Public) Tj ET\n";

// Every annotation of page 0 with the entries the writers set, and the
// embedded files' bytes in hex.
const char *const kAnnots = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
def val(o):
    if o is None: return None
    if isinstance(o, pikepdf.Array): return [val(x) for x in o]
    if isinstance(o, pikepdf.Name): return str(o)
    if isinstance(o, pikepdf.String): return str(o)
    if isinstance(o, pikepdf.Dictionary): return {str(k): val(o[k]) for k in o.keys() if k not in ('/Parent', '/P', '/IRT', '/AP', '/Asset', '/Configuration')}
    if isinstance(o, pikepdf.Stream): return {'stream': bytes(o.read_bytes()).hex()}
    try: return float(o)
    except Exception: return repr(o)
out = []
for a in pdf.pages[0].obj.get('/Annots', []):
    d = val(a)
    d['num'] = a.objgen[0]
    d['irt'] = a.IRT.objgen[0] if '/IRT' in a else None
    d['hasAP'] = '/AP' in a
    out.append(d)
print(json.dumps(out))
)PY";

// PDF entries keep their leading slash as JSON keys, while the script's own num, irt and hasAP
// have none. Entries such as /Parent and /P, which lead back to other objects, are left out so
// that the recursion ends. A page without /Annots gives an empty array.
QJsonArray annots(const QString &path)
{
    return PdfCheck::pikepdf(QString::fromLatin1(kAnnots), path).toArray();
}

// The last match wins, which the reply case depends on: the note and its reply are both /Text, and
// the reply is written second. No match gives an empty object.
QJsonObject lastOfSubtype(const QJsonArray &list, const QString &subtype)
{
    QJsonObject found;
    for (const QJsonValue &v : list)
        if (v.toObject().value(QStringLiteral("/Subtype")).toString() == subtype)
            found = v.toObject();
    return found;
}

// Coordinates run down from the top of the page, so the third corner at y 380 is the lowest one.
const fz_point kTriangle[3] = { { 300, 300 }, { 400, 300 }, { 350, 380 } };

// Runs one writer on page 0; true when it reports success.
bool write(EngineDoc &doc, const QString &writer, const QString &soundPath, int *number = nullptr)
{
    // The writers report success in different ways; here they are brought to one form, a positive
    // number for success and -1 for failure. An unknown writer name leaves -1 and so fails.
    fz_context *ctx = doc.ctx();
    int out = -1;
    if (writer == QLatin1String("polygon")) {
        pdf_annot *annot = rv_add_polygon_annot(ctx, doc.doc(), 0, "three corners", kTriangle, 3, 2.0f, 0xff0000,
                                                "Alice", &out);
        pdf_drop_annot(ctx, annot);
        if (!annot)
            out = -1;
    } else if (writer == QLatin1String("redaction")) {
        // This writer returns 0 on success, which becomes 1 here because 0 would count as failure
        // below. The 1 is no object number.
        out = rv_add_redaction(ctx, doc.doc(), 0, fz_rect{ 60, 110, 300, 150 }) == 0 ? 1 : -1;
    } else if (writer == QLatin1String("sound")) {
        // The encoded path is held in a variable so that the pointer from constData() stays valid
        // during the call.
        const QByteArray path = QFile::encodeName(soundPath);
        out = rv_add_sound_annot(ctx, doc.doc(), 0, path.constData(), fz_point{ 100, 200 });
    } else if (writer == QLatin1String("reply")) {
        pdf_annot *note = rv_add_text_annot(ctx, doc.doc(), 0, "question", fz_point{ 300, 300 }, "Alice");
        if (!note)
            return false;
        // The number is read while the annotation is still held. It names the note, not the reply,
        // and is what the caller gets back, so that it can be compared with the reply's /IRT.
        const int target = pdf_to_num(ctx, pdf_annot_obj(ctx, note));
        pdf_drop_annot(ctx, note);
        // This writer works on a page that is already loaded, and the caller must drop that page.
        // A result of 0 counts as success here too; writers() finds out from /IRT whether the link
        // was made.
        pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
        out = rv_add_reply_annot_on_page(ctx, doc.doc(), page, target, "answer", "Bob") >= 0 ? target : -1;
        fz_drop_page(ctx, (fz_page *)page);
    }
    if (number)
        *number = out;
    return out > 0;
}

} // namespace

// Qt Test calls initTestCase() once before the tests, and runs a test once for each row of the
// _data() function that shares its name.
class TestAnnotKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writers_data();
    void writers();
    void damagedAnnotationListIsRepaired_data();
    void damagedAnnotationListIsRepaired();
    void replyToSomethingElseStaysPlain();
    void redactionThatWouldMoveTextIsUndone();

private:
    PdfCheck::PageFixtures m_pages{ kPageText };
    QTemporaryDir m_dir;
    QString m_sound;
    QByteArray m_soundBytes;
};

void TestAnnotKinds::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_pages.isValid());
    m_sound = m_dir.filePath(QStringLiteral("clip.wav"));
    // The explicit length 16 is needed because the header holds zero bytes, at which a plain C
    // string would end. With the 40 filler bytes the clip has 56 bytes; they are compared, not
    // played.
    m_soundBytes = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(40, '\x7f');
    QFile file(m_sound);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_soundBytes);
}

void TestAnnotKinds::writers_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("polygon") << QStringLiteral("polygon");
    QTest::newRow("redaction") << QStringLiteral("redaction");
    QTest::newRow("sound") << QStringLiteral("sound");
    QTest::newRow("reply on a loaded page") << QStringLiteral("reply");
}

void TestAnnotKinds::writers()
{
    QFETCH(QString, writer);
    const QString in = m_pages.copy(false);
    const QString out = in + QStringLiteral(".out.pdf");
    int number = -1;
    {
        // The block closes the engine's document before the other tools open the saved file.
        EngineDoc doc(in);
        QVERIFY(write(doc, writer, m_sound, &number));
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    QByteArray err;
    // The exit code and the error output are both checked, since mutool can print an error about a
    // page and still finish drawing it.
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             { QStringLiteral("draw"), QStringLiteral("-o"), out + QStringLiteral(".check.png"), out },
                             nullptr, &err),
             0);
    QVERIFY2(!err.contains("error:"), err.replace('\n', ' ').constData());
    const QJsonArray list = annots(out);

    if (writer == QLatin1String("polygon")) {
        const QJsonObject polygon = lastOfSubtype(list, QStringLiteral("/Polygon"));
        QCOMPARE(polygon.value(QStringLiteral("num")).toInt(), number);
        // Three corners with an x and a y each make six numbers.
        QCOMPARE(polygon.value(QStringLiteral("/Vertices")).toArray().size(), 6);
        // The colour 0xff0000 passed in write() becomes 1, 0, 0 on the PDF scale of 0 to 1, for
        // the outline as well as the fill.
        const QJsonArray red{ 1.0, 0.0, 0.0 };
        QCOMPARE(polygon.value(QStringLiteral("/C")).toArray(), red);
        QCOMPARE(polygon.value(QStringLiteral("/IC")).toArray(), red);
        QCOMPARE(polygon.value(QStringLiteral("/Contents")).toString(), QStringLiteral("three corners"));
        QCOMPARE(polygon.value(QStringLiteral("/T")).toString(), QStringLiteral("Alice"));
        QVERIFY(polygon.value(QStringLiteral("hasAP")).toBool());
        // The appearance fills the triangle where it is seen.
        const QImage page = EngineRender::page(out);
        QVERIFY(!page.isNull());
        // At y 330 the triangle reaches from about x 319 to x 381, so x 350 is inside and x 250
        // outside. The limits on red and green leave room for small differences in rendering.
        const QRgb inside = page.pixel(350, 330);
        QVERIFY2(qRed(inside) > 200 && qGreen(inside) < 100, qPrintable(QColor(inside).name()));
        QCOMPARE(QColor(page.pixel(250, 330)), QColor(Qt::white));
    } else if (writer == QLatin1String("redaction")) {
        const QString text = PdfCheck::pdfText(out);
        QVERIFY2(!text.contains(QStringLiteral("Secret")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Public")), qPrintable(text));
        // The redaction is applied at once, so no /Redact mark may be left in the file.
        QVERIFY(lastOfSubtype(list, QStringLiteral("/Redact")).isEmpty());
        // No black box is drawn where the text was.
        const QImage page = EngineRender::page(out);
        QCOMPARE(QColor(page.pixel(100, 130)), QColor(Qt::white));
    } else if (writer == QLatin1String("sound")) {
        const QJsonObject media = lastOfSubtype(list, QStringLiteral("/RichMedia"));
        QCOMPARE(media.value(QStringLiteral("num")).toInt(), number);
        QCOMPARE(media.value(QStringLiteral("/F")).toInt(), 68);
        QCOMPARE(media.value(QStringLiteral("/NM")).toString(), QStringLiteral("fitz-RM0"));
        const QJsonArray rect = media.value(QStringLiteral("/Rect")).toArray();
        // Top-left at (100, 200) of an 842-high page; the engine draws the icon
        // 1 point inside the box it is given.
        QVERIFY(qAbs(rect.at(0).toDouble() - 100.0) <= 1.0);
        // PDF measures y from the bottom and lists the top edge last in /Rect, hence 842 - 200 =
        // 642.
        QVERIFY(qAbs(rect.at(3).toDouble() - 642.0) <= 1.0);
        QVERIFY(media.value(QStringLiteral("hasAP")).toBool());
        const QJsonObject content = media.value(QStringLiteral("/RichMediaContent")).toObject();
        // A name tree's /Names array alternates keys and values: entry 0 is the file name, entry 1
        // its file specification.
        const QJsonArray names = content.value(QStringLiteral("/Assets")).toObject().value(QStringLiteral("/Names")).toArray();
        QCOMPARE(names.at(0).toString(), QStringLiteral("clip.wav"));
        const QJsonObject file = names.at(1).toObject();
        QCOMPARE(file.value(QStringLiteral("/F")).toString(), QStringLiteral("clip.wav"));
        const QString embedded = file.value(QStringLiteral("/EF")).toObject().value(QStringLiteral("/F")).toObject()
                                     .value(QStringLiteral("stream")).toString();
        // The script gives the stream as hex because JSON cannot hold raw bytes, so the expected
        // bytes are turned into hex as well.
        QCOMPARE(embedded.toLatin1(), m_soundBytes.toHex());
        const QJsonObject config = content.value(QStringLiteral("/Configurations")).toArray().at(0).toObject();
        QCOMPARE(config.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/Sound"));
        const QJsonObject params = config.value(QStringLiteral("/Instances")).toArray().at(0).toObject()
                                       .value(QStringLiteral("/Params")).toObject();
        QCOMPARE(params.value(QStringLiteral("/Binding")).toString(), QStringLiteral("/Background"));
        QCOMPARE(params.value(QStringLiteral("/FlashVars")).toString(),
                 QStringLiteral("source=clip.wav&autoPlay=true&volume=1.00"));
        const QJsonObject settings = media.value(QStringLiteral("/RichMediaSettings")).toObject();
        const QJsonObject activation = settings.value(QStringLiteral("/Activation")).toObject();
        QCOMPARE(activation.value(QStringLiteral("/Condition")).toString(), QStringLiteral("/XA"));
        QCOMPARE(activation.value(QStringLiteral("/Presentation")).toObject().value(QStringLiteral("/Style")).toString(),
                 QStringLiteral("/Embedded"));
        QCOMPARE(settings.value(QStringLiteral("/Deactivation")).toObject().value(QStringLiteral("/Condition")).toString(),
                 QStringLiteral("/XD"));
    } else {
        const QJsonObject reply = lastOfSubtype(list, QStringLiteral("/Text"));
        QCOMPARE(reply.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/Text"));
        // Here number is the object number of the note, as write() returns it for a reply.
        QCOMPARE(reply.value(QStringLiteral("irt")).toInt(), number);
        QCOMPARE(reply.value(QStringLiteral("/Contents")).toString(), QStringLiteral("answer"));
        QCOMPARE(reply.value(QStringLiteral("/T")).toString(), QStringLiteral("Bob"));
        const QJsonArray rect = reply.value(QStringLiteral("/Rect")).toArray();
        // The reply's icon sits on the note it answers (placed at 300, 300 from
        // the top of an 842-point page), not in the page's corner, where every
        // reader that draws replies, and every print, would show a stray note.
        // The engine draws the icon 1 point inside the box it is given.
        QVERIFY2(qAbs(rect.at(0).toDouble() - 300.0) <= 1.0, qPrintable(QString::number(rect.at(0).toDouble())));
        QVERIFY2(qAbs(rect.at(3).toDouble() - 542.0) <= 1.0, qPrintable(QString::number(rect.at(3).toDouble())));
    }
}

void TestAnnotKinds::damagedAnnotationListIsRepaired_data()
{
    writers_data();
}

// A page whose /Annots is no array lists no annotation: it gets a sound list
// holding what the writer makes on an undamaged page, as with every other
// writer, and the file stays sound.
void TestAnnotKinds::damagedAnnotationListIsRepaired()
{
    QFETCH(QString, writer);
    int written = -1;
    // The undamaged pass must come first: it records the count that the damaged pass is compared
    // with.
    for (const bool damaged : { false, true }) {
        EngineDoc doc(m_pages.copy(false));
        fz_context *ctx = doc.ctx();
        pdf_obj *page = pdf_lookup_page_obj(ctx, doc.doc(), 0);
        if (damaged)
            pdf_dict_put_int(ctx, page, PDF_NAME(Annots), 7);
        // write() would add a note before the reply, and the reply writer would then no longer be
        // the first to meet the damaged list. Object 1 is given as the target, and the expected 0
        // means a reply without a link.
        if (writer == QLatin1String("reply")) {
            pdf_page *loaded = pdf_load_page(ctx, doc.doc(), 0);
            QCOMPARE(rv_add_reply_annot_on_page(ctx, doc.doc(), loaded, 1, "answer", "Bob"), 0);
            fz_drop_page(ctx, (fz_page *)loaded);
        } else {
            QVERIFY(write(doc, writer, m_sound));
        }
        // The entry is looked up again after the write, as the writer may have replaced it. It may
        // also be absent, since a redaction leaves no annotation behind.
        pdf_obj *list = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        QVERIFY(!list || pdf_is_array(ctx, list));
        const QString out = m_dir.filePath(writer + (damaged ? QStringLiteral("-damaged.pdf") : QStringLiteral("-sound.pdf")));
        QVERIFY(doc.save(out));
        QVERIFY2(OutsideTools::qpdfCheck(out), qPrintable(out));
        if (!damaged)
            written = annots(out).size();
        else
            QCOMPARE(annots(out).size(), written);
    }
}

void TestAnnotKinds::replyToSomethingElseStaysPlain()
{
    EngineDoc doc(m_pages.copy(false));
    fz_context *ctx = doc.ctx();
    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    // The page object is no annotation: the reply is made, without /IRT.
    QCOMPARE(rv_add_reply_annot_on_page(ctx, doc.doc(), page, pdf_to_num(ctx, page->obj), "lost", "Bob"), 0);
    // The reply must be found on the page that is already loaded, without loading it again. The
    // pointer is borrowed from the page, so only the page is dropped.
    pdf_annot *reply = pdf_first_annot(ctx, page);
    QVERIFY(reply);
    QVERIFY(!pdf_dict_get(ctx, pdf_annot_obj(ctx, reply), PDF_NAME(IRT)));
    fz_drop_page(ctx, (fz_page *)page);
}

// Text objects placed with Td after a removed one come out of the engine's
// filter misplaced; the writer then puts the page back and fails.
void TestAnnotKinds::redactionThatWouldMoveTextIsUndone()
{
    const QString in = m_dir.filePath(QStringLiteral("relative.pdf"));
    const QString out = in + QStringLiteral(".out.pdf");
    // Same words and places as in kPageText, but positioned with Td instead of Tm.
    QVERIFY(PdfCheck::makePage(in, "%%Font Helv Helvetica\n"
                                   "BT /Helv 24 Tf 72 700 Td (Secret) Tj ET\n"
                                   "BT /Helv 24 Tf 72 400 Td (Public) Tj ET\n"));
    {
        EngineDoc doc(in);
        // The box covers only the first line, as in the redaction that succeeds, so the way the
        // text is placed makes the difference.
        QCOMPARE(rv_add_redaction(doc.ctx(), doc.doc(), 0, fz_rect{ 60, 110, 300, 150 }), -1);
        QVERIFY(doc.save(out));
    }
    QVERIFY(PdfCheck::qpdfClean(out));
    const QString text = PdfCheck::pdfText(out);
    QVERIFY2(text.contains(QStringLiteral("Secret")) && text.contains(QStringLiteral("Public")), qPrintable(text));
    // The mark made for the redaction must be gone too, not just the change to the text.
    QVERIFY(annots(out).isEmpty());
    // The text check would also pass with words in the wrong place; comparing the rendered pages
    // shows that nothing has moved.
    QCOMPARE(OutsideTools::psnr(OutsideTools::renderPage(in, 1), OutsideTools::renderPage(out, 1)), 100.0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it.
QUILLO_TEST_MAIN(TestAnnotKinds)
#include "tst_annot_kinds.moc"
