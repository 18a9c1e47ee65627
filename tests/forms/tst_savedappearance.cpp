/*
 * Saves form fields and free texts through KyDocument and then looks at the file with independent
 * readers, comparing the text, its place and the pixels with what was set. Each test copies a
 * blank page, edits and saves it in a scope of its own, and checks the file once that document is
 * gone. Text is read with both poppler and mutool, the annotation's own entries with pikepdf.
 * Positions are compared in PDF points with the origin at the bottom left, so values measured from
 * the top are flipped with the page height first.
 */
#include "quillotest.h"

#include "formplacing.h"
#include "formdrawings.h"
#include "ky_context.h"
#include "kydatehelper.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using FormPlacing::formsOn;
using FormPlacing::place;

namespace {

// Has to match the MediaBox height written in initTestCase, as each flip between top and bottom
// origin uses it.
const qreal kPageHeight = 842;

// A word pdftotext finds, in PDF points with the origin at the bottom left.
struct Word
{
    QString text;
    // As y grows upwards here, QRectF's top() is the lower edge on the page and bottom() the upper
    // one.
    QRectF box;
};

QList<Word> popplerWords(const QString &path)
{
    // An empty list stands for a failed run as well as for a page without words.
    QByteArray html;
    if (QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") }, &html) != 0)
        return {};
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (auto match = word.globalMatch(QString::fromUtf8(html)); match.hasNext();) {
        const auto m = match.next();
        // pdftotext measures y from the top of the page. A word with yMin 100 and yMax 112 gets an
        // upper edge of 742 and a lower one of 730, stored as a box from 730 to 742 with a
        // positive height.
        const qreal top = kPageHeight - m.captured(2).toDouble();
        const qreal bottom = kPageHeight - m.captured(4).toDouble();
        words.append({ m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), bottom),
                                             QPointF(m.captured(3).toDouble(), top)) });
    }
    return words;
}

// The lines a text tool prints of the file, trimmed, blank ones left out;
// none when the tool fails.
QStringList printedLines(const QString &tool, const QStringList &arguments)
{
    // A failed tool gives an empty list, which then differs from the non-empty text the tests
    // expect.
    QByteArray out;
    if (QuilloTest::run(tool, arguments, &out) != 0)
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

// The lines of the page's text as the engine's own tool reads them.
QStringList mupdfLines(const QString &path)
{
    // The last argument picks page 1, and "-o -" sends the text to standard output, where
    // printedLines collects it.
    return printedLines(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                    QStringLiteral("-o"), QStringLiteral("-"), path, QStringLiteral("1") });
}

