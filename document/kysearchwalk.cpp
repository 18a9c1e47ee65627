/*
 * Searches pages one by one on a worker thread and gathers the results in m_pending, which m_mutex
 * guards together with the offer state. After each page run() merges its hits and may call
 * m_ready; take() empties the batch and allows the next call. Because m_ready runs with m_mutex
 * held, it must not call take() itself but pass the signal on.
 */
#include "kysearchwalk.h"

#include "ky_context.h"
#include "ky_render.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcSearchWalk, "quillo.document.search")

namespace {
// Progress alone reaches the owner at most this often.
constexpr qint64 kReadyEveryMs = 50;
} // namespace

KySearchWalk::KySearchWalk(int pageCount, SearchPage searchPage, Ready ready)
    : m_pageCount(pageCount)
    , m_searchPage(std::move(searchPage))
    , m_ready(std::move(ready))
{
    m_sinceOffer.start();
    try {
        m_thread = std::thread(&KySearchWalk::run, this);
    } catch (const std::system_error &error) {
        // No thread: the walk ends at once, with nothing found.
        qCWarning(lcSearchWalk) << "no thread for the search:" << error.what();
        // Here m_ready runs on the constructing thread, before the constructor returns.
        QMutexLocker lock(&m_mutex);
        m_pending.finished = true;
        offerLocked(true);
    }
}

KySearchWalk::~KySearchWalk()
{
    // Set before joining, or the join would wait for all remaining pages.
    m_stopped.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

KySearchWalk::Batch KySearchWalk::take()
{
    QMutexLocker lock(&m_mutex);
    Batch batch;
    // Hits move out, while pagesDone remains a running total.
    batch.hits.swap(m_pending.hits);
    batch.pagesDone = m_pending.pagesDone;
    batch.finished = m_pending.finished;
    m_offered = false;
    return batch;
}

void KySearchWalk::offerLocked(bool now)
{
    // A page without hits 20 ms after the last offer stays silent; its count waits in m_pending.
    if (m_offered || (!now && m_sinceOffer.elapsed() < kReadyEveryMs))
        return;
    m_offered = true;
    m_sinceOffer.restart();
    if (m_ready)
        m_ready();
}

void KySearchWalk::run()
{
    // Without a context no page is searched, yet the end is still reported.
    fz_context *ctx = cloneBaseContext();
    QList<search_hit_record> found;
    for (int page = 0; ctx && page < m_pageCount && !m_stopped.load(std::memory_order_relaxed); ++page) {
        found.clear();
        if (!m_searchPage(ctx, page, found, m_stopped) && !m_stopped.load(std::memory_order_relaxed))
            qCDebug(lcSearchWalk) << "page skipped by the search:" << page;
        // Locked only for the merge, so take() never waits for a page search.
        QMutexLocker lock(&m_mutex);
        m_pending.hits += found;
        m_pending.pagesDone = page + 1;
        offerLocked(!found.isEmpty());
    }
    if (ctx)
        ky_drop_clone_context(ctx);
    if (m_stopped.load())
        return;
    QMutexLocker lock(&m_mutex);
    m_pending.finished = true;
    // An offer not taken yet hands the end over with it.
    offerLocked(true);
}
