#include "kypixelpool.h"

#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstdint>
#include <cstdlib>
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

struct Pool
{
    QMutex mutex;
    std::vector<Buffer> free; // guarded by mutex
    qint64 freeBytes = 0;     // guarded by mutex
};

Pool &pool()
{
    // Never destroyed: images may be released by threads still running at exit.
    static Pool *instance = new Pool;
    return *instance;
}

// The smallest free buffer that holds size bytes and is not more than twice
// as large, so that a thumbnail does not pin a full page's memory.
Buffer take(qint64 size)
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    int best = -1;
    for (int i = 0; i < int(p.free.size()); ++i) {
        const qint64 have = p.free[size_t(i)].size;
        if (have >= size && have <= 2 * size && (best < 0 || have < p.free[size_t(best)].size))
            best = i;
    }
    if (best < 0)
        return Buffer{nullptr, 0, false};
    const Buffer found = p.free[size_t(best)];
    p.free.erase(p.free.begin() + best);
    p.freeBytes -= found.size;
    return found;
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
