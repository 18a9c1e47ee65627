#ifndef KYFUZZYCOMPARE_H
#define KYFUZZYCOMPARE_H

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

// Tolerant comparisons used by property setters, so that a value that differs
// only by rounding noise does not count as a change.

// Equal to twelve significant digits; near zero, within 1e-12.
inline bool kyPreciseEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

inline bool kyPreciseEqual(const QPointF &a, const QPointF &b)
{
    return kyPreciseEqual(a.x(), b.x()) && kyPreciseEqual(a.y(), b.y());
}

inline bool kyPreciseEqual(const QSizeF &a, const QSizeF &b)
{
    return kyPreciseEqual(a.width(), b.width()) && kyPreciseEqual(a.height(), b.height());
}

inline bool kyPreciseEqual(const QRectF &a, const QRectF &b)
{
    return kyPreciseEqual(a.x(), b.x()) && kyPreciseEqual(a.y(), b.y())
        && kyPreciseEqual(a.width(), b.width()) && kyPreciseEqual(a.height(), b.height());
}

// Equal to five significant digits: |a - b| * 100000 <= min(|a|, |b|).
inline bool kyLooseEqual(float a, float b)
{
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

#endif
