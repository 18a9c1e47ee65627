#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"
#include "spacedchinese.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

// The text a drag over the page copies is the page's text as other readers
// give it: every letter of a ligature glyph, a line break between lines, a
// hyphen at a line's end as the file has it, Chinese as the file writes it.
// What poppler's pdftotext reads in the same region of the page is the
// measure.
namespace {

// A page's characters in the page's order with their boxes, in points.
struct PageChars
{
    QString text;
    QList<QRectF> boxes; // one for each UTF-16 unit of text
};

PageChars pageChars(KyDocument &doc)
{
    PageChars chars;
    for (const text_line_record &block : doc.pageText(0)) {
        for (const text_char_record &record : block.chars) {
            const QString unit = QString::fromUcs4(&record.codePoint, 1);
            chars.text += unit;
            for (qsizetype i = 0; i < unit.size(); ++i)
                chars.boxes.append(record.box());
        }
    }
    return chars;
}

// The box around the characters of the first occurrence of word; empty when
// the page's text does not hold it.
QRectF wordBox(const PageChars &chars, const QString &word)
{
    const qsizetype at = chars.text.indexOf(word);
    if (at < 0)
        return {};
    QRectF box = chars.boxes.at(at);
    for (qsizetype i = at; i < at + word.size(); ++i)
        box = box.united(chars.boxes.at(i));
    return box;
}

// The boxes of the first occurrence of from and of the first occurrence of
// to after it; false when the page's text does not hold them so.
bool wordSpan(const PageChars &chars, const QString &from, const QString &to, QRectF *start, QRectF *end)
{
    const qsizetype fromAt = chars.text.indexOf(from);
    const qsizetype toAt = fromAt < 0 ? -1 : chars.text.indexOf(to, fromAt + from.size());
    if (toAt < 0)
        return false;
    *start = wordBox(chars, from);
    *end = wordBox(PageChars {chars.text.mid(toAt), chars.boxes.mid(toAt)}, to);
    return true;
}

// What pdftotext reads, in content order, inside a rectangle (in points) of
// the first page.
QString popplerRegion(const QString &path, const QRectF &region)
{
    // At 720 dpi a pixel is a tenth of a point.
    const auto tenths = [](qreal points) { return QString::number(qRound(points * 10)); };
    QByteArray out;
    const int rc = QuilloTest::run(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-raw"), QStringLiteral("-f"), QStringLiteral("1"),
                                    QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-r"),
                                    QStringLiteral("720"), QStringLiteral("-x"), tenths(region.left()),
                                    QStringLiteral("-y"), tenths(region.top()), QStringLiteral("-W"),
                                    tenths(region.width()), QStringLiteral("-H"), tenths(region.height()), path,
                                    QStringLiteral("-")},
                                   &out);
    return rc == 0 ? QString::fromUtf8(out) : QString();
}

// The text with each run of white space as one space, and none between a
// Chinese or Japanese character and a digit or Latin letter, where readers
// differ: poppler spaces "1990 年" on one side only.
QString comparable(QString text)
{
    static const QRegularExpression white(QStringLiteral("\\s+"));
    return SpacedChinese::unspacedBesideLatin(text.replace(white, QStringLiteral(" ")).trimmed());
}

bool writeFixture(const QString &script, const QString &path)
{
    QFile::remove(path);
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLO_TEST_DIR "/common/") + script, path})
        == 0
        && QFile::exists(path);
}

} // namespace

class TestSelectionCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void ligatureGlyphsGiveTheirLetters();
    void copiesWhatPopplerReads_data();
    void copiesWhatPopplerReads();
    void linesBreakAndHyphensStay_data();
    void linesBreakAndHyphensStay();
    void doubleClickStopsAtTheLineEnd();

private:
    KyDocument *open(const QString &name);
    // The file's document opened, and the boxes of the first occurrence of
    // `from` on its page and of the first occurrence of `to` after it.
    struct Span
    {
        KyDocument *doc = nullptr;
        QRectF start;
        QRectF end;
        QString failure; // what went wrong, or empty
    };
    Span openSpan(const QString &file, const QString &from, const QString &to);
    // Drags over the page from just left of the first box to just right of
    // the other (in points) as the page item is told of it; returns what the
    // document would copy.
    QString drag(KyDocument &doc, const QRectF &start, const QRectF &end);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_files;
    std::unique_ptr<QObject> m_owner;
};

void TestSelectionCopy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_files.insert(QStringLiteral("ligatures"), m_dir.filePath(QStringLiteral("ligatures.pdf")));
    m_files.insert(QStringLiteral("spaced chinese"), m_dir.filePath(QStringLiteral("spaced chinese.pdf")));
    m_files.insert(QStringLiteral("gapped chinese"), m_dir.filePath(QStringLiteral("gapped chinese.pdf")));
    QVERIFY(writeFixture(QStringLiteral("make_ligatures.py"), m_files.value(QStringLiteral("ligatures"))));
    QVERIFY(SpacedChinese::write(m_files.value(QStringLiteral("spaced chinese"))));
    QVERIFY(writeFixture(QStringLiteral("make_gapped_chinese.py"), m_files.value(QStringLiteral("gapped chinese"))));
    KyModal::setResponder([](QDialog &) { return int(QMessageBox::Ok); });
}

void TestSelectionCopy::cleanup()
{
    m_owner.reset();
}

KyDocument *TestSelectionCopy::open(const QString &name)
{
    m_owner = std::make_unique<QObject>();
    KyDocument *doc = RenderFixtures::open(m_files.value(name), m_owner.get());
    if (!doc)
        return nullptr;
    doc->setRenderScale(1.0f);
    doc->ensurePageText(0);
    return doc;
}

