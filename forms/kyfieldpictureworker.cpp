/*
 * Draws queued requests one at a time on a thread that the first enqueue starts. A request goes
 * from the queue through m_draw into the drawn list, which takeDrawn empties. One mutex guards
 * this state, and one condition wakes both the sleeping thread and the callers of waitForIdle.
 */
#include "kyfieldpictureworker.h"

#include <QMutexLocker>

#include <utility>

KyFieldPictureWorker::KyFieldPictureWorker(Draw draw, Notify notify)
    : m_draw(std::move(draw))
    , m_notify(std::move(notify))
{
}

KyFieldPictureWorker::~KyFieldPictureWorker()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_changed.wakeAll();
    }
    // Joined with the mutex released: run must lock it again after a drawing before it can see
    // m_stopping.
    if (m_thread.joinable())
        m_thread.join();
}

void KyFieldPictureWorker::enqueue(const Request &request)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopping)
        return;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_queue.append(request);
    m_changed.wakeAll();
}

void KyFieldPictureWorker::dropQueued()
{
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
    m_changed.wakeAll();
}

bool KyFieldPictureWorker::busy() const
{
    QMutexLocker lock(&m_mutex);
    return m_inHand || !m_queue.isEmpty();
}

void KyFieldPictureWorker::waitForIdle() const
{
    QMutexLocker lock(&m_mutex);
    while (m_inHand || !m_queue.isEmpty())
        m_changed.wait(&m_mutex);
}

QList<KyFieldPictureWorker::Drawn> KyFieldPictureWorker::takeDrawn()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_drawn, {});
}

void KyFieldPictureWorker::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (m_queue.isEmpty() && !m_stopping)
            m_changed.wait(&m_mutex);
        if (m_stopping)
            return;
        const Request request = m_queue.takeFirst();
        m_inHand = true;
        // Unlocked so that enqueue and busy need not wait for a drawing; m_inHand still holds back
        // waitForIdle.
        lock.unlock();
        const bool written = m_draw(request);
        lock.relock();
        m_drawn.append(Drawn{ request, written });
        m_inHand = false;
        m_changed.wakeAll();
        // QMutex is not recursive, so m_notify could not call takeDrawn under the lock.
        lock.unlock();
        m_notify();
        lock.relock();
    }
}