// The lines of the page's text as poppler reads them.
QStringList popplerLines(const QString &path)
{
    return printedLines(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
}

QString withoutSpaces(QString text)
{
    // Wrapping turns spaces into line breaks and the readers may space mixed scripts differently,
    // so both sides of a comparison go through here: "keep the" and "keep", "the" on two lines
    // both become "keepthe".
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The /Rect of the first annotation of the given subtype on the first page,
// and what /V or /Contents it holds.
QJsonObject firstAnnot(const QString &path, const QString &subtype)
{
    // A widget may inherit its value, so the script climbs the /Parent links until a node holds /V
    // and reports an empty string when none does. The [0] makes the script fail if the page has no
    // annotation of that subtype.
    return PdfCheck::pikepdf(QStringLiteral(
        "import pikepdf,sys,json\npdf=pikepdf.open(sys.argv[1])\n"
        "a=[a for a in pdf.pages[0].obj.get('/Annots',[]) if str(a.get('/Subtype'))=='/%1'][0]\n"
        "node=a\nwhile node is not None and '/V' not in node: node=node.get('/Parent')\n"
        "print(json.dumps({'rect':[float(x) for x in a.Rect],'V':str(node.V) if node is not None else '',"
        "'contents':str(a.get('/Contents','')),'ap':'/AP' in a}))").arg(subtype), path).toObject();
}

QRectF rectOf(const QJsonObject &annot)
{
    // A PDF rectangle may name any two opposite corners, so it is normalized before left and right
    // are compared. Without four numbers the result is an empty rectangle, which
    // checkFreeTextLines turns down.
    const QJsonArray r = annot.value(QStringLiteral("rect")).toArray();
    return r.size() == 4 ? QRectF(QPointF(r[0].toDouble(), r[1].toDouble()), QPointF(r[2].toDouble(), r[3].toDouble()))
                               .normalized()
                         : QRectF();
}

// A field's rectangle in PDF points with the origin at the bottom left.
QRectF pdfRect(const KyFormModel &form)
{
    // rectInPDF measures from the top, so the lower edge on the page is the page height less
    // bottom(). A field at (100, 100) of 160 x 90 ends at 190, which gives y = 842 - 190 = 652 and
    // a box from 652 to 742.
    const QRectF r = form.rectInPDF();
    return QRectF(r.x(), kPageHeight - r.bottom(), r.width(), r.height());
}

// The box the window makes round a free text at (60, 100): the widest line in
// its font, its padding and a quarter of the size to spare.
QRectF windowBox(const QString &text, qreal size)
{
    QFont font(QStringLiteral("Helvetica"));
    // Pixel sizes are whole numbers, so a fractional size is cut down, while the spare width below
    // still uses the full value.
    font.setPixelSize(int(size));
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &line : text.split('\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const int lines = int(text.count('\n')) + 1;
    // At size 14 the width is the widest line plus 4 + 2 + 3.5 = 9.5, and two lines are twice the
    // font height plus 10 high. The corner is measured from the top of the page, as setRectInPDF
    // gets it.
    return QRectF(60, 100, widest + 4 + 2 + 0.25 * size, lines * metrics.height() + 10);
}

// Each line of the text is one line for poppler and for the engine's tool,
// and whole: it ends inside the free text's box.
void checkFreeTextLines(const QString &path, const QString &text)
{
    QVERIFY(PdfCheck::qpdfClean(path));
    const QJsonObject annot = firstAnnot(path, QStringLiteral("FreeText"));
    QCOMPARE(annot.value(QStringLiteral("contents")).toString(), text);
    const QRectF rect = rectOf(annot);
    QVERIFY(!rect.isEmpty());
    // The line breaks in the text are the only ones expected: a line the saved drawing wraps by
    // itself would add an entry and fail both comparisons.
    const QStringList expected = text.split('\n');
    QCOMPARE(popplerLines(path), expected);
    QCOMPARE(mupdfLines(path), expected);
    // Half a point of tolerance on either side allows for rounding in the readers' numbers.
    for (const Word &word : popplerWords(path)) {
        QVERIFY2(word.box.right() <= rect.right() + 0.5 && word.box.left() >= rect.left() - 0.5,
                 qPrintable(QStringLiteral("%1 ends at %2, box %3..%4")
                                .arg(word.text).arg(word.box.right()).arg(rect.left()).arg(rect.right())));
    }
}

// Puts a free text of the size on the file's first page in the box the
// window makes round it at (60, 100), and saves the file.
void addFreeText(const QString &path, const QString &text, qreal size)
{
    // The document is local, so it is closed when the helper returns and before the caller hands
    // the file to the readers. A failed check in here leaves just this helper, so callers ask
    // QTest::currentTestFailed() before going on.
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KySignData *note = doc.createSignData();
    note->setSignType(KySignType::AnnotFreeTextData);
    note->setPageNumber(0);
    note->setPageSize(doc.getPageSize(0));
    note->setRectInPDF(windowBox(text, size));
    note->setFontSizeInPDF(size);
    note->setTextColor(QStringLiteral("#000000"));
    note->setContent(text);
    // The note gets its type, page, box and text before it is handed to the document.
    doc.insertSignData(0, note);
    QCOMPARE(doc.saveDocument(), 0);
}

} // namespace

// What readers show of the saved drawings of fields and free texts: the same
// as the window showed before the save.
class TestSavedAppearance : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before the tests and cleanup after each test function and data
    // row.
    void initTestCase();
    void cleanup();
    void aDateFieldKeepsTheDateAsShown();
    void aMultiLineFieldWrapsInsideItsBox_data();
    void aMultiLineFieldWrapsInsideItsBox();
    void anImageButtonKeepsItsFrame();
    void aFreeTextStaysOnOneLine_data();
    void aFreeTextStaysOnOneLine();
    void aChangedFreeTextStaysOnOneLine();

private:
    QString blank(const QString &name);

    QTemporaryDir m_dir;
    // The page that blank() copies; the tests work on copies and leave this one as it is.
    QString m_blank;
};

void TestSavedAppearance::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The documents in the tests are built on baseContext(), so it is set up before the first of
    // them.
    initBaseContext();
    m_blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    // A page with no text of its own: what the readers find is the fields'.
    QVERIFY(OutsideTools::writeRawPdf(m_blank, { "<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>" }));
}

