/*
 * Builds page-image cache file names purely from the arguments, so equal requests yield equal
 * names.
 */
#include "kypagecache.h"

namespace KyPageCache {

int roundHalfAway(float value)
{
    // The cast truncates toward zero: 612.4 becomes 612.9, then 612.
    return int(value + (value < 0 ? -0.5f : 0.5f));
}

QString fileName(int page, float scale, bool isThumb, float width, float height, float x, float y)
{
    const QString prefix = QStringLiteral("page_") + QString::number(page);
    if (isThumb)
        return prefix + QStringLiteral("_thum.jpg");
    // Scales agreeing to two decimals share a name: 1.2 and 1.201 both give 1.20.
    return prefix + QLatin1Char('_') + QString::number(double(scale), 'f', 2)
        + QStringLiteral("_%1x%2_%3_%4")
              .arg(roundHalfAway(width))
              .arg(roundHalfAway(height))
              .arg(roundHalfAway(x))
              .arg(roundHalfAway(y))
        + QStringLiteral(".jpg");
}

} // namespace KyPageCache
