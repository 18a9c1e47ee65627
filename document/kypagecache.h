#ifndef KYPAGECACHE_H
#define KYPAGECACHE_H

#include <QString>

// Names of the files of the page-image cache. A rendering is named by its page,
// the caller's zoom key and the requested part of the page in view units; a
// thumbnail by its page alone. The file's existence is the cache's only record.
namespace KyPageCache {

// Rounds half away from zero in single precision: 612.5 gives 613, -2.5 gives -3.
int roundHalfAway(float value);

// "page_3_1.20_612x792_0_0.jpg" for page 3 at scale 1.2, 612.4 x 792 at (0, 0);
// "page_3_thum.jpg" for its thumbnail.
QString fileName(int page, float scale, bool isThumb, float width, float height, float x, float y);

// The JPEG quality of every cache file.
inline constexpr int kJpegQuality = 100;

} // namespace KyPageCache

#endif
