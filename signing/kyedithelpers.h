#ifndef KYEDITHELPERS_H
#define KYEDITHELPERS_H

#include "kysigntype.h"

#include <QPointF>
#include <QSizeF>
#include <QRectF>
#include <QVariantList>

#include <cmath>

class KyDocument;
class KySignData;

// What the tools that turn gestures into edit objects share.

// A new object of the document with its kind, isNew, page, that page's size and
// its selection set, in that order; not stored yet.
KySignData *kyNewToolObject(KyDocument &document, KySignType::Type type, int page, bool selected);

// The same, selected, with its rectangle converted from view pixels (then given
// fixedSize when that is valid); null, with nothing made, when the rectangle is
// not finite.
KySignData *kyNewPlacedObject(KyDocument &document, KySignType::Type type, int page, const QRectF &inView,
                              const QSizeF &viewSize, const QSizeF &fixedSize = QSizeF());

// Sets the author (the login name) and the temporary key (the time in ms) of a new annotation.
void kySetNewAnnotationKeys(KySignData *annotation);

inline bool kyIsFinite(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// A rectangle made from a zero view size or a degenerate gesture has NaN or
// infinite coordinates; such a rectangle is never stored.
inline bool kyIsFinite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

// The rectangle spanned by two points, normalised.
inline QRectF kySpannedRect(const QPointF &a, const QPointF &b)
{
    return QRectF(QPointF(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPointF(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

// The rectangle moved the least way that puts it inside a page (or view) of
// the size, its origin at the top left: a rectangle wider or taller than the
// page keeps its size and starts at the page's left or top edge. Unchanged
// when the size is not a valid one.
inline QRectF kyKeptInside(const QRectF &rect, const QSizeF &page)
{
    if (!(page.width() > 0 && page.height() > 0))
        return rect;
    QRectF kept = rect;
    kept.moveLeft(qMax(0.0, qMin(rect.x(), page.width() - rect.width())));
    kept.moveTop(qMax(0.0, qMin(rect.y(), page.height() - rect.height())));
    return kept;
}

// The box around every point of a list of strokes, grown by margin on each side;
// an empty rectangle with negative size when there are no points.
QRectF kyStrokesBox(const QVariantList &strokes, double margin);

// The strokes with each point mapped from page units into the box (0 to 1 across
// its width and height), or back with toPage true.
QVariantList kyMapStrokes(const QVariantList &strokes, const QRectF &box, bool toPage);

#endif
