#include "kypixelpool.h"

#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

struct Buffer
{
    unsigned char *data;
    qint64 size;
};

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
        return Buffer{nullptr, 0};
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
            std::free(p.free.front().data);
            p.freeBytes -= p.free.front().size;
            p.free.erase(p.free.begin());
        }
        if (buffer->size <= KyPixelPool::kKeptBytes) {
            p.free.push_back(*buffer);
            p.freeBytes += buffer->size;
            buffer->data = nullptr;
        }
    }
    std::free(buffer->data);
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
        buffer.data = static_cast<unsigned char *>(std::malloc(size_t(size)));
        buffer.size = size;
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
