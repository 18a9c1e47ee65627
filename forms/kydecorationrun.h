#ifndef KYDECORATIONRUN_H
#define KYDECORATIONRUN_H

#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <thread>

typedef struct fz_context fz_context;

// Stamps a document's pages (a watermark, a header/footer, their removal) on
// a thread of its own, a bite of pages at a time under the document's engine
// lock: each bite holds the lock for a few tens of milliseconds, so the
// window's thread and the renderings of the pages in view go between two
// bites, and the window answers for the whole run. The pages go in order;
// the owner hears of progress through `ready` and takes it with progress().
class KyDecorationRun
{
public:
    // Stamps the pages numbered from .. to - 1 of the run (not page indexes:
    // the owner maps them) with the run's context; called with the engine
    // lock held. False when the engine failed so that the run ends there.
    using Bite = std::function<bool(fz_context *ctx, int from, int to)>;
    // Called on the run's thread when progress() has something new; not
    // again until progress() was called.
    using Ready = std::function<void()>;

    struct Progress
    {
        int done = 0;
        int total = 0;
        // The run has ended: every page is done, or a bite failed.
        bool finished = false;
        bool failed = false;
    };

    // Starts stamping `total` pages on a thread with a clone of the base
    // context, each bite under `lock`.
    KyDecorationRun(QMutex &lock, int total, Bite bite, Ready ready);
    // Stops the run after the bite in hand (at once while it waits for the
    // lock, which the caller may hold) and waits for its thread.
    ~KyDecorationRun();
    KyDecorationRun(const KyDecorationRun &) = delete;
    KyDecorationRun &operator=(const KyDecorationRun &) = delete;

    // What was done so far. Any thread but the run's.
    Progress progress();
    // Waits until the run has ended (finished or stopped). Any thread but
    // the run's; the caller does not hold the lock.
    void waitFinished();

    // The same bites on the calling thread with its context, each under
    // `lock`, which the caller does not hold: false when one failed.
    static bool runHere(QMutex &lock, fz_context *ctx, int total, const Bite &bite);

private:
    void run();
    // The pages of the next bite, from what the last ones cost.
    static int nextBite(int pagesSoFar, qint64 nsSoFar);

    QMutex &m_lock;
    const int m_total;
    Bite m_bite;
    Ready m_ready;
    std::atomic<bool> m_stopped { false };

    QMutex m_mutex;
    QWaitCondition m_ended;
    // The run's thread is past its last bite. Under m_mutex.
    bool m_over = false;
    Progress m_progress;
    bool m_offered = false;
    QElapsedTimer m_sinceOffer;

    std::thread m_thread;
};

#endif
