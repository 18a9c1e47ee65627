#ifndef KYTEXTRECORDS_H
#define KYTEXTRECORDS_H

#include <QChar>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// Page text and search hits, in points with the origin at the page's top left
// as the engine reports them for the displayed page.

// One character of a page. A dense page has thousands, and the pages read last
// keep theirs, so a character is 40 bytes: the engine's floats as they come,
// and its font as a number in its block's font table.
struct text_char_record
{
    char32_t codePoint = 0; // the full character
    float originX = 0, originY = 0; // on the baseline
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the character quad's upper-left and lower-right corners
    float size = 0;
    QRgb rgb = 0xFF000000u; // opaque
    qint16 fontIndex = -1; // in text_line_record::fonts, -1 without a font
    bool lineStart = false; // the first character of a line of its block

    // The character reduced to its low 16 bits.
    QChar ch() const { return QChar(char16_t(codePoint & 0xFFFFu)); }
    QPointF origin() const { return QPointF(originX, originY); }
    QRectF box() const { return QRectF(QPointF(x0, y0), QPointF(x1, y1)); }
    void setBox(const QRectF &box)
    {
        x0 = float(box.left());
        y0 = float(box.top());
        x1 = float(box.right());
        y1 = float(box.bottom());
    }
    QColor color() const { return QColor::fromRgba(rgb); }
    // Nothing of the PDF's font: the application's default.
    QFont font() const { return QFont(); }
};

// One text block of a page: its characters line after line, and its box.
struct text_line_record
{
    QList<text_char_record> chars;
    QRectF rect;
    // The font names of the page, shared by its blocks.
    QStringList fonts;

    // The engine's name of the character's font, "Unknown" without one.
    QString fontName(const text_char_record &record) const
    {
        return record.fontIndex >= 0 && record.fontIndex < fonts.size() ? fonts.at(record.fontIndex)
                                                                        : QStringLiteral("Unknown");
    }
};

// One search hit: its page, its number among the page's hits, its box.
struct search_hit_record
{
    int page = 0;
    int indexOnPage = 0;
    QRectF rect;
};

#endif
