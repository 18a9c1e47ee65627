#ifndef KYPAGETEXTWORKER_H
#define KYPAGETEXTWORKER_H

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <thread>

typedef struct ky_page_record ky_page_record;
typedef struct ky_page_text ky_page_text;

// Takes the text of pages on a thread of its own from the record their
// rendering made, so that a page is shown as soon as it is drawn and its text
// follows. A record holds all its text needs: the thread never touches the
// engine document, nor its lock.
class KyPageTextWorker
{
public:
    // deliver runs on the worker's thread with the page's text (null after an
    // engine error), which it then owns, and the ticket the page was queued with.
    using Deliver = std::function<void(int page, ky_page_text *text, quint64 ticket)>;

    explicit KyPageTextWorker(Deliver deliver);
    // Drops what is queued and waits for the page in hand.
    ~KyPageTextWorker();

    KyPageTextWorker(const KyPageTextWorker &) = delete;
    KyPageTextWorker &operator=(const KyPageTextWorker &) = delete;

    // Queues the page's record, which the worker drops when done. Waits while
    // kMaxQueued records wait, so that records never pile up in memory. Any thread.
    void enqueue(int page, ky_page_record *record, quint64 ticket);
    // Whether the page is queued or in hand. Any thread.
    bool isPending(int page) const;
    // Returns once the page is neither queued nor in hand. Any thread but the worker's.
    void waitFor(int page) const;
    // Returns once nothing is queued or in hand.
    void waitForIdle() const;
    // Lets tests see what happens to a job that waits: the worker takes nothing
    // from its queue until a caller waits for a page or for idleness. Any thread.
    void holdUntilWaited();

    static constexpr int kMaxQueued = 4;

private:
    struct Entry
    {
        int page = -1;
        ky_page_record *record = nullptr;
        quint64 ticket = 0;
    };

    void run();
    bool pendingLocked(int page) const;
    // A caller waits: a held worker goes on. Under m_mutex.
    void releaseHoldLocked() const;

    const Deliver m_deliver;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QList<Entry> m_queue;  // under m_mutex
    int m_current = -1;    // the page in hand, -1 when idle; under m_mutex
    bool m_stopping = false; // under m_mutex
    mutable bool m_held = false; // under m_mutex
    std::thread m_thread;
};

#endif
