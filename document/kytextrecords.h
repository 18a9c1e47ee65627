#ifndef KYTEXTRECORDS_H
#define KYTEXTRECORDS_H

#include <QChar>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// Page text and search hits, in points with the origin at the page's top left
// as the engine reports them for the displayed page.

// One character of a page.
struct text_char_record
{
    QChar ch;
    QPointF origin;  // on the baseline
    QRectF box;      // from the character quad's upper-left to its lower-right corner
    QString fontName;
    float size = 0;
    QColor color;
    QFont font;
    char32_t codePoint = 0; // the full character, which ch keeps only the low 16 bits of
};

// One text block of a page: its characters line after line, and its box.
struct text_line_record
{
    QList<text_char_record> chars;
    QRectF rect;
};

// One search hit: its page, its number among the page's hits, its box.
struct search_hit_record
{
    int page = 0;
    int indexOnPage = 0;
    QRectF rect;
};

#endif
