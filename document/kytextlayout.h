#ifndef KYTEXTLAYOUT_H
#define KYTEXTLAYOUT_H

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

// One line of a text document: the page it is on (0-based), its baseline
// origin in points from the page's top left, and its text.
struct text_layout_line {
    int page = 0;
    QPointF origin;
    QString text;
};

// How plain text is laid out on A4 pages for a new document: every line starts
// 40 points from the left and is at most 515 points wide, lines are 22.5 points
// apart from y 55 down to 802, and a paragraph (a line of the input) is followed
// by 7.5 points. Lines break between any two characters (code points, so a
// character outside the BMP is never cut in two), always taking at least one
// character; the break is found by binary search on the prefix widths.
class KyTextLayout
{
public:
    // Width in points of one character (a code point) at the layout's font size.
    using Advance = std::function<double(char32_t)>;

    struct Result {
        int pageCount = 0;
        QList<text_layout_line> lines; // in reading order
    };

    static constexpr double kPageWidth = 595.0;
    static constexpr double kPageHeight = 842.0;
    static constexpr double kLeft = 40.0;
    static constexpr double kTop = 55.0;
    static constexpr double kBottom = 802.0;
    static constexpr double kLineStep = 22.5;
    static constexpr double kParagraphGap = 7.5;
    static constexpr double kMaxWidth = 515.0;
    static constexpr double kFontSize = 15.0;

    // Lays out the text, split into paragraphs at line feeds (CR LF counts as
    // one); empty paragraphs add only the paragraph gap.
    static Result layout(const QString &content, const Advance &advance);

    // The paragraph as it is drawn: tabs become four spaces, other control
    // characters (a carriage return among them) are dropped, as no font draws them.
    static std::u32string drawnCharacters(const QString &paragraph);
};

#endif
