#ifndef KYPIXELPOOL_H
#define KYPIXELPOOL_H

#include <QImage>

// Pixel memory for rendered pages, used again from one page to the next. A
// page image is megabytes that the engine clears and draws once; fresh memory
// for each costs a page fault per 4 KB touched, which took longer than drawing
// the page. The images handed out are ordinary QImages: when the last copy of
// one goes (on whichever thread), its memory returns here, and at most
// kKeptBytes of memory wait for the next page. New memory of a page's size is
// mapped in huge pages where the system has them, so that even the first use
// of it costs a few faults rather than hundreds; and when a page needs fresh
// memory, a few more buffers of its size are prepared on a thread of the
// pool's own for the pages that follow, within the bounds below.
//
// Threads: any; the pool has a lock of its own.
namespace KyPixelPool {

// An uninitialised RGB888 image of the size, null when the memory is not there.
QImage rgbImage(int width, int height);

// What the pool keeps for the next images, in bytes (for tests).
qint64 keptBytes();

// Enough for the pages in flight while scrolling: the one being drawn, those
// waiting for the cache writer and those it encodes.
constexpr qint64 kKeptBytes = 32 * 1024 * 1024;
constexpr int kKeptBuffers = 8;

} // namespace KyPixelPool

#endif
