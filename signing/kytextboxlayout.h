#ifndef KYTEXTBOXLAYOUT_H
#define KYTEXTBOXLAYOUT_H

#include <QFont>
#include <QRectF>
#include <QString>
#include <QVariantList>

class KySignData;

// Lays a text box out at save when no view reported its lines (a box made by
// a script, or never shown): the text broken into lines within the box's width
// in the box's font, size, weight, slant and alignment, one map per line with
// the values the text view reports ("text", "x", "y", "width", "height",
// "descent"), in page points relative to the box's top-left corner.
// GUI thread only.
class KyTextBoxLayout
{
public:
    explicit KyTextBoxLayout(const KySignData &box);

    QVariantList lines() const;

    // The font the box is laid out in, sized in points.
    QFont font() const { return m_font; }

private:
    QString m_text;
    QFont m_font;
    double m_width = 0;
    int m_align = 0;
};

#endif