void TestSavedAppearance::cleanup()
{
    // The image button test installs a responder that captures its local variables by reference.
    // They are gone once the test returns, even when it stops early at a failed check, so the
    // responder is dropped here and not at the end of that test.
    KyModal::setResponder({});
}

QString TestSavedAppearance::blank(const QString &name)
{
    const QString path = m_dir.filePath(name);
    // QFile::copy refuses to overwrite, so a file left under the same name is removed first. The
    // result is an empty string if the copy fails.
    QFile::remove(path);
    return QFile::copy(m_blank, path) ? path : QString();
}

void TestSavedAppearance::aDateFieldKeepsTheDateAsShown()
{
    const QString path = blank(QStringLiteral("date.pdf"));
    // The format yyyy年M月dd日 writes the month without a leading zero and the day with one, so
    // 2025-03-04 becomes 2025年3月04日. A reader showing the typed form or another padding fails the
    // comparison.
    const QString shown = QStringLiteral("2025年3月04日");
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        KyFormModel *date = place(doc, KySignType::FormAddDate, QPointF(100, 100));
        QVERIFY(date);
        date->setTxFormat(QStringLiteral("yyyy年M月dd日"));
        doc.updateEditFormData(date);
        QCOMPARE(doc.saveDocument(), 0);
        // After the save the field is looked up again among the document's forms instead of using
        // the earlier pointer. The loop keeps the last form of subType 3, and date stays null if
        // there is none.
        date = nullptr;
        for (KyFormModel *form : formsOn(doc, 0))
            date = form->subType() == 3 ? form : date;
        QVERIFY(date);
        // What the date field's view stores when it loses the focus after
        // "2025-03-04" was typed.
        date->setValue(QStringLiteral("2025-03-04"));
        // value keeps the date as typed and formatValue the text shown; the checks below expect
        // the latter in the file's /V as well as in its drawing.
        date->setFormatValue(KyDateHelper::instance()->parseAndFormatDate(date->value(), date->txFormat(), date->value()));
        QCOMPARE(date->formatValue(), shown);
        doc.updateEditFormData(date);
        QCOMPARE(doc.saveDocument(), 0);
    }
    QVERIFY(PdfCheck::qpdfClean(path));
    QCOMPARE(firstAnnot(path, QStringLiteral("Widget")).value(QStringLiteral("V")).toString(), shown);
    QVERIFY2(popplerLines(path).contains(shown), qPrintable(popplerLines(path).join('|')));
    QVERIFY2(mupdfLines(path).contains(shown), qPrintable(mupdfLines(path).join('|')));

    // Read back, the window shows the same text again.
    KyDocument reopened(baseContext(), nullptr);
    // A second document on the same file shows that both the text and its format come from the
    // file and not from the state of the first one.
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *date = nullptr;
    for (KyFormModel *form : formsOn(reopened, 0))
        date = form->subType() == 3 ? form : date;
    QVERIFY(date);
    QCOMPARE(date->formatValue(), shown);
    QCOMPARE(date->txFormat(), QStringLiteral("yyyy年M月dd日"));
}

