/*
 * Turns the laid-out lines of a text document into page measurements. Each line becomes a map in
 * m_lineCoordinates, in document order, with its text, box and font descent scaled from item
 * pixels to the size of m_rectInPDF. Positions count from the item's top left corner; the place of
 * m_rectInPDF on the page is not added.
 */
#include "kysigndata.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantMap>

void KySignData::updateLineCoordinates(QQuickTextDocument *document, const QSizeF &fSize)
{
    QTextDocument *text = document ? document->textDocument() : nullptr;
    if (!text) {
        // Without a layout to read, the lines last recorded still stand.
        qWarning() << "Invalid QTextDocument pointer!";
        return;
    }
    // Cleared before the size check, so an item without a size leaves an empty list; the check
    // also keeps zero out of the divisions below.
    m_lineCoordinates.clear();
    if (fSize.width() <= 0 || fSize.height() <= 0)
        return;

    // Item pixels to page points, per axis.
    const double sx = m_rectInPDF.width() / fSize.width();
    const double sy = m_rectInPDF.height() / fSize.height();
    const double descent = QFontMetricsF(text->defaultFont()).descent() * sy;
    QAbstractTextDocumentLayout *docLayout = text->documentLayout();

    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // Line rectangles are relative to their block. With sx 0.5, a block at x 4 and a line at x
        // 10 give 7.
        const QPointF blockTop = docLayout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF natural = line.naturalTextRect();
            QVariantMap entry;
            entry.insert(QStringLiteral("text"), block.text().mid(line.textStart(), line.textLength()));
            entry.insert(QStringLiteral("x"), (blockTop.x() + natural.x()) * sx);
            entry.insert(QStringLiteral("y"), (blockTop.y() + natural.y()) * sy);
            entry.insert(QStringLiteral("width"), natural.width() * sx);
            entry.insert(QStringLiteral("height"), line.height() * sy);
            entry.insert(QStringLiteral("descent"), descent);
            m_lineCoordinates.append(entry);
        }
    }
}
