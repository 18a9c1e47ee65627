/*
 * Checks KyTextLayout::layout() by exact positions, line breaks and page counts. The tests pass in
 * the text together with a function that gives a character's width, so no font is involved and the
 * expected numbers can be worked out by hand. They share no state and can run in any order. The
 * geometry they pin down is a line width of 515, a first origin at (40, 55), an advance of 22.5
 * per line and 7.5 more after a paragraph.
 */
#include "quillotest.h"

#include "kytextlayout.h"

// Layout of plain text for new documents, with fixed character widths so the
// geometry is exact.
class TextLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyLineAddsOnlyTheParagraphGap();
    void shortLinesFillTwentyFivePerPage();
    void wrappedParagraphFillsThirtyThreePerPage();
    void longLineBreaksAtTheWidestPrefix();
    void onlyLineFeedsMakeNoPage();
    void characterWiderThanTheLineStillAdvances();
    void charactersOutsideTheBmpStayWhole();
    void controlCharactersAreNotDrawn();
    void largeTextIsLaidOutInOnePass();
};

namespace {
// The argument is ignored, so a line's width is ten times its character count.
double ten(char32_t)
{
    return 10.0;
}

// Keeps the order in which the layout returned the lines, so first() and last() in the tests are
// the top and bottom line of the page. Pages count from 0.
QList<double> ys(const KyTextLayout::Result &result, int page)
{
    QList<double> values;
    for (const text_layout_line &line : result.lines) {
        if (line.page == page)
            values << line.origin.y();
    }
    return values;
}
} // namespace

void TextLayoutTest::emptyLineAddsOnlyTheParagraphGap()
{
    const KyTextLayout::Result result = KyTextLayout::layout(QStringLiteral("one\n\ntwo"), ten);
    QCOMPARE(result.pageCount, 1);
    QCOMPARE(result.lines.size(), 2);
    QCOMPARE(result.lines.at(0).origin, QPointF(40, 55));
    // After "one" the next line would start at 55 + 22.5 + 7.5 = 85; the empty line adds another
    // 7.5 but gets no entry in lines.
    QCOMPARE(result.lines.at(1).origin, QPointF(40, 92.5));
    QCOMPARE(result.lines.at(1).text, QStringLiteral("two"));
}

void TextLayoutTest::shortLinesFillTwentyFivePerPage()
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const KyTextLayout::Result result = KyTextLayout::layout(lines.join(QLatin1Char('\n')), ten);
    QCOMPARE(result.pageCount, 2);
    const QList<double> first = ys(result, 0);
    QCOMPARE(first.size(), 25);
    QCOMPARE(first.first(), 55.0);
    QCOMPARE(first.at(1), 85.0);
    // 55 + 24 x 30 = 775; a 26th line would stand at 805 and goes to the next page instead.
    QCOMPARE(first.last(), 775.0);
    QCOMPARE(ys(result, 1).size(), 15);
    QCOMPARE(ys(result, 1).first(), 55.0);
    QCOMPARE(result.lines.at(25).text, QStringLiteral("line 25"));
}

void TextLayoutTest::wrappedParagraphFillsThirtyThreePerPage()
{
    // 51 characters of 10 points fit in 515; 40 lines of them make one paragraph.
    const KyTextLayout::Result result = KyTextLayout::layout(QString(51 * 40, QLatin1Char('x')), ten);
    QCOMPARE(result.lines.size(), 40);
    QCOMPARE(result.lines.first().text.size(), 51);
    const QList<double> first = ys(result, 0);
    QCOMPARE(first.size(), 33);
    QCOMPARE(first.at(1), 77.5);
    // 55 + 32 x 22.5 = 775, the same lowest position as with short paragraphs, as no gap falls
    // between wrapped pieces.
    QCOMPARE(first.last(), 775.0);
    QCOMPARE(ys(result, 1).size(), 7);
}

