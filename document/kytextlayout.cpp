/*
 * Breaks plain text into positioned lines on A4 pages in one pass. Each paragraph is reduced to
 * its drawable characters, their widths are summed into prefix, and lines are cut from it until
 * the paragraph is used up. The page and y carry on from one paragraph to the next.
 */
#include "kytextlayout.h"

#include <algorithm>
#include <vector>

std::u32string KyTextLayout::drawnCharacters(const QString &paragraph)
{
    std::u32string result;
    result.reserve(paragraph.size());
    const QList<uint> codePoints = paragraph.toUcs4();
    for (uint c : codePoints) {
        if (c == '\t')
            result.append(4, U' ');
        else if (c >= 0x20 && !(c >= 0x7f && c < 0xa0))
            result.push_back(char32_t(c));
    }
    return result;
}

KyTextLayout::Result KyTextLayout::layout(const QString &content, const Advance &advance)
{
    Result result;
    int page = -1;
    double y = kTop;
    std::vector<double> prefix;

    const QStringList paragraphs = content.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        const std::u32string text = drawnCharacters(paragraph);
        const size_t n = text.size();
        // prefix[i] is the width of the first i characters.
        prefix.assign(n + 1, 0.0);
        for (size_t i = 0; i < n; ++i)
            prefix[i + 1] = prefix[i] + advance(text[i]);

        size_t start = 0;
        while (start < n) {
            // The longest run from start that fits, and never an empty one.
            const auto last = std::upper_bound(prefix.begin() + start + 1, prefix.end(),
                                               prefix[start] + kMaxWidth + 1e-6);
            // With prefix 0, 200, 400, 600 and start 0, the limit is 515, so upper_bound stops at
            // index 3 and end is 2.
            size_t end = size_t(last - prefix.begin()) - 1;
            end = std::max(end, start + 1);

            // page is -1 until the first line, so text with nothing to draw gives no pages and
            // leading gaps are lost. One long paragraph puts 33 lines on a page, the last at y
            // 775.
            if (page < 0 || y + kLineStep > kBottom) {
                ++page;
                y = kTop;
            }
            text_layout_line line;
            line.page = page;
            line.origin = QPointF(kLeft, y);
            line.text = QString::fromStdU32String(text.substr(start, end - start));
            result.lines.append(line);
            y += kLineStep;
            start = end;
        }
        y += kParagraphGap;
    }
    result.pageCount = page + 1;
    return result;
}
