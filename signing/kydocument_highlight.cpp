#include "kydocument.h"

#include "kyedithelpers.h"
#include "kysigndata.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The highlight tool: selecting text highlights it, selecting the same text
// again removes that highlight. The selected characters come from the page
// item, which extracted them under the engine lock; nothing here touches the
// engine document.

namespace {
// Two highlights cover the same text when every line box differs by less than
// this in each of x, y, width and height.
constexpr double SameHighlightTolerance = 1.5;

// Merges character boxes, in selection order, into one box per line: boxes that
// overlap vertically (ends included) are united.
QList<QRectF> lineBoxes(const QList<QPair<QChar, QRectF>> &chars)
{
    QList<QRectF> lines;
    QRectF current = chars.first().second;
    for (qsizetype i = 1; i < chars.size(); ++i) {
        const QRectF &box = chars.at(i).second;
        if (current.top() <= box.bottom() && box.top() <= current.bottom()) {
            current = current.united(box);
        } else {
            lines.append(current);
            current = box;
        }
    }
    lines.append(current);
    return lines;
}

bool sameBoxes(const QVariantList &highlight, const QList<QRectF> &lines)
{
    if (highlight.size() != lines.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF a = highlight.at(i).toRectF();
        const QRectF &b = lines.at(i);
        if (qAbs(a.x() - b.x()) >= SameHighlightTolerance || qAbs(a.y() - b.y()) >= SameHighlightTolerance
            || qAbs(a.width() - b.width()) >= SameHighlightTolerance
            || qAbs(a.height() - b.height()) >= SameHighlightTolerance)
            return false;
    }
    return true;
}
} // namespace

void KyDocument::toggleHighlightFromSelection(int page, const QList<QPair<QChar, QRectF>> &chars)
{
    if (chars.isEmpty())
        return;
    const QList<QRectF> lines = lineBoxes(chars);
    for (const QRectF &line : lines) {
        if (!kyIsFinite(line))
            return;
    }

    const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
    for (const auto &item : items) {
        if (item->signType() != KySignType::AnnotHighlightData || item->hasDelete()
            || !sameBoxes(item->highlightRects(), lines))
            continue;
        qCDebug(lcDocument) << "已有相同高亮，删除它";
        if (editPermissionCheck())
            deleteOrMarkSignData(item.data());
        return;
    }

    QVariantList rects;
    for (const QRectF &line : lines)
        rects.append(line);
    KySignData *highlight = createSignData();
    highlight->setHighlightRects(rects);
    highlight->setSignType(KySignType::AnnotHighlightData);
    highlight->setIsNew(true);
    highlight->setPageNumber(page);
    highlight->setPageSize(getPageSize(page));
    highlight->setIsSelect(true);
    highlight->setFillColor(m_fillColor);
    highlight->setAlpha(m_annotHighlightAlpha);
    kySetNewAnnotationKeys(highlight);
    insertSignData(page, highlight);
    emit selectSignDataChanged(highlight);
}
