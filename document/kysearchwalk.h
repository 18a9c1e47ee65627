#ifndef KYSEARCHWALK_H
#define KYSEARCHWALK_H

#include "kytextrecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>
#include <thread>

typedef struct fz_context fz_context;

// A search of every page of a document on a thread of its own, page after
// page in order, so that the window stays free for the whole walk: each page
// is searched by a call that takes the document's engine lock for that page
// alone, and the renderings of the pages in view go between two of them. What
// was found reaches the owner in batches: the walk calls `ready` on its thread
// when there is something to take, and the owner takes it on its own thread.
class KySearchWalk
{
public:
    // Finds the hits of one page with the walk's context (a clone of the base
    // context) and appends them to `hits`; false when the page was skipped.
    // `stopped` turns true once the walk is given up: a call waiting for the
    // engine lock looks at it and gives up too. Walk's thread.
    using SearchPage = std::function<bool(fz_context *ctx, int page, QList<search_hit_record> &hits,
                                          const std::atomic<bool> &stopped)>;
    // Called on the walk's thread when take() has something new; not called
    // again until take() was called.
    using Ready = std::function<void()>;

    // What the walk found since the last take().
    struct Batch
    {
        QList<search_hit_record> hits;
        // Pages searched so far, in all.
        int pagesDone = 0;
        // The walk has searched its last page.
        bool finished = false;
    };

    // Starts searching pages 0 .. pageCount - 1.
    KySearchWalk(int pageCount, SearchPage searchPage, Ready ready);
    // Gives the walk up and waits for its thread, which ends after the page in
    // hand (or at once while it waits for the engine lock).
    ~KySearchWalk();
    KySearchWalk(const KySearchWalk &) = delete;
    KySearchWalk &operator=(const KySearchWalk &) = delete;

    // Hands over what was found since the last call. Any thread but the walk's.
    Batch take();
    int pageCount() const { return m_pageCount; }

private:
    void run();
    // Tells the owner, at most once until it takes: at once for hits and at
    // the end, every kReadyEveryMs for progress alone. Under m_mutex.
    void offerLocked(bool now);

    const int m_pageCount;
    SearchPage m_searchPage;
    Ready m_ready;
    std::atomic<bool> m_stopped { false };

    QMutex m_mutex;
    Batch m_pending;
    bool m_offered = false;
    QElapsedTimer m_sinceOffer;

    std::thread m_thread;
};

#endif