void TestSavedAppearance::aMultiLineFieldWrapsInsideItsBox_data()
{
    // The row names give the meaning of the numbers: 0 is left, 1 centred, 2 right.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("text");
    const QString mixed = QStringLiteral("本合同自双方签字盖章之日起生效，Party A and Party B shall keep "
                                         "the terms confidential 双方应对本合同内容保密并承担相应责任");
    QTest::newRow("centred mixed") << 1 << mixed;
    QTest::newRow("left mixed") << 0 << mixed;
    QTest::newRow("right chinese") << 2 << QStringLiteral("甲方应当在收到乙方书面通知后十五个工作日内完成付款，逾期付款的按日支付违约金。");
    // There is no space to wrap at, so the break has to fall inside the word.
    QTest::newRow("long latin word") << 1 << QStringLiteral("Supercalifragilisticexpialidocious_and_then_some_more_text");
}

void TestSavedAppearance::aMultiLineFieldWrapsInsideItsBox()
{
    QFETCH(int, alignment);
    QFETCH(QString, text);
    // Spaces in the row name become hyphens: "centred mixed" is saved as
    // multiline-centred-mixed.pdf, so each row has its own file.
    const QString path = blank(QStringLiteral("multiline-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
    QRectF box;
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        KyFormModel *field = place(doc, KySignType::FormAddText, QPointF(100, 100));
        QVERIFY(field);
        // Narrow enough that the texts need several lines, which the line count at the end of the
        // test relies on.
        field->setRectInPDF(QRectF(100, 100, 160, 90));
        field->setMultiLine(true);
        field->setAligment(alignment);
        field->setValue(text);
        doc.updateEditFormData(field);
        QCOMPARE(doc.saveDocument(), 0);
        // Read while the document still exists, as the field is not used after this scope; the box
        // itself is a plain copy.
        box = pdfRect(*field);
    }
    QVERIFY(PdfCheck::qpdfClean(path));
    QCOMPARE(firstAnnot(path, QStringLiteral("Widget")).value(QStringLiteral("V")).toString(), text);

    // Every word lies inside the box, and together they are the whole value.
    const QList<Word> words = popplerWords(path);
    QVERIFY(!words.isEmpty());
    QString found;
    for (const Word &word : words) {
        found += word.text;
        // Sideways the whole word has to lie in the box, give or take half a point. In height it
        // is enough that the word and the box overlap.
        QVERIFY2(word.box.left() >= box.left() - 0.5 && word.box.right() <= box.right() + 0.5,
                 qPrintable(QStringLiteral("%1 at %2..%3 outside %4..%5")
                                .arg(word.text).arg(word.box.left()).arg(word.box.right())
                                .arg(box.left()).arg(box.right())));
        QVERIFY2(word.box.bottom() >= box.top() - 0.5 && word.box.top() <= box.bottom() + 0.5, qPrintable(word.text));
    }
    // The words are joined in the order poppler reports them, so lost, repeated or reordered text
    // shows up here even where each word lies in the box.
    QCOMPARE(withoutSpaces(found), withoutSpaces(text));
    // At least two lines show that the text was wrapped and not squeezed into a single line.
    QVERIFY(popplerLines(path).size() >= 2);
    QCOMPARE(withoutSpaces(mupdfLines(path).join(QString())), withoutSpaces(text));
}

void TestSavedAppearance::anImageButtonKeepsItsFrame()
{
    const QString path = blank(QStringLiteral("button.pdf"));
    const QString picture = m_dir.filePath(QStringLiteral("light.png"));
    // A light colour with a blue part of 160, which the pixel check at the end tells from white
    // paper, where blue is 255.
    QImage light(40, 20, QImage::Format_RGB32);
    light.fill(QColor(250, 235, 160));
    QVERIFY(light.save(picture, "PNG"));
    QRectF box;
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        KyFormModel *button = place(doc, KySignType::FormAddImage, QPointF(100, 100));
        QVERIFY(button);
        button->setBorderWidth(2);
        button->setBorderColor(QColor(Qt::black));
        doc.updateEditFormData(button);
        QCOMPARE(doc.saveDocument(), 0);
        // As with the date field, the button is looked up again after the save; the last push
        // button on the page is kept.
        button = nullptr;
        for (KyFormModel *form : formsOn(doc, 0))
            button = form->type() == KyFormModel::PushButton ? form : button;
        QVERIFY(button);
        box = pdfRect(*button);
        // Clicking the button asks for a picture through a file dialog. The responder answers it
        // with the test picture and rejects any other kind of dialog, so it has to be installed
        // before the click.
        KyModal::setResponder([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(picture);
            return int(QDialog::Accepted);
        });
        doc.clickFormData(button);
        // Confirms that the picture reached the button before the file is saved, so a failure here
        // points to the dialog and not to the saving.
        QCOMPARE(button->haveImg(), 1);
        QCOMPARE(doc.saveDocument(), 0);
    }
    QVERIFY(PdfCheck::qpdfClean(path));
    QVERIFY2(PdfCheck::pdfImages(path).contains(QLatin1String("image")), qPrintable(PdfCheck::pdfImages(path)));
    const double frame = FormDrawings::frameAround(path, box, 2);
    QVERIFY2(frame > 0.95, qPrintable(QString::number(frame)));
    // The picture is drawn inside the frame.
    const QImage page = OutsideTools::renderPage(path, 1, 72);
    // The image has its origin at the top, so y is flipped back. At 72 dots per inch one point is
    // one pixel, and no scaling is needed.
    const QPoint centre(qRound(box.center().x()), qRound(kPageHeight - box.center().y()));
    QCOMPARE(page.pixelColor(centre).blue() < 200, true);
}