void TextLayoutTest::longLineBreaksAtTheWidestPrefix()
{
    // 500 + 3 x 5 = 515 fits exactly; the fourth "a" does not.
    const auto growing = [](char32_t c) { return c == U'w' ? 100.0 : 5.0; };
    const KyTextLayout::Result result = KyTextLayout::layout(QStringLiteral("wwwww") + QString(5, QLatin1Char('a'))
                                                                 + QStringLiteral("\nend"),
                                                             growing);
    QCOMPARE(result.lines.size(), 3);
    QCOMPARE(result.lines.at(0).text, QStringLiteral("wwwwwaaa"));
    QCOMPARE(result.lines.at(1).text, QStringLiteral("aa"));
    // The paragraph gap follows only the last piece of the paragraph.
    QCOMPARE(result.lines.at(1).origin.y(), 77.5);
    QCOMPARE(result.lines.at(2).origin.y(), 77.5 + 22.5 + 7.5);
}

void TextLayoutTest::onlyLineFeedsMakeNoPage()
{
    const KyTextLayout::Result result = KyTextLayout::layout(QStringLiteral("\n\n\n"), ten);
    // The gaps of empty lines do not open a page; only a drawn line does.
    QCOMPARE(result.pageCount, 0);
    QVERIFY(result.lines.isEmpty());
}

void TextLayoutTest::characterWiderThanTheLineStillAdvances()
{
    const auto wide = [](char32_t c) { return c == U'W' ? 900.0 : 10.0; };
    const KyTextLayout::Result result = KyTextLayout::layout(QStringLiteral("WWab"), wide);
    // A "W" does not fit even on an empty line, so it is placed there alone. A break that accepted
    // only fitting prefixes would find an empty one and never advance.
    QCOMPARE(result.lines.size(), 3);
    QCOMPARE(result.lines.at(0).text, QStringLiteral("W"));
    QCOMPARE(result.lines.at(1).text, QStringLiteral("W"));
    QCOMPARE(result.lines.at(2).text, QStringLiteral("ab"));
}

void TextLayoutTest::charactersOutsideTheBmpStayWhole()
{
    // Each emoji is two UTF-16 units; 52 of them at 10 points need two lines.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Counting UTF-16 units would break the line after 51 units, in the middle of a surrogate
    // pair.
    const KyTextLayout::Result result = KyTextLayout::layout(emoji.repeated(52), ten);
    QCOMPARE(result.lines.size(), 2);
    QCOMPARE(result.lines.at(0).text, emoji.repeated(51));
    QCOMPARE(result.lines.at(1).text, emoji);
}

void TextLayoutTest::controlCharactersAreNotDrawn()
{
    const KyTextLayout::Result result = KyTextLayout::layout(QStringLiteral("a\tb\r\nc\x01"), ten);
    QCOMPARE(result.lines.size(), 2);
    // The tab becomes four spaces, while the carriage return and the 0x01 leave nothing behind.
    QCOMPARE(result.lines.at(0).text, QStringLiteral("a    b"));
    QCOMPARE(result.lines.at(1).text, QStringLiteral("c"));
}

void TextLayoutTest::largeTextIsLaidOutInOnePass()
{
    // A megabyte in one paragraph: each character is measured once.
    int calls = 0;
    // 7.5 is exact in binary, so the sums do not drift: 68 x 7.5 = 510 fits and 69 x 7.5 = 517.5
    // does not.
    const auto counted = [&calls](char32_t) { ++calls; return 7.5; };
    const QString text(1 << 20, QChar(0x4E2D));
    const KyTextLayout::Result result = KyTextLayout::layout(text, counted);
    // Measuring a line again after its break would push the count above the text's length.
    QCOMPARE(calls, 1 << 20);
    QCOMPARE(result.lines.first().text.size(), 68);
    // Integer division rounded up, so the last, partly filled line counts too: 15421 lines.
    QCOMPARE(result.lines.size(), ((1 << 20) + 67) / 68);
}

QUILLO_TEST_MAIN(TextLayoutTest)
#include "tst_textlayout.moc"
