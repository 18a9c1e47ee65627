#include "kydocument.h"

#include "ky_context.h"
#include "ky_render.h"
#include "ky_text.h"
#include "kymessagebox.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Searching the whole document, with navigation from hit to hit. All of it runs
// on the GUI thread; each page is searched on a context of its own under the
// engine lock, so that it never overlaps a rendering of this document.

namespace {
// The engine reports at most this many hit quads per page.
constexpr int kMaxHitsPerPage = 256;
} // namespace

void KyDocument::search(const QString &text)
{
    settleOpen();
    if (!m_isOpened)
        return;
    if (text.trimmed().isEmpty())
        return;
    if (text == m_lastSearchText && !m_searchHits.isEmpty()) {
        nextSearchResult();
        return;
    }
    clearSearch();
    m_lastSearchText = text;

    const QByteArray needle = text.toUtf8();
    const int count = getPageCount();
    std::vector<ky_search_hit> found(kMaxHitsPerPage);
    QList<search_hit_record> hits;
    for (int page = 0; page < count; ++page) {
        fz_context *context = cloneBaseContext();
        if (!context)
            continue;
        int n = -1;
        {
            QMutexLocker engine(&m_engineMutex);
            if (m_engineDocument && !m_closed)
                n = ky_text_search_page(context, m_engineDocument, page, needle.constData(), found.data(),
                                        kMaxHitsPerPage);
        }
        ky_drop_clone_context(context);
        if (n < 0) {
            qCDebug(lcDocument) << "page skipped by the search:" << page;
            continue;
        }
        for (int j = 0; j < n; ++j) {
            const ky_search_hit &hit = found[size_t(j)];
            hits.append({page, j, QRectF(QPointF(hit.x0, hit.y0), QPointF(hit.x1, hit.y1))});
        }
    }
    m_searchHits = hits;

    if (m_searchHits.isEmpty()) {
        KyMessageBox().warning(QString(), QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。"));
        emit errorOccurred(QStringLiteral("未找到匹配内容"));
        return;
    }
    // The first hit shown is the first at or after the page in view; none
    // there, the search wraps to the first of the document.
    const int fromPage = currentPage();
    m_searchIndex = 0;
    for (int i = 0; i < int(m_searchHits.size()); ++i) {
        if (m_searchHits.at(i).page >= fromPage) {
            m_searchIndex = i;
            break;
        }
    }
    const search_hit_record &hit = m_searchHits.at(m_searchIndex);
    emit searchResultLocated(hit.page, hit.rect);
}

void KyDocument::nextSearchResult()
{
    const int n = int(m_searchHits.size());
    if (n == 0)
        return;
    if (m_searchIndex + 1 == n)
        KyMessageBox().warning(QString(), QStringLiteral("Quillo 已完成搜索文档。未找到更多匹配项目。"));
    // The box ran an event loop: a search cleared meanwhile has nothing to step to.
    if (m_searchHits.isEmpty())
        return;
    m_searchIndex = (m_searchIndex + 1) % int(m_searchHits.size());
    const search_hit_record &hit = m_searchHits.at(m_searchIndex);
    emit searchResultLocated(hit.page, hit.rect);
}

void KyDocument::previousSearchResult()
{
    const int n = int(m_searchHits.size());
    if (n == 0)
        return;
    m_searchIndex = (n + m_searchIndex - 1) % n;
    const search_hit_record &hit = m_searchHits.at(m_searchIndex);
    emit searchResultLocated(hit.page, hit.rect);
}

void KyDocument::clearSearch()
{
    m_lastSearchText.clear();
    m_searchHits.clear();
    m_searchIndex = -1;
    emit searchCleared();
}
