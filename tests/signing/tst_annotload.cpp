/*
 * Checks how annotations written by another program come out once KyDocument has opened the file.
 * A pikepdf script puts twelve annotations on the first page of a generated PDF, and the tests
 * compare the resulting items with the numbers in that script. PDF coordinates start at the bottom
 * of the page and the items' at the top, so on this page of height 842 an expected y is 842 minus
 * the PDF value. The colour tests call the two colour parsers directly and need no document.
 */
#include "quillotest.h"

#include "annotdump.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kyrichtextcolor.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
// Annotations as another producer writes them, without appearance streams.
const char kMakeAnnotations[] = R"PY(
import sys, pikepdf
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0]
def annot(**kw):
    d = Dictionary(Type=Name.Annot, **kw)
    return pdf.make_indirect(d)
note = annot(Subtype=Name.Text, Rect=[50, 750, 70, 770], Contents=String('note'), C=[1, 1, 0], T=String('Bob'))
reply = annot(Subtype=Name.Text, Rect=[50, 750, 70, 770], Contents=String('reply'), IRT=note, T=String('Carol'))
annots = [
    annot(Subtype=Name.Square, Rect=[100, 600, 200, 700], C=[1, 0, 0], IC=[0, 0, 1], BS=Dictionary(W=3), CA=0.5,
          T=String('Alice'), Contents=String('square'), M=String('D:20240102030405Z')),
    annot(Subtype=Name.Circle, Rect=[300, 600, 400, 650], C=[0, 0, 0, 1], BS=Dictionary(W=2)),
    annot(Subtype=Name.Ink, Rect=[90, 90, 210, 160], InkList=[[100, 100, 150, 150, 200, 100]], C=[0.5],
          BS=Dictionary(W=4)),
    annot(Subtype=Name.FreeText, Rect=[100, 400, 300, 450], DA=String('/Helv 14 Tf 0 0 0 rg'), Q=1,
          RC=String('<body style="font-size:14pt;color:#FF0000">free</body>'), Contents=String('free')),
    note, reply,
    annot(Subtype=Name.Highlight, Rect=[100, 200, 300, 240], C=[1, 1, 0],
          QuadPoints=[100, 240, 300, 240, 100, 225, 300, 225, 100, 220, 200, 220, 100, 205, 200, 205]),
    annot(Subtype=Name.Line, Rect=[95, 295, 305, 305], L=[100, 300, 300, 300], LE=[Name('/None'), Name.OpenArrow],
          C=[0, 1, 0], BS=Dictionary(W=2)),
    annot(Subtype=Name.Line, Rect=[95, 495, 305, 505], L=[100, 500, 300, 500], C=[0, 0, 1]),
    annot(Subtype=Name.Square, Rect=[400, 100, 450, 150], F=2),
    annot(Subtype=Name.Popup, Rect=[400, 700, 500, 800], Parent=note),
    annot(Subtype=Name.Square, Rect=[1000, 1000, 1100, 1100], C=[1, 0, 0]),
]
page.obj.Annots = Array(annots)
pdf.save(sys.argv[1])
print('[]')
)PY";

// Returns the item of this type that comes after skip others of the same type, or null if there
// are too few. The order of the conditions matters: skip is only counted down for an item whose
// type matches, so skip = 1 gives the second match.
KySignData *firstOfType(const QObjectList &items, KySignType::Type type, int skip = 0)
{
    for (QObject *object : items) {
        auto *item = qobject_cast<KySignData *>(object);
        if (item && item->signType() == type && skip-- == 0)
            return item;
    }
    return nullptr;
}

// Reduces each annotation to a line such as "Square 100 600 200 700" so that two files can be
// compared. Colours, texts and other properties are left out of the comparison.
QStringList subtypesAndRects(const QJsonArray &annots)
{
    QStringList list;
    for (const QJsonValue &v : annots) {
        const QJsonObject a = v.toObject();
        QStringList rect;
        // Rounded to whole units, so a writer that formats its numbers a little differently does
        // not count as a change.
        for (const QJsonValue &n : a.value(QStringLiteral("rect")).toArray())
            rect << QString::number(qRound(n.toDouble()));
        list << a.value(QStringLiteral("subtype")).toString() + QLatin1Char(' ') + rect.join(QLatin1Char(' '));
    }
    // Sorted because the order of the annotations in the file does not matter here.
    list.sort();
    return list;
}
} // namespace

// Opening a file turns its annotations into edit objects with their kinds,
// geometry, colours and replies.
class TestAnnotLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void foreignAnnotationsLoadWithKindsAndGeometry();
    void unchangedFileIsSavedAsItWas();
    void colours_data();
    void colours();
    void richTextColour_data();
    void richTextColour();

private:
    QTemporaryDir m_dir;
    // The shared input; a test that saves in place has to work on a copy of it.
    QString m_annotated;
};