TestSelectionCopy::Span TestSelectionCopy::openSpan(const QString &file, const QString &from, const QString &to)
{
    Span span;
    span.doc = open(file);
    if (!span.doc) {
        span.failure = QStringLiteral("the file did not open: ") + file;
        return span;
    }
    const PageChars chars = pageChars(*span.doc);
    if (!wordSpan(chars, from, to, &span.start, &span.end))
        span.failure = chars.text;
    return span;
}

QString TestSelectionCopy::drag(KyDocument &doc, const QRectF &start, const QRectF &end)
{
    const QPointF from(start.left() - 0.5, start.center().y());
    const QPointF to(end.right() + 0.5, end.center().y());
    PdfImageItem item;
    item.setDocument(&doc);
    item.setPageNumber(0);
    doc.setSelectedText(QString());
    // The pointer passes over the text between, as a hand's does.
    constexpr int kSteps = 40;
    for (int i = 0; i <= kSteps; ++i) {
        const QPointF p = from + (to - from) * (qreal(i) / kSteps);
        item.isMouseOverSelectableText(float(p.x()), float(p.y()), true);
    }
    item.isMouseOverSelectableText(float(to.x()), float(to.y()), false);
    return doc.selectedText();
}

// The page's own text holds each letter of a ligature once, in order, with
// a share of the glyph's box: the two "f" of "differential" side by side.
void TestSelectionCopy::ligatureGlyphsGiveTheirLetters()
{
    KyDocument *doc = open(QStringLiteral("ligatures"));
    QVERIFY(doc);
    const PageChars chars = pageChars(*doc);
    for (const QString &word : {QStringLiteral("differential"), QStringLiteral("first"),
                                QStringLiteral("reflective"), QStringLiteral("effect")})
        QVERIFY2(chars.text.contains(word), qPrintable(chars.text));
    const qsizetype ff = chars.text.indexOf(QStringLiteral("ff"));
    const QRectF first = chars.boxes.at(ff);
    const QRectF second = chars.boxes.at(ff + 1);
    QVERIFY(first.width() > 1 && second.width() > 1);
    QVERIFY(qAbs(first.right() - second.left()) < 0.01);
    QVERIFY(qAbs(first.width() - second.width()) < 0.01);
}

void TestSelectionCopy::copiesWhatPopplerReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Whether the drag covers whole lines, whose region is the page's width.
    QTest::addColumn<bool>("wholeLines");
    QTest::newRow("ligatures in a line") << "ligatures" << "differential" << "equations" << false;
    QTest::newRow("a ligature at a word's start") << "ligatures" << "first" << "reflective" << false;
    QTest::newRow("three lines, ligatures and a hyphen") << "ligatures" << "teaching" << "then." << true;
    QTest::newRow("Chinese lines") << "spaced chinese" << SpacedChinese::kSentence.left(3) << "合同。" << true;
    QTest::newRow("Chinese beside digits and Latin")
        << "spaced chinese" << QStringLiteral("条款29") << QStringLiteral("29。") << true;
    QTest::newRow("Chinese set apart from digits") << "gapped chinese" << "这本书" << "节。" << true;
}

void TestSelectionCopy::copiesWhatPopplerReads()
{
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, wholeLines);
    const Span span = openSpan(file, from, to);
    QVERIFY2(span.failure.isEmpty(), qPrintable(span.failure));
    KyDocument *doc = span.doc;
    const QString copied = drag(*doc, span.start, span.end);
    const QRectF region = wholeLines
        ? QRectF(QPointF(0, span.start.top()), QPointF(doc->getPageSize(0).width(), span.end.bottom()))
        : QRectF(QPointF(span.start.left() - 0.5, span.start.top()), QPointF(span.end.right() + 0.5, span.end.bottom()));
    const QString poppler = popplerRegion(m_files.value(file), region);
    QVERIFY2(!comparable(poppler).isEmpty(), qPrintable(poppler));
    QCOMPARE(comparable(copied), comparable(poppler));
    QGuiApplication::clipboard()->clear();
    doc->copyTextToClipboard(copied);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestSelectionCopy::linesBreakAndHyphensStay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("copied");
    QTest::newRow("into the next line")
        << "ligatures" << "teaching" << "Octave"
        << "teaching differential equations and linear algebra. More recently,\nOctave";
    QTest::newRow("over a hyphen at a line's end")
        << "ligatures" << "Octave" << "Learning,"
        << "Octave is used for the first time in a reflective class of Ma-\nchine Learning,";
    QTest::newRow("Chinese over a line's end")
        << "spaced chinese" << QStringLiteral("甲方") << QStringLiteral("名") << SpacedChinese::kSentence + QStringLiteral("\n姓 名");
}

void TestSelectionCopy::linesBreakAndHyphensStay()
{
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, copied);
    const Span span = openSpan(file, from, to);
    QVERIFY2(span.failure.isEmpty(), qPrintable(span.failure));
    QCOMPARE(drag(*span.doc, span.start, span.end), copied);
}

// A double click on a line's last word takes that word, not the first word
// of the next line, which neither a space nor a mark parts from it.
void TestSelectionCopy::doubleClickStopsAtTheLineEnd()
{
    KyDocument *doc = open(QStringLiteral("ligatures"));
    QVERIFY(doc);
    const QRectF word = wordBox(pageChars(*doc), QStringLiteral("known"));
    QVERIFY(!word.isEmpty());
    PdfImageItem item;
    item.setDocument(doc);
    item.setPageNumber(0);
    item.doubleClickText(float(word.center().x()), float(word.center().y()));
    QCOMPARE(doc->selectedText(), QStringLiteral("known"));
}

QUILLO_TEST_MAIN(TestSelectionCopy)
#include "tst_selectioncopy.moc"
