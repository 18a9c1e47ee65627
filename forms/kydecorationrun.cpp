#include "kydecorationrun.h"

#include "ky_context.h"
#include "ky_render.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

Q_LOGGING_CATEGORY(lcDecorationRun, "quillo.forms.decorationrun")

namespace {
// What one bite may hold the engine lock for.
constexpr qint64 kBiteNs = 25'000'000;
// The most pages of one bite, however cheap they are.
constexpr int kMostPagesPerBite = 64;
// How long a bite waits for the engine lock before it looks whether the run
// was stopped.
constexpr int kLockWaitMs = 10;
// The pause between two bites, for a thread that waits for the engine lock.
constexpr unsigned long kPauseUs = 2000;
// Progress alone reaches the owner at most this often.
constexpr qint64 kReadyEveryMs = 50;
} // namespace

KyDecorationRun::KyDecorationRun(QMutex &lock, int total, Bite bite, Ready ready)
    : m_lock(lock)
    , m_total(qMax(total, 0))
    , m_bite(std::move(bite))
    , m_ready(std::move(ready))
{
    m_progress.total = m_total;
    m_sinceOffer.start();
    try {
        m_thread = std::thread(&KyDecorationRun::run, this);
    } catch (const std::system_error &error) {
        qCWarning(lcDecorationRun) << "no thread for the stamping:" << error.what();
        QMutexLocker lock(&m_mutex);
        m_over = true;
        m_progress.finished = true;
        m_progress.failed = true;
        m_offered = true;
        if (m_ready)
            m_ready();
    }
}

KyDecorationRun::~KyDecorationRun()
{
    m_stopped.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

KyDecorationRun::Progress KyDecorationRun::progress()
{
    QMutexLocker lock(&m_mutex);
    m_offered = false;
    return m_progress;
}

void KyDecorationRun::waitFinished()
{
    QMutexLocker lock(&m_mutex);
    while (!m_over)
        m_ended.wait(&m_mutex);
}

int KyDecorationRun::nextBite(int pagesSoFar, qint64 nsSoFar)
{
    if (pagesSoFar <= 0 || nsSoFar <= 0)
        return 1;
    const qint64 perPage = qMax<qint64>(nsSoFar / pagesSoFar, 1);
    return int(qBound<qint64>(1, kBiteNs / perPage, qint64(kMostPagesPerBite)));
}

bool KyDecorationRun::runHere(QMutex &lock, fz_context *ctx, int total, const Bite &bite)
{
    QElapsedTimer clock;
    qint64 spent = 0;
    for (int from = 0; from < total;) {
        const int to = qMin(total, from + nextBite(from, spent));
        QMutexLocker engine(&lock);
        clock.start();
        const bool bitten = bite(ctx, from, to);
        spent += clock.nsecsElapsed();
        if (!bitten)
            return false;
        from = to;
    }
    return true;
}

void KyDecorationRun::run()
{
    fz_context *ctx = cloneBaseContext();
    bool failed = !ctx;
    QElapsedTimer clock;
    qint64 spent = 0;
    for (int from = 0; !failed && from < m_total && !m_stopped.load(std::memory_order_relaxed);) {
        const int to = qMin(m_total, from + nextBite(from, spent));
        bool locked = false;
        while (!(locked = m_lock.tryLock(kLockWaitMs)) && !m_stopped.load())
            ;
        if (!locked)
            break;
        clock.start();
        failed = !m_bite(ctx, from, to);
        spent += clock.nsecsElapsed();
        m_lock.unlock();
        from = to;
        QMutexLocker lock(&m_mutex);
        m_progress.done = to;
        if (!m_offered && m_sinceOffer.elapsed() >= kReadyEveryMs) {
            m_offered = true;
            m_sinceOffer.restart();
            if (m_ready)
                m_ready();
        }
        // The window's thread has its turn at the lock between two bites: a
        // lock taken back at once would keep a waiting window out of it on a
        // busy machine, bite after bite.
        lock.unlock();
        QThread::usleep(kPauseUs);
    }
    if (ctx)
        ky_drop_clone_context(ctx);
    QMutexLocker lock(&m_mutex);
    m_over = true;
    m_ended.wakeAll();
    if (m_stopped.load())
        return;
    m_progress.finished = true;
    m_progress.failed = failed;
    // An offer not taken yet hands the end over with it.
    if (m_offered)
        return;
    m_offered = true;
    if (m_ready)
        m_ready();
}
