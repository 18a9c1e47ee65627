#include "kydocument.h"

#include "kyedithelpers.h"
#include "kysigndata.h"

#include <QLineF>

#include <limits>

// Free-hand drawing and the eraser. The strokes of the drawing in progress are
// in page points of currentDrawPage; an ink object holds its strokes normalised
// to its rectangle (0 to 1 across its width and height).

namespace {
// How far from a stroke the eraser reaches, in points.
constexpr double EraserRadius = 5.0;
// Absorbs the rounding of points normalised to a box and mapped back, so that a
// touch exactly at the radius still counts.
constexpr double EraserSlack = 1e-9;

// The margin around the points of an ink object for a line width.
double inkMargin(int thickness)
{
    return thickness * 0.5 + 10;
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (lengthSquared == 0)
        return QLineF(p, a).length();
    const double t = qBound(0.0, QPointF::dotProduct(p - a, ab) / lengthSquared, 1.0);
    return QLineF(p, a + t * ab).length();
}

// Cuts the strokes at the eraser point: a one-point stroke within reach goes,
// a longer one loses its first segment within reach with both end points, and
// the pieces before and after it are appended after the untouched strokes.
// Returns whether anything was erased.
bool eraseAt(QVariantList &strokes, const QPointF &point)
{
    QVariantList kept;
    QVariantList pieces;
    bool erased = false;
    for (const QVariant &strokeValue : std::as_const(strokes)) {
        const QVariantList stroke = strokeValue.toList();
        if (stroke.size() == 1) {
            if (QLineF(point, stroke.first().toPointF()).length() <= EraserRadius + EraserSlack) {
                erased = true;
                continue;
            }
        } else {
            qsizetype hit = -1;
            for (qsizetype i = 0; i + 1 < stroke.size(); ++i) {
                if (distanceToSegment(point, stroke.at(i).toPointF(), stroke.at(i + 1).toPointF())
                    <= EraserRadius + EraserSlack) {
                    hit = i;
                    break;
                }
            }
            if (hit >= 0) {
                erased = true;
                const QVariantList before = stroke.mid(0, hit);
                const QVariantList after = stroke.mid(hit + 2);
                if (!before.isEmpty())
                    pieces.append(QVariant(before));
                if (!after.isEmpty())
                    pieces.append(QVariant(after));
                continue;
            }
        }
        kept.append(QVariant(stroke));
    }
    kept.append(pieces);
    strokes = kept;
    return erased;
}

// The strokes without points that are not finite numbers.
QVariantList finiteStrokes(const QVariantList &strokes)
{
    QVariantList result;
    for (const QVariant &strokeValue : strokes) {
        QVariantList stroke;
        for (const QVariant &pointValue : strokeValue.toList()) {
            if (kyIsFinite(pointValue.toPointF()))
                stroke.append(pointValue);
        }
        result.append(QVariant(stroke));
    }
    return result;
}
} // namespace

QRectF kyStrokesBox(const QVariantList &strokes, double margin)
{
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    double right = -std::numeric_limits<double>::max();
    double bottom = -std::numeric_limits<double>::max();
    for (const QVariant &stroke : strokes) {
        for (const QVariant &pointValue : stroke.toList()) {
            const QPointF point = pointValue.toPointF();
            left = qMin(left, point.x() - margin);
            top = qMin(top, point.y() - margin);
            right = qMax(right, point.x() + margin);
            bottom = qMax(bottom, point.y() + margin);
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QVariantList kyMapStrokes(const QVariantList &strokes, const QRectF &box, bool toPage)
{
    QVariantList mapped;
    mapped.reserve(strokes.size());
    for (const QVariant &strokeValue : strokes) {
        QVariantList stroke;
        for (const QVariant &pointValue : strokeValue.toList()) {
            const QPointF p = pointValue.toPointF();
            stroke.append(toPage ? QPointF(p.x() * box.width() + box.x(), p.y() * box.height() + box.y())
                                 : QPointF((p.x() - box.x()) / box.width(), (p.y() - box.y()) / box.height()));
        }
        mapped.append(QVariant(stroke));
    }
    return mapped;
}

bool KyDocument::hasPendingStrokes() const
{
    for (const QVariant &stroke : m_drawPaths) {
        for (const QVariant &pointValue : stroke.toList()) {
            if (kyIsFinite(pointValue.toPointF()))
                return true;
        }
    }
    return false;
}

void KyDocument::finishDrawPath()
{
    if (m_drawPaths.isEmpty())
        return;
    const QVariantList strokes = finiteStrokes(m_drawPaths);
    const QRectF box = kyStrokesBox(strokes, inkMargin(m_thickness));
    // Every stroke empty: nothing to make, the strokes stay pending.
    if (!(box.width() > 0) || !(box.height() > 0))
        return;

    KySignData *ink = kyNewToolObject(*this, KySignType::AnnotDrawData, m_currentDrawPage, false);
    ink->setFillColor(m_fillColor);
    ink->setThickness(m_thickness);
    ink->setAlpha(m_annotDrawAlpha);
    ink->setLineType(m_straightLineType);
    kySetNewAnnotationKeys(ink);
    ink->setDrawPaths(kyMapStrokes(strokes, box, false));
    ink->setRectInPDF(box);
    insertSignData(m_currentDrawPage, ink);
    setDrawPaths(QVariantList());
    setCurrentPath(QVariantList());
}

void KyDocument::eraserLine(const QPointF &point, int page)
{
    if (!kyIsFinite(point))
        return;
    const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
    for (const auto &item : items) {
        // Objects marked for deletion are no longer shown, so nothing can touch them.
        if (item->signType() != KySignType::AnnotDrawData || item->hasDelete())
            continue;
        QVariantList strokes = kyMapStrokes(item->drawPaths(), item->rectInPDF(), true);
        if (!eraseAt(strokes, point))
            continue;
        bool anyPoint = false;
        for (const QVariant &stroke : std::as_const(strokes))
            anyPoint = anyPoint || !stroke.toList().isEmpty();
        if (!anyPoint) {
            // Without permission the object keeps its strokes: an ink object
            // without any would not be a valid annotation.
            if (editPermissionCheck())
                deleteOrMarkSignData(item.data());
            continue;
        }
        item->setDrawPaths(strokes);
        const QRectF box = kyStrokesBox(strokes, inkMargin(item->thickness()));
        item->setRectInPDF(box);
        item->setDrawPaths(kyMapStrokes(strokes, box, false));
        emit signDataChanged(item->pageNumber());
    }
}
