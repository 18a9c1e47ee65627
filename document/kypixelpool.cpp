#include "kypixelpool.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

struct Buffer
{
    unsigned char *data;
    qint64 size;
    bool mapped; // a mapping of its own, else from malloc
};

#ifdef Q_OS_LINUX
// Memory of a page's size is a mapping of its own that starts on a huge-page
// boundary and asks for huge pages: fresh memory then costs a fault per 2 MB
// of it instead of one per 4 KB, which on a virtual machine took longer than
// drawing the page. The part past the last whole huge page has small pages.
constexpr qint64 kHugePage = 2 * 1024 * 1024;
constexpr qint64 kMapFrom = kHugePage;
constexpr qint64 kSmallPage = 4096;
// MADV_POPULATE_WRITE, from Linux 5.14; older kernels refuse it harmlessly.
constexpr int kPopulateWrite = 23;

// Memory of a page's size: spares are prepared for it.
constexpr qint64 kSpareFrom = kMapFrom;

Buffer allocate(qint64 size)
{
    if (size < kMapFrom) {
        auto *data = static_cast<unsigned char *>(std::malloc(size_t(size)));
        return Buffer{data, data ? size : 0, false};
    }
    const qint64 length = (size + kSmallPage - 1) & ~(kSmallPage - 1);
    void *region = mmap(nullptr, size_t(length + kHugePage), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    if (region == MAP_FAILED)
        return Buffer{nullptr, 0, false};
    // Only the aligned part is kept; what lies before and after it goes back.
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t end = start + std::uintptr_t(length + kHugePage);
    if (aligned > start)
        munmap(region, aligned - start);
    if (end > aligned + std::uintptr_t(length))
        munmap(reinterpret_cast<void *>(aligned + std::uintptr_t(length)), end - aligned - std::uintptr_t(length));
    auto *data = reinterpret_cast<unsigned char *>(aligned);
    // Advice only: without huge pages the memory works all the same. Faulting
    // the whole buffer in at once then spares a fault per small page of it.
    madvise(data, size_t(length), MADV_HUGEPAGE);
    madvise(data, size_t(length), kPopulateWrite);
    return Buffer{data, length, true};
}

void release(const Buffer &buffer)
{
    if (buffer.mapped)
        munmap(buffer.data, size_t(buffer.size));
    else
        std::free(buffer.data);
}
#else
// Fresh memory costs little where it is not mapped in huge pages: no spares.
constexpr qint64 kSpareFrom = std::numeric_limits<qint64>::max();

Buffer allocate(qint64 size)
{
    auto *data = static_cast<unsigned char *>(std::malloc(size_t(size)));
    return Buffer{data, data ? size : 0, false};
}

void release(const Buffer &buffer)
{
    std::free(buffer.data);
}
#endif

// After a page of a new size needed fresh memory, the next few pages of that
// size will too: the one drawn, those waiting for the cache writer and those
// it encodes. Mapping and faulting in a page's memory takes milliseconds, more
// than drawing the page when the system first gathers huge pages, so this
// many more buffers are prepared on a thread of the pool's own, beside the
// drawing rather than in its way.
constexpr int kSpares = 3;

struct Pool
{
    QMutex mutex;
    // Guarded by mutex: the oldest first, the buffer given back last at the end.
    std::vector<Buffer> free;
    qint64 freeBytes = 0;
    // Guarded by mutex: the size spares are wanted for, 0 for none; and
    // whether the thread that prepares them runs.
    qint64 spareSize = 0;
    bool preparing = false;
    QWaitCondition spareWanted;
};

Pool &pool()
{
    // Never destroyed: images may be released by threads still running at exit.
    static Pool *instance = new Pool;
    return *instance;
}

bool serves(qint64 have, qint64 size)
{
    return have >= size && have <= 2 * size;
}

// The smallest free buffer that holds size bytes and is not more than twice
// as large, so that a thumbnail does not pin a full page's memory; of equal
// ones, the last given back, whose memory is still in the processor's caches.
Buffer take(qint64 size)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    int best = -1;
    for (int i = int(p.free.size()) - 1; i >= 0; --i) {
        const qint64 have = p.free[size_t(i)].size;
        if (serves(have, size) && (best < 0 || have < p.free[size_t(best)].size))
            best = i;
    }
    if (best < 0)
        return Buffer{nullptr, 0, false};
    const Buffer found = p.free[size_t(best)];
    p.free.erase(p.free.begin() + best);
    p.freeBytes -= found.size;
    return found;
}

// Runs on the pool's own thread for the life of the process.
void prepareSpares()
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    for (;;) {
        while (p.spareSize == 0)
            p.spareWanted.wait(&p.mutex);
        const qint64 size = p.spareSize;
        p.spareSize = 0;
        int ready = 0;
        for (const Buffer &buffer : p.free)
            ready += serves(buffer.size, size) ? 1 : 0;
        // Spares go in only where they fit without pushing anything out, and
        // first in line to leave: they never cost a page's memory in use.
        while (ready < kSpares && p.spareSize == 0) {
            lock.unlock();
            const Buffer spare = allocate(size);
            lock.relock();
            if (!spare.data)
                break;
            if (p.freeBytes + spare.size > KyPixelPool::kKeptBytes
                || int(p.free.size()) >= KyPixelPool::kKeptBuffers) {
                lock.unlock();
                release(spare);
                lock.relock();
                break;
            }
            p.free.insert(p.free.begin(), spare);
            p.freeBytes += spare.size;
            ++ready;
        }
    }
}

// Asks for spares of a page's size, to be made while the page draws.
void wantSpares(qint64 size)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    p.spareSize = size;
    if (!p.preparing) {
        p.preparing = true;
        // Never joined: it waits for requests until the process ends.
        std::thread(prepareSpares).detach();
    }
    p.spareWanted.wakeOne();
}

void giveBack(void *info)
{
    auto *buffer = static_cast<Buffer *>(info);
    Pool &p = pool();
    {
        QMutexLocker lock(&p.mutex);
        // The oldest buffers make room for the newest, which match the pages
        // being drawn now.
        while (buffer->size <= KyPixelPool::kKeptBytes && !p.free.empty()
               && (p.freeBytes + buffer->size > KyPixelPool::kKeptBytes
                   || int(p.free.size()) >= KyPixelPool::kKeptBuffers)) {
            release(p.free.front());
            p.freeBytes -= p.free.front().size;
            p.free.erase(p.free.begin());
        }
        if (buffer->size <= KyPixelPool::kKeptBytes) {
            p.free.push_back(*buffer);
            p.freeBytes += buffer->size;
            buffer->data = nullptr;
        }
    }
    if (buffer->data)
        release(*buffer);
    delete buffer;
}

} // namespace

namespace KyPixelPool {

QImage rgbImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    // Rows aligned to 32 bits, as QImage lays out its own.
    const qint64 stride = (qint64(width) * 3 + 3) & ~qint64(3);
    if (stride > INT_MAX)
        return QImage();
    const qint64 size = stride * height;
    Buffer buffer = take(size);
    if (!buffer.data) {
        if (size >= kSpareFrom)
            wantSpares(size);
        buffer = allocate(size);
        if (!buffer.data)
            return QImage();
    }
    auto *owner = new Buffer(buffer);
    QImage image(owner->data, width, height, qsizetype(stride), QImage::Format_RGB888, giveBack, owner);
    if (image.isNull())
        giveBack(owner);
    return image;
}

qint64 keptBytes()
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    return p.freeBytes;
}

} // namespace KyPixelPool
