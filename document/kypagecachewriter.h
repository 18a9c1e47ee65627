#ifndef KYPAGECACHEWRITER_H
#define KYPAGECACHEWRITER_H

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <thread>

// Writes rendered pages into a document's page-image cache on a thread of its
// own, so that a page is shown as soon as it is drawn, and the JPEG is encoded
// and written while the next page draws. Until its file is written an image is
// served from memory.
//
// Every image carries the cache generation it was drawn in; discard() starts a
// new one, so nothing drawn before a change of the document reaches the cache
// after it was cleared.
class KyPageCacheWriter
{
public:
    // onFailure runs on the writer's thread with the path of a file that could
    // not be written.
    explicit KyPageCacheWriter(std::function<void(const QString &path)> onFailure);
    ~KyPageCacheWriter();

    KyPageCacheWriter(const KyPageCacheWriter &) = delete;
    KyPageCacheWriter &operator=(const KyPageCacheWriter &) = delete;

    quint64 generation() const;

    // Queues the image for path unless its generation has passed. Waits while
    // kMaxQueued images are waiting, so a slow disk holds the renderer back
    // rather than filling the memory.
    void enqueue(const QString &path, const QImage &image, quint64 generation);

    // The image queued or being written under path; null when there is none.
    QImage pending(const QString &path) const;

    // Returns once every queued image is written.
    void waitForIdle();

    // Starts a new generation: drops what is queued, waits for the file being
    // written, then runs whileIdle (removing the folder, say) before anything
    // else is written.
    void discard(const std::function<void()> &whileIdle = {});

    // Encodes the image as the cache's JPEG and writes it beside path, then
    // renames it into place: a reader never meets half a file. A cache lives no
    // longer than its document is open, so the file is not synced to the disk.
    static bool writeJpeg(const QString &path, const QImage &image);

    static constexpr int kMaxQueued = 8;

private:
    struct Entry
    {
        QString path;
        QImage image;
        quint64 generation = 0;
    };

    void run();

    const std::function<void(const QString &)> m_onFailure;
    // Held while a file is written, and by discard() around its clean-up.
    QMutex m_writeMutex;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QList<Entry> m_queue;
    Entry m_current; // taken off the queue, being written; no path when idle
    bool m_stopping = false;
    quint64 m_generation = 0;
    std::thread m_thread;
};

#endif
