/*
 * Turns queued page records into text on one background thread. enqueue starts the thread with the
 * first page and adds to a queue that run empties in order: it reads the text, drops the record,
 * hands the text to m_deliver and only then marks the page finished. One mutex guards the queue
 * and flags, and one condition announces their changes, so each waiter rechecks its own condition
 * in a loop.
 */
#include "kypagetextworker.h"

#include "ky_context.h"
#include "ky_render.h"

#include <QMutexLocker>

#include <utility>

KyPageTextWorker::KyPageTextWorker(Deliver deliver)
    : m_deliver(std::move(deliver))
{
}

KyPageTextWorker::~KyPageTextWorker()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_changed.wakeAll();
    }
    // The thread drops what is still queued with its own context.
    if (m_thread.joinable())
        m_thread.join();
}

void KyPageTextWorker::enqueue(int page, ky_page_record *record, quint64 ticket)
{
    if (!record)
        return;
    QMutexLocker lock(&m_mutex);
    // The page in hand has left the queue, so the worker can hold five records: four queued and
    // one being read.
    while (m_queue.size() >= kMaxQueued && !m_stopping)
        m_changed.wait(&m_mutex);
    if (m_stopping) {
        lock.unlock();
        // Too late for its text: only the record's memory matters now.
        if (fz_context *context = cloneBaseContext()) {
            ky_render_drop_record(context, record);
            ky_drop_clone_context(context);
        }
        return;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_queue.append(Entry{page, record, ticket});
    m_changed.wakeAll();
}

bool KyPageTextWorker::pendingLocked(int page) const
{
    if (m_current == page)
        return true;
    for (const Entry &entry : m_queue) {
        if (entry.page == page)
            return true;
    }
    return false;
}

bool KyPageTextWorker::isPending(int page) const
{
    QMutexLocker lock(&m_mutex);
    return pendingLocked(page);
}

void KyPageTextWorker::holdUntilWaited()
{
    QMutexLocker lock(&m_mutex);
    m_held = true;
}

void KyPageTextWorker::releaseHoldLocked() const
{
    if (!m_held)
        return;
    m_held = false;
    m_changed.wakeAll();
}

void KyPageTextWorker::waitFor(int page) const
{
    QMutexLocker lock(&m_mutex);
    releaseHoldLocked();
    // Shutdown also ends the wait, so returning does not prove that the page was delivered.
    while (pendingLocked(page) && !m_stopping)
        m_changed.wait(&m_mutex);
}

void KyPageTextWorker::waitForIdle() const
{
    QMutexLocker lock(&m_mutex);
    releaseHoldLocked();
    while ((m_current >= 0 || !m_queue.isEmpty()) && !m_stopping)
        m_changed.wait(&m_mutex);
}

void KyPageTextWorker::run()
{
    // Every record is dropped with this thread's context, also those never read.
    fz_context *context = cloneBaseContext();
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            // Reached again only after m_deliver has returned, so waitFor keeps waiting until the
            // text is handed over.
            m_current = -1;
            m_changed.wakeAll();
            while ((m_queue.isEmpty() || m_held) && !m_stopping)
                m_changed.wait(&m_mutex);
            if (m_stopping) {
                const QList<Entry> left = std::exchange(m_queue, {});
                lock.unlock();
                for (const Entry &dropped : left) {
                    if (context)
                        ky_render_drop_record(context, dropped.record);
                }
                break;
            }
            entry = m_queue.takeFirst();
            // Set under the lock that took the entry, so pendingLocked never misses a page between
            // queue and hand.
            m_current = entry.page;
        }
        ky_page_text *text = context ? ky_render_record_text(context, entry.record) : nullptr;
        if (context)
            ky_render_drop_record(context, entry.record);
        // Runs without the mutex; a waitFor on this same page from inside it would block, as
        // m_current still names it.
        m_deliver(entry.page, text, entry.ticket);
    }
    if (context)
        ky_drop_clone_context(context);
}
