/*
 * Breaks a box's text into positioned lines with Qt's text layout. The constructor copies text,
 * width, alignment and font settings, so lines() no longer needs the box. lines() lays out each
 * newline-separated paragraph on its own from y = 0 and shifts the results by a running offset to
 * stack them.
 */
#include "kytextboxlayout.h"

#include "kysigndata.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <QVariantMap>

#include <cmath>

KyTextBoxLayout::KyTextBoxLayout(const KySignData &box)
    : m_text(box.text())
    , m_width(box.rectInPDF().width())
    , m_align(box.align())
{
    m_font.setFamily(box.fontName());
    // One layout pixel is one page point.
    m_font.setPixelSize(qMax(1, int(std::lround(box.fontSizeInPDF() > 0 ? box.fontSizeInPDF() : 12))));
    m_font.setBold(box.bold());
    m_font.setItalic(box.italic());
}

QVariantList KyTextBoxLayout::lines() const
{
    QVariantList lines;
    const double descent = QFontMetricsF(m_font).descent();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(m_align == 1 ? Qt::AlignHCenter : m_align == 2 ? Qt::AlignRight : Qt::AlignLeft);
    // A box without a width gets one so large that in practice nothing wraps.
    const double width = m_width > 0 ? m_width : 1e6;

    double offset = 0;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, m_font);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the height is read, as it decides how much text the
            // line takes.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        double bottom = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF rect = line.naturalTextRect();
            QVariantMap map;
            map.insert(QStringLiteral("x"), rect.x());
            map.insert(QStringLiteral("y"), rect.y() + offset);
            map.insert(QStringLiteral("width"), rect.width());
            map.insert(QStringLiteral("height"), rect.height());
            map.insert(QStringLiteral("text"), paragraph.mid(line.textStart(), line.textLength()));
            map.insert(QStringLiteral("descent"), descent);
            lines.append(map);
            bottom = rect.y() + rect.height();
        }
        // With two lines of height 14, bottom is 28 and the next paragraph starts 28 lower.
        offset += layout.lineCount() > 0 ? bottom : QFontMetricsF(m_font).height();
    }
    return lines;
}
