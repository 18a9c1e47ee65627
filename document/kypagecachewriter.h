#ifndef KYPAGECACHEWRITER_H
#define KYPAGECACHEWRITER_H

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <thread>
#include <vector>

// Writes rendered pages into a document's page-image cache on threads of its
// own, so that a page is shown as soon as it is drawn, and the JPEG is encoded
// and written while the next page draws. Until its file is written an image is
// served from memory. Encoding a page takes longer than drawing it, so two
// threads encode at once where the machine has the cores; the image's memory
// goes back for the next page as soon as its file is written.
//
// Every image carries the cache generation it was drawn in; discard() starts a
// new one, so nothing drawn before a change of the document reaches the cache
// after it was cleared.
class KyPageCacheWriter
{
public:
    // onFailure runs on a writer thread with the path of a file that could not
    // be written.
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

    // Starts a new generation: drops what is queued, waits for a file being
    // written, then runs whileIdle (removing the folder, say) before anything
    // else is written. An image being encoded meanwhile is not written.
    void discard(const std::function<void()> &whileIdle = {});

    // The image as the cache's JPEG file; empty when it cannot be encoded.
    static QByteArray encodeJpeg(const QImage &image);
    // Writes the bytes beside path, then renames them into place: a reader
    // never meets half a file. A cache lives no longer than its document is
    // open, so the file is not synced to the disk.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Both of the above.
    static bool writeJpeg(const QString &path, const QImage &image);

    static constexpr int kMaxQueued = 2;
    // The threads that encode and write at once, on this machine.
    static int encoderCount();

private:
    struct Entry
    {
        QString path;
        QImage image;
        quint64 generation = 0;
        quint64 serial = 0; // tells apart two entries of one path
    };

    void run();
    // Under m_mutex.
    void startThreadsLocked();

    const std::function<void(const QString &)> m_onFailure;
    // Held while a file is written, and by discard() around its clean-up.
    QMutex m_writeMutex;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QList<Entry> m_queue;   // under m_mutex
    QList<Entry> m_inHand;  // taken off the queue, being encoded or written; under m_mutex
    bool m_stopping = false; // under m_mutex
    quint64 m_generation = 0; // under m_mutex
    quint64 m_serial = 0;     // under m_mutex
    std::vector<std::thread> m_threads;
};

#endif