void TestSavedAppearance::aFreeTextStaysOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    // The texts mix Chinese, Latin and digits, so a line is measured across scripts and not in a
    // single one.
    QTest::newRow("short") << QStringLiteral("同意 OK 张");
    QTest::newRow("longer") << QStringLiteral("同意 OK 张三 2025 第1页 共1");
    // Here the break belongs to the text: checkFreeTextLines splits at it and expects exactly two
    // lines.
    QTest::newRow("two lines") << QStringLiteral("同意 OK\n张三 签字 1");
}

void TestSavedAppearance::aFreeTextStaysOnOneLine()
{
    QFETCH(QString, text);
    const QString path = blank(QStringLiteral("freetext-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
    const qreal size = 14;
    addFreeText(path, text, size);
    // A failed check in addFreeText ends just that helper; without this the test would go on to
    // inspect a file that was not saved as intended.
    if (QTest::currentTestFailed())
        return;
    checkFreeTextLines(path, text);
}

void TestSavedAppearance::aChangedFreeTextStaysOnOneLine()
{
    const QString path = blank(QStringLiteral("freetext-changed.pdf"));
    const qreal size = 14;
    // Starts with two characters, so that the longer text set below needs a wider box than the one
    // in the file.
    addFreeText(path, QStringLiteral("同意"), size);
    if (QTest::currentTestFailed())
        return;
    // Read again, its text changed and its box grown round it as the window does.
    const QString text = QStringLiteral("同意 OK 张三 1");
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        // Keeps the last free text on the page and stays null when there is none, which the next
        // check catches.
        KySignData *note = nullptr;
        for (QObject *object : doc.getSignDataWithPage(0)) {
            auto *item = qobject_cast<KySignData *>(object);
            note = item && item->signType() == KySignType::AnnotFreeTextData ? item : note;
        }
        QVERIFY(note);
        // A positive annotNum is asked for before the edit, so the test changes the note read from
        // the file.
        QVERIFY(note->annotNum() > 0);
        note->setContent(text);
        note->setRectInPDF(windowBox(text, size));
        // The note already belongs to the document, so it is changed in place and marked as
        // edited, without another insertSignData. Text and box change together, since the box is
        // measured from the text.
        note->setHasEdit(true);
        QCOMPARE(doc.saveDocument(), 0);
    }
    // The contents, the lines and the box must all match the new text, so a drawing left over from
    // the old one fails.
    checkFreeTextLines(path, text);
}

// The Q_OBJECT class is declared in this source file, so the moc output is included at the end,
// after the class it refers to.
QUILLO_TEST_MAIN(TestSavedAppearance)
#include "tst_savedappearance.moc"