void TestAnnotLoad::initTestCase()
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_annotated = m_dir.filePath(QStringLiteral("annotated.pdf"));
    QVERIFY(QuilloTest::makePdf(m_annotated));
    // The script prints an empty JSON list as its last step, so getting an array back means it ran
    // to the end.
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kMakeAnnotations), m_annotated).isArray());
    QCOMPARE(AnnotDump::annotations(m_annotated).size(), 12);
}

void TestAnnotLoad::foreignAnnotationsLoadWithKindsAndGeometry()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_annotated), QString()), 1);
    const QObjectList items = doc.getSignDataWithPage(0);
    // Hidden, popup, outside the page and the reply are not page items.
    QCOMPARE(items.size(), 8);
    for (QObject *object : items) {
        auto *item = qobject_cast<KySignData *>(object);
        // Each item keeps the number of its annotation in the file, which later finds its replies.
        // Loading must not mark an item as new or edited, or an untouched document would seem to
        // have changes to save.
        QVERIFY(item->annotNum() > 0);
        QVERIFY(!item->hasEdit());
        QVERIFY(!item->isNew());
        QCOMPARE(item->pageNumber(), 0);
    }
    QVERIFY(!doc.haveSignData());

    KySignData *square = firstOfType(items, KySignType::AnnotRectData);
    QVERIFY(square);
    // The PDF rectangle runs from y 600 to 700, so its top edge is at 842 - 700 = 142 and its
    // height is 100.
    QCOMPARE(square->rectInPDF(), QRectF(100, 142, 100, 100));
    QCOMPARE(square->borderColor(), QStringLiteral("#FF0000"));
    QCOMPARE(square->fillColor(), QStringLiteral("#0000FF"));
    QCOMPARE(square->thickness(), 3);
    QCOMPARE(square->alpha(), 0.5f);
    QCOMPARE(square->author(), QStringLiteral("Alice"));
    QCOMPARE(square->content(), QStringLiteral("square"));
    // The file gives the time in UTC and the item shows local time without seconds, so the
    // expected text is converted too and holds in any time zone.
    QCOMPARE(square->editTime(),
             QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05Z"), Qt::ISODate)
                 .toLocalTime()
                 .toString(QStringLiteral("yyyy-MM-dd hh:mm")));

    KySignData *circle = firstOfType(items, KySignType::AnnotCircleData);
    QVERIFY(circle);
    // The script gives four components, 0 0 0 1, which is black in CMYK. It sets no interior
    // colour, so the fill stays empty.
    QCOMPARE(circle->borderColor(), QStringLiteral("#000000"));
    QCOMPARE(circle->fillColor(), QString());
    QCOMPARE(circle->rectInPDF(), QRectF(300, 192, 100, 50));

    KySignData *ink = firstOfType(items, KySignType::AnnotDrawData);
    QVERIFY(ink);
    // An ink stroke reports its colour as the fill colour. Gray 0.5 is 127.5 of 255 and is cut
    // down to 127, which is 7F in hex.
    QCOMPARE(ink->fillColor(), QStringLiteral("#7F7F7F"));
    QCOMPARE(ink->thickness(), 4);
    QCOMPARE(ink->drawPaths().size(), 1);
    // The six numbers of the one stroke are three x, y pairs.
    QCOMPARE(ink->drawPaths().first().toList().size(), 3);
    // The stroke's middle point (150, 150) lies inside the item's box.
    const QRectF inkBox = ink->rectInPDF();
    QVERIFY(inkBox.contains(QPointF(150, 842 - 150)));

    KySignData *free = firstOfType(items, KySignType::AnnotFreeTextData);
    QVERIFY(free);
    // The rich text asks for red and the default appearance for black; the rich text wins for the
    // text colour.
    QCOMPARE(free->textColor(), QStringLiteral("#FF0000"));
    QCOMPARE(free->borderColor(), QStringLiteral("#000000"));
    QCOMPARE(free->fontSizeInPDF(), 14.0f);
    QCOMPARE(free->align(), 1);
    // The font name can only come from the default appearance string, as the rich text names no
    // font.
    QCOMPARE(free->fontName(), QStringLiteral("Helv"));
    QVERIFY(free->isMultiline());

    KySignData *note = firstOfType(items, KySignType::AnnotData);
    QVERIFY(note);
    QCOMPARE(note->fillColor(), QStringLiteral("#FFFF00"));
    // A reply is not in the page's list; it is reached through the annotation number of the note
    // it answers.
    const QObjectList replies = doc.getRepliesSignDataWithAnnotNum(note->annotNum(), 0);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(qobject_cast<KySignData *>(replies.first())->content(), QStringLiteral("reply"));
    QCOMPARE(qobject_cast<KySignData *>(replies.first())->author(), QStringLiteral("Carol"));

    KySignData *highlight = firstOfType(items, KySignType::AnnotHighlightData);
    QVERIFY(highlight);
    const QVariantList rects = highlight->highlightRects();
    QCOMPARE(rects.size(), 2);
    // The first quad spans y 225 to 240, so its top is 842 - 240 = 602 and its height 15. The
    // second spans 205 to 220 and gives 622, with half the width.
    QCOMPARE(rects.at(0).toRectF(), QRectF(100, 602, 200, 15));
    QCOMPARE(rects.at(1).toRectF(), QRectF(100, 622, 100, 15));

    // Both lines have the subtype Line in the file; the open arrow at one end is what makes this
    // one an arrow item.
    KySignData *arrow = firstOfType(items, KySignType::AnnotArrowLineData);
    QVERIFY(arrow);
    const QRectF arrowBox = arrow->rectInPDF();
    // The end points are relative to the item's box, so its corner is added to get page
    // coordinates: 842 - 300 = 542.
    QCOMPARE(arrowBox.topLeft() + arrow->startP(), QPointF(100, 542));
    QCOMPARE(arrowBox.topLeft() + arrow->endP(), QPointF(300, 542));
    QCOMPARE(arrow->fillColor(), QStringLiteral("#00FF00"));
    KySignData *line = firstOfType(items, KySignType::AnnotLineData);
    QVERIFY(line);
    QCOMPARE(line->rectInPDF().topLeft() + line->endP(), QPointF(300, 342));
}

