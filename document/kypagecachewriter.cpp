#include "kypagecachewriter.h"

#include "ky_render_jpeg.h"
#include "kypagecache.h"

#include <QFile>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <cstdlib>
#include <limits>

// One encoder keeps up with the drawing on a machine of two cores; on more,
// two keep the images in flight (and so their memory) few.
int KyPageCacheWriter::encoderCount()
{
    return std::thread::hardware_concurrency() >= 4 ? 2 : 1;
}

KyPageCacheWriter::KyPageCacheWriter(std::function<void(const QString &path)> onFailure)
    : m_onFailure(std::move(onFailure))
{
}

KyPageCacheWriter::~KyPageCacheWriter()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_changed.wakeAll();
    }
    for (std::thread &thread : m_threads)
        thread.join();
}

quint64 KyPageCacheWriter::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

void KyPageCacheWriter::startThreadsLocked()
{
    const int wanted = encoderCount();
    while (int(m_threads.size()) < wanted && int(m_threads.size()) < m_queue.size() + m_inHand.size())
        m_threads.emplace_back([this] { run(); });
}

void KyPageCacheWriter::enqueue(const QString &path, const QImage &image, quint64 generation)
{
    if (path.isEmpty() || image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    while (m_queue.size() >= kMaxQueued && generation == m_generation && !m_stopping)
        m_changed.wait(&m_mutex);
    if (generation != m_generation || m_stopping)
        return;
    // An image in hand from before a clearing is not written: this one is.
    for (const Entry &entry : std::as_const(m_inHand)) {
        if (entry.path == path && entry.generation == generation)
            return;
    }
    for (const Entry &entry : std::as_const(m_queue)) {
        if (entry.path == path)
            return;
    }
    m_queue.append(Entry {path, image, generation, ++m_serial});
    startThreadsLocked();
    m_changed.wakeAll();
}

QImage KyPageCacheWriter::pending(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    for (const Entry &entry : m_inHand) {
        if (entry.path == path && entry.generation == m_generation)
            return entry.image;
    }
    for (const Entry &entry : m_queue) {
        if (entry.path == path)
            return entry.image;
    }
    return QImage();
}

void KyPageCacheWriter::waitForIdle()
{
    QMutexLocker lock(&m_mutex);
    while ((!m_inHand.isEmpty() || !m_queue.isEmpty()) && !m_stopping)
        m_changed.wait(&m_mutex);
}

void KyPageCacheWriter::discard(const std::function<void()> &whileIdle)
{
    QMutexLocker writing(&m_writeMutex);
    {
        QMutexLocker lock(&m_mutex);
        ++m_generation;
        m_queue.clear();
        m_changed.wakeAll();
    }
    if (whileIdle)
        whileIdle();
}

void KyPageCacheWriter::run()
{
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && !m_stopping)
                m_changed.wait(&m_mutex);
            if (m_stopping)
                return;
            entry = m_queue.takeFirst();
            m_inHand.append(entry);
            m_changed.wakeAll(); // room in the queue
        }
        // Encoding needs neither lock: a clearing meanwhile is seen below.
        const bool exists = QFile::exists(entry.path);
        const QByteArray bytes = exists ? QByteArray() : encodeJpeg(entry.image);
        bool failed = false;
        {
            QMutexLocker writing(&m_writeMutex);
            bool current;
            {
                QMutexLocker lock(&m_mutex);
                current = entry.generation == m_generation;
            }
            if (current && !exists && !QFile::exists(entry.path))
                failed = bytes.isEmpty() || !writeFile(entry.path, bytes);
        }
        if (failed && m_onFailure)
            m_onFailure(entry.path);
        // The image's memory is free for the next page once no entry holds it.
        entry.image = QImage();
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < m_inHand.size(); ++i) {
            if (m_inHand.at(i).serial == entry.serial) {
                m_inHand.removeAt(i);
                break;
            }
        }
        m_changed.wakeAll();
    }
}

QByteArray KyPageCacheWriter::encodeJpeg(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    // Rendered pages are RGB already and go to the encoder as they are; other
    // images are converted first.
    const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    unsigned char *data = nullptr;
    size_t length = 0;
    if (rgb.isNull()
        || ky_render_encode_jpeg(rgb.constBits(), rgb.width(), rgb.height(), size_t(rgb.bytesPerLine()),
                                 KyPageCache::kJpegQuality, &data, &length)
            != 0)
        return QByteArray();
    if (length > size_t(std::numeric_limits<qsizetype>::max())) {
        std::free(data);
        return QByteArray();
    }
    // Copied once into the array the file is written from.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
    std::free(data);
    return bytes;
}

bool KyPageCacheWriter::writeFile(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QLatin1String(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (file.rename(path)) {
        file.setAutoRemove(false);
        return true;
    }
    // Another writer was first; its file is the same picture.
    return QFile::exists(path);
}

bool KyPageCacheWriter::writeJpeg(const QString &path, const QImage &image)
{
    const QByteArray bytes = encodeJpeg(image);
    return !bytes.isEmpty() && writeFile(path, bytes);
}
