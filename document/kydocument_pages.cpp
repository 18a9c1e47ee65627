#include "kydocument.h"
#include "ky_document_engine.h"
#include "kyenginedrop.h"
#include "kypagesurvey.h"
#include "kystampprobe.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QVector>
#include <QReadLocker>
#include <QWriteLocker>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The page list, the page sizes and the close of the engine document.

void KyDocument::closeDocument()
{
    // A file still being read for this document is not opened any more, nor
    // searched.
    cancelOpenLater();
    // A stamping of the pages stops with the document; what it did goes too.
    stopDecorations(true);
    if (isSearching()) {
        stopSearchWalk();
        emit searchStateChanged();
    }
    dropPageSurvey();
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return;
    }
    qCDebug(lcDocument) << "关闭文档";
    {
        // A render queued for this document checks this under the same lock;
        // clearing the edits below starts no new reading of the closing file.
        QMutexLocker engine(&m_engineMutex);
        m_closed = true;
    }
    clearImgCache();
    clearAllSignData();

    QMutexLocker engine(&m_engineMutex);
    m_loadedPageCount.store(0, std::memory_order_release);
    dropCachedPagesLocked();
    dropDecorationEditLocked();
    // Nothing reaches the engine document from here on: it is freed beside
    // the window, which a large file would hold for a while.
    fz_document *document = std::exchange(m_engineDocument, nullptr);
    ky_document_bytes *bytes = std::exchange(m_engineBytes, nullptr);
    engine.unlock();
    KyEngineDrop::later(m_engineContext, document, bytes);

    QWriteLocker sizes(&m_pageSizesLock);
    m_hasPageSizes = false;
}

void KyDocument::dropCachedPagesLocked()
{
    dropCachedPagesLocked(m_engineContext);
}

void KyDocument::dropCachedPagesLocked(fz_context *ctx)
{
    for (fz_page *&page : m_pageCache) {
        ky_document_drop_page(ctx, page);
        page = nullptr;
    }
    m_pageCache.clear();
}

QByteArray KyDocument::annotatedPagesLocked(int count)
{
    if (count <= 0 || !m_engineDocument)
        return QByteArray();
    QByteArray marks(count, '\0');
    if (ky_document_annotated_pages(m_engineContext, m_engineDocument, count,
                                    reinterpret_cast<unsigned char *>(marks.data()))
        < 0)
        marks.fill(char(KY_PAGE_MARKUP | KY_PAGE_WIDGETS));
    return marks;
}

int KyDocument::countPagesLocked()
{
    return countPagesLocked(m_engineContext);
}

int KyDocument::countPagesLocked(fz_context *context)
{
    if (!m_engineDocument)
        return 0;
    if (m_pageCount > 0)
        return m_pageCount;
    const int count = ky_document_count_pages(context, m_engineDocument);
    m_pageCount = qMax(count, 0);
    m_loadedPageCount.store(m_pageCount, std::memory_order_release);
    // The page count was reset: pages were added, removed or changed, so the
    // largest page sizes are measured again.
    m_maxWidth = 0;
    m_maxHeight = 0;
    return m_pageCount;
}

int KyDocument::getPageCount()
{
    QMutexLocker engine(&m_engineMutex);
    return countPagesLocked();
}

QSizeF KyDocument::getPageSize(int pageIndex) const
{
    QReadLocker sizes(&m_pageSizesLock);
    if (!m_hasPageSizes)
        return QSizeF(-1, -1);
    return m_pageSizes.value(pageIndex, QSizeF(-1, -1));
}

QVariantList KyDocument::pageSizeTable() const
{
    const int count = loadedPageCount();
    QVariantList table;
    table.reserve(2 * count);
    QReadLocker sizes(&m_pageSizesLock);
    for (int i = 0; i < count; ++i) {
        const QSizeF size = m_hasPageSizes ? m_pageSizes.value(i, QSizeF(0, 0)) : QSizeF(0, 0);
        table.append(qMax<qreal>(size.width(), 0));
        table.append(qMax<qreal>(size.height(), 0));
    }
    return table;
}

float KyDocument::computeMaxExtent(bool wide)
{
    QMutexLocker engine(&m_engineMutex);
    if (!m_engineDocument)
        return 0;
    const int count = countPagesLocked();
    float &known = wide ? m_maxWidth : m_maxHeight;
    if (known > 0)
        return known;
    QVector<float> widths(count);
    QVector<float> heights(count);
    QVector<int> measured(count);
    ky_document_page_extents(m_engineContext, m_engineDocument, count, widths.data(), heights.data(),
                             measured.data());
    float largest = 0;
    for (int i = 0; i < count; ++i) {
        if (measured[i])
            largest = qMax(largest, wide ? widths[i] : heights[i]);
    }
    known = largest;
    return largest;
}

float KyDocument::getMaxWidth()
{
    return computeMaxExtent(true);
}

float KyDocument::getMaxHeight()
{
    return computeMaxExtent(false);
}