void TestAnnotLoad::unchangedFileIsSavedAsItWas()
{
    const QString path = m_dir.filePath(QStringLiteral("unchanged.pdf"));
    QVERIFY(QFile::copy(m_annotated, path));
    // Taken before the document is opened, so a change made by opening alone would show up too.
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // With nothing changed, saveDocument() returns -1 and leaves the bytes alone. Saving to
    // another place is still carried out and returns 0.
    QCOMPARE(doc.saveDocument(), -1);
    QCOMPARE(OutsideTools::fileHash(path), before);

    // Written elsewhere, every annotation is there as it was.
    const QString copy = m_dir.filePath(QStringLiteral("copy.pdf"));
    QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(copy).toString()), 0);
    QCOMPARE(subtypesAndRects(AnnotDump::annotations(copy)), subtypesAndRects(AnnotDump::annotations(path)));
}

void TestAnnotLoad::colours_data()
{
    QTest::addColumn<QList<float>>("components");
    QTest::addColumn<QString>("hex");
    // The number of components picks the colour space: one is gray, three RGB and four CMYK; two
    // match none and give no colour. Halves are cut down and not rounded up, so 0.5 gives 7F and
    // not 80.
    QTest::newRow("rgb") << QList<float>{1, 0.5f, 0} << "#FF7F00";
    QTest::newRow("cmyk black") << QList<float>{0, 0, 0, 1} << "#000000";
    // Full cyan takes away all the red and leaves green and blue at 255.
    QTest::newRow("cmyk cyan") << QList<float>{1, 0, 0, 0} << "#00FFFF";
    QTest::newRow("gray half") << QList<float>{0.5f} << "#7F7F7F";
    QTest::newRow("none") << QList<float>{} << "";
    QTest::newRow("two") << QList<float>{0.1f, 0.2f} << "";
}

void TestAnnotLoad::colours()
{
    QFETCH(QList<float>, components);
    QFETCH(QString, hex);
    QCOMPARE(KyDocument::annotColorToHex(components.constData(), int(components.size())), hex);
}

void TestAnnotLoad::richTextColour_data()
{
    QTest::addColumn<QString>("rc");
    QTest::addColumn<QString>("colour");
    // Digits may be in lower case in the text, but the result is in upper case.
    QTest::newRow("style") << "<p style=\"color:#ff0000\">x</p>" << "#FF0000";
    // No colour code follows "color:" directly, so the search goes on to the next hash sign.
    QTest::newRow("later hash") << "color: rgb; font #00Aa11 x" << "#00AA11";
    // "#12" is followed by a space before six hex digits are reached, so it is passed over and the
    // second code is taken.
    QTest::newRow("second try") << "color:#12 color:#345678" << "#345678";
    QTest::newRow("none") << "<p>plain</p>" << "";
    // Five digits at the end of the text are not a colour, and the parser must not read past the
    // end to look for a sixth.
    QTest::newRow("cut short") << "color:#12345" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAnnotLoad::richTextColour()
{
    QFETCH(QString, rc);
    QFETCH(QString, colour);
    const KyRichTextColor parsed = KyRichTextColor::parse(rc);
    // An empty expected colour stands for "not found"; text() is compared only when a colour was
    // found.
    QCOMPARE(parsed.found, !colour.isEmpty());
    if (parsed.found)
        QCOMPARE(parsed.text(), colour);
}

QUILLO_TEST_MAIN(TestAnnotLoad)
#include "tst_annotload.moc"
