#include "kypagecachewriter.h"

#include "kypagecache.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMutexLocker>
#include <QTemporaryFile>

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
    if (m_thread.joinable())
        m_thread.join();
}

quint64 KyPageCacheWriter::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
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
    if (m_current.path == path)
        return;
    for (const Entry &entry : std::as_const(m_queue)) {
        if (entry.path == path)
            return;
    }
    m_queue.append(Entry {path, image, generation});
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_changed.wakeAll();
}

QImage KyPageCacheWriter::pending(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    if (m_current.path == path && m_current.generation == m_generation)
        return m_current.image;
    for (const Entry &entry : m_queue) {
        if (entry.path == path)
            return entry.image;
    }
    return QImage();
}

void KyPageCacheWriter::waitForIdle()
{
    QMutexLocker lock(&m_mutex);
    while ((!m_current.path.isEmpty() || !m_queue.isEmpty()) && !m_stopping)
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
            m_current = m_queue.takeFirst();
            entry = m_current;
            m_changed.wakeAll(); // room in the queue
        }
        bool failed = false;
        {
            QMutexLocker writing(&m_writeMutex);
            bool current;
            {
                QMutexLocker lock(&m_mutex);
                current = entry.generation == m_generation;
            }
            if (current && !QFile::exists(entry.path))
                failed = !writeJpeg(entry.path, entry.image);
        }
        if (failed && m_onFailure)
            m_onFailure(entry.path);
        QMutexLocker lock(&m_mutex);
        m_current = Entry();
        m_changed.wakeAll();
    }
}

bool KyPageCacheWriter::writeJpeg(const QString &path, const QImage &image)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        writer.setQuality(KyPageCache::kJpegQuality);
        if (!writer.write(image))
            return false;
    }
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