int KyDocument::getPageRotate(int pageNumber)
{
    return m_pageRotations.value(pageNumber, 0);
}

KyDocument::PageExtents KyDocument::measurePages(fz_context *ctx, fz_document *document, bool marks)
{
    PageExtents extents;
    const int count = qMax(ky_document_count_pages(ctx, document), 0);
    extents.count = count;
    // Sizes come from the page objects; a page loads on its first use, so
    // opening a long document does not wait for every page.
    extents.widths.resize(count);
    extents.heights.resize(count);
    extents.measured.resize(count);
    ky_document_page_extents(ctx, document, count, extents.widths.data(), extents.heights.data(),
                             extents.measured.data());
    if (marks && count > 0) {
        extents.marks = QByteArray(count, '\0');
        if (ky_document_annotated_pages(ctx, document, count, reinterpret_cast<unsigned char *>(extents.marks.data()))
            < 0)
            extents.marks.fill(char(KY_PAGE_MARKUP | KY_PAGE_WIDGETS));
    }
    return extents;
}

void KyDocument::reloadPages()
{
    PageExtents extents;
    {
        QMutexLocker engine(&m_engineMutex);
        dropCachedPagesLocked();
        extents = measurePages(m_engineContext, m_engineDocument, false);
        takePageCountLocked(extents);
    }
    takePageSizes(extents);
}

void KyDocument::takePageCountLocked(const PageExtents &extents)
{
    // The pages counted here are the document's pages until they change
    // again, and the largest of the sizes measured here is the largest page.
    const int count = extents.count;
    m_pageCount = count;
    m_maxWidth = 0;
    m_maxHeight = 0;
    m_loadedPageCount.store(count, std::memory_order_release);
    m_pageCache.fill(nullptr, count);
    for (int i = 0; i < count; ++i) {
        if (extents.measured[i]) {
            m_maxWidth = qMax(m_maxWidth, extents.widths[i]);
            m_maxHeight = qMax(m_maxHeight, extents.heights[i]);
        }
    }
}

void KyDocument::takePageSizes(const PageExtents &extents)
{
    QHash<int, QSizeF> sizes;
    sizes.reserve(extents.count);
    for (int i = 0; i < extents.count; ++i) {
        // A damaged page stays without size; the others are measured.
        if (extents.measured[i])
            sizes.insert(i, QSizeF(extents.widths[i], extents.heights[i]));
        else
            qCWarning(lcDocument) << "page could not be loaded:" << i;
    }
    QWriteLocker lock(&m_pageSizesLock);
    m_pageSizes = std::move(sizes);
    m_hasPageSizes = true;
}

void KyDocument::estimatePages(int count, const QSizeF &first)
{
    QHash<int, QSizeF> sizes;
    sizes.reserve(count);
    for (int i = 0; i < count; ++i)
        sizes.insert(i, first);
    {
        QMutexLocker engine(&m_engineMutex);
        dropCachedPagesLocked();
        m_pageCount = count;
        m_maxWidth = float(first.width());
        m_maxHeight = float(first.height());
        m_loadedPageCount.store(count, std::memory_order_release);
        m_pageCache.fill(nullptr, count);
    }
    QWriteLocker lock(&m_pageSizesLock);
    m_pageSizes = std::move(sizes);
    m_hasPageSizes = true;
}

bool KyDocument::takeSurveyedSizes(const QVector<float> &widths, const QVector<float> &heights,
                                   const QVector<int> &measured)
{
    const int count = int(measured.size());
    float widest = 0;
    float tallest = 0;
    QHash<int, QSizeF> sizes;
    sizes.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (!measured[i]) {
            qCWarning(lcDocument) << "page could not be loaded:" << i;
            continue;
        }
        sizes.insert(i, QSizeF(widths[i], heights[i]));
        widest = qMax(widest, widths[i]);
        tallest = qMax(tallest, heights[i]);
    }
    {
        QMutexLocker engine(&m_engineMutex);
        m_maxWidth = widest;
        m_maxHeight = tallest;
    }
    QWriteLocker lock(&m_pageSizesLock);
    const bool changed = sizes != m_pageSizes;
    m_pageSizes = std::move(sizes);
    m_hasPageSizes = true;
    return changed;
}

void KyDocument::dropPageSurvey()
{
    // Waits for the survey's and the stamp probe's threads: their callbacks
    // name this document.
    m_pageSurvey.reset();
    m_stampProbe.reset();
    m_stampProbePending = false;
}

fz_page *KyDocument::cachedPage(int pageIndex)
{
    QMutexLocker engine(&m_engineMutex);
    return cachedPageLocked(pageIndex);
}

fz_page *KyDocument::cachedPageLocked(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= m_pageCache.size()) {
        qCWarning(lcDocument) << "Page number out of range:" << pageIndex;
        return nullptr;
    }
    fz_page *&page = m_pageCache[pageIndex];
    if (!page) {
        float width = 0;
        float height = 0;
        page = ky_document_load_page(m_engineContext, m_engineDocument, pageIndex, &width, &height);
    }
    return page;
}
