#include "kydocument.h"

#include "ky_text.h"
#include "kysearchwalk.h"

#include <QLoggingCategory>

#include <vector>

// Searching the whole document, with navigation from hit to hit. The walk
// over the pages runs on a thread of its own (KySearchWalk), each page under
// the engine lock on its own, so the window answers and the pages in view are
// drawn while it goes; its hits arrive here, on the GUI thread, in batches
// through the event queue. The first hit at or after the page in view is shown
// as soon as it is found. What the search has to say (nothing found, no more
// hits) is written into the search bar, never in a box: a box's event loop
// would run while the search bar's handler is still on the stack, and a tab
// closed in it would take the bar away under that handler.

namespace {
// The engine reports at most this many hit quads per page.
constexpr int kMaxHitsPerPage = 256;
// How long a page waits for the engine lock before it looks whether the
// search was given up.
constexpr int kLockWaitMs = 10;

const QString kNoMatch = QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。");
const QString kNoMore = QStringLiteral("Quillo 已完成搜索文档。未找到更多匹配项目。");
} // namespace

void KyDocument::search(const QString &text)
{
    if (!m_isOpened)
        return;
    if (text.trimmed().isEmpty())
        return;
    if (text == m_lastSearchText && (!m_searchHits.isEmpty() || isSearching())) {
        nextSearchResult();
        return;
    }
    clearSearch();
    m_lastSearchText = text;
    m_searchFromPage = currentPage();
    if (surveyPending()) {
        // The file just opened is still being surveyed: the walk begins once
        // the survey is applied, and the window does not wait for it here.
        m_searchWaitsForOpen = connect(this, &KyDocument::openSettled, this, [this] { startSearchWalk(); },
                                       Qt::SingleShotConnection);
        emit searchStateChanged();
        return;
    }
    startSearchWalk();
}

void KyDocument::startSearchWalk()
{
    m_searchWaitsForOpen = {};
    const QByteArray needle = m_lastSearchText.toUtf8();
    const auto searchPage = [this, needle](fz_context *ctx, int page, QList<search_hit_record> &hits,
                                           const std::atomic<bool> &stopped) {
        std::vector<ky_search_hit> found(kMaxHitsPerPage);
        while (!m_engineMutex.tryLock(kLockWaitMs)) {
            if (stopped.load())
                return false;
        }
        int n = -1;
        if (!stopped.load() && m_engineDocument && !m_closed)
            n = ky_text_search_page(ctx, m_engineDocument, page, needle.constData(), found.data(), kMaxHitsPerPage);
        m_engineMutex.unlock();
        for (int j = 0; j < n; ++j) {
            const ky_search_hit &hit = found[size_t(j)];
            hits.append({page, j, QRectF(QPointF(hit.x0, hit.y0), QPointF(hit.x1, hit.y1))});
        }
        return n >= 0;
    };
    const quint64 walk = ++m_searchWalkSerial;
    const auto ready = [this, walk] {
        QMetaObject::invokeMethod(this, [this, walk] { takeSearchBatch(walk); }, Qt::QueuedConnection);
    };
    m_searchedPages = 0;
    // The count kept of the open document: the window's thread does not wait
    // for the engine lock here, which a rendering may hold.
    const int pages = loadedPageCount() > 0 ? loadedPageCount() : getPageCount();
    m_searchWalk = std::make_unique<KySearchWalk>(pages, searchPage, ready);
    emit searchStateChanged();
}

void KyDocument::takeSearchBatch(quint64 walk)
{
    // A batch of a walk given up since it was announced is not taken.
    if (!m_searchWalk || walk != m_searchWalkSerial)
        return;
    KySearchWalk::Batch batch = m_searchWalk->take();
    const int before = int(m_searchHits.size());
    m_searchHits += batch.hits;
    m_searchedPages = batch.pagesDone;
    // The first hit shown is the first at or after the page in view...
    if (m_searchIndex < 0) {
        for (int i = before; i < int(m_searchHits.size()); ++i) {
            if (m_searchHits.at(i).page >= m_searchFromPage) {
                locateSearchHit(i);
                break;
            }
        }
    }
    if (!batch.finished) {
        emit searchStateChanged();
        return;
    }
    m_searchWalk.reset();
    emit searchStateChanged();
    if (m_searchHits.isEmpty()) {
        setSearchNotice(kNoMatch);
        emit errorOccurred(QStringLiteral("未找到匹配内容"));
        return;
    }
    // ...none there, the search wraps to the first of the document.
    if (m_searchIndex < 0)
        locateSearchHit(0);
}

void KyDocument::nextSearchResult()
{
    const int n = int(m_searchHits.size());
    if (n == 0)
        return;
    if (m_searchIndex + 1 < n) {
        locateSearchHit(m_searchIndex + 1);
        return;
    }
    // The last hit found so far is not the last while the walk goes on.
    if (isSearching())
        return;
    locateSearchHit(0);
    setSearchNotice(kNoMore);
}

void KyDocument::previousSearchResult()
{
    const int n = int(m_searchHits.size());
    if (n == 0)
        return;
    locateSearchHit(m_searchIndex <= 0 ? n - 1 : m_searchIndex - 1);
}

void KyDocument::clearSearch()
{
    stopSearchWalk();
    m_lastSearchText.clear();
    m_searchHits.clear();
    m_searchIndex = -1;
    m_searchedPages = 0;
    m_searchNotice.clear();
    emit searchStateChanged();
    emit searchCleared();
}

void KyDocument::stopSearchWalk()
{
    disconnect(m_searchWaitsForOpen);
    m_searchWaitsForOpen = {};
    // Waits for the page in hand at most; batches already announced are
    // not taken (their walk's number is gone).
    m_searchWalk.reset();
    ++m_searchWalkSerial;
}

void KyDocument::locateSearchHit(int index)
{
    m_searchIndex = index;
    if (!m_searchNotice.isEmpty()) {
        m_searchNotice.clear();
        emit searchStateChanged();
    }
    const search_hit_record &hit = m_searchHits.at(index);
    emit searchResultLocated(hit.page, hit.rect);
}

void KyDocument::setSearchNotice(const QString &text)
{
    if (m_searchNotice == text)
        return;
    m_searchNotice = text;
    emit searchStateChanged();
}

int KyDocument::searchPageCount() const
{
    return m_searchWalk ? m_searchWalk->pageCount() : 0;
}
