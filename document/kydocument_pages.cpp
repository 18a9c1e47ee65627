#include "kydocument.h"

#include "ky_document_engine.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The page list, the page sizes and the close of the engine document.

void KyDocument::closeDocument()
{
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return;
    }
    qCDebug(lcDocument) << "关闭文档";
    clearImgCache();
    clearAllSignData();

    QMutexLocker engine(&m_engineMutex);
    // A render queued for this document checks these under the same lock.
    m_closed = true;
    dropCachedPagesLocked();
    ky_document_drop(m_engineContext, m_engineDocument);
    m_engineDocument = nullptr;
    ky_document_drop_bytes(m_engineContext, m_engineBytes);
    m_engineBytes = nullptr;
    ky_document_empty_store(m_engineContext);
    engine.unlock();

    QWriteLocker sizes(&m_pageSizesLock);
    m_hasPageSizes = false;
}

void KyDocument::dropCachedPagesLocked()
{
    for (fz_page *&page : m_pageCache) {
        ky_document_drop_page(m_engineContext, page);
        page = nullptr;
    }
    m_pageCache.clear();
}

int KyDocument::countPagesLocked()
{
    if (!m_engineDocument)
        return 0;
    if (m_pageCount > 0)
        return m_pageCount;
    const int count = ky_document_count_pages(m_engineContext, m_engineDocument);
    m_pageCount = qMax(count, 0);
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

float KyDocument::computeMaxExtent(bool wide)
{
    int count;
    {
        QMutexLocker engine(&m_engineMutex);
        count = countPagesLocked();
    }
    float largest = 0;
    for (int i = 0; i < count; ++i) {
        float width = 0;
        float height = 0;
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return 0;
        if (ky_document_page_extent(m_engineContext, m_engineDocument, i, &width, &height) == 0)
            largest = qMax(largest, wide ? width : height);
    }
    return largest;
}

float KyDocument::getMaxWidth()
{
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return 0;
        countPagesLocked();
        if (m_maxWidth > 0)
            return m_maxWidth;
    }
    m_maxWidth = computeMaxExtent(true);
    return m_maxWidth;
}

float KyDocument::getMaxHeight()
{
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return 0;
        countPagesLocked();
        if (m_maxHeight > 0)
            return m_maxHeight;
    }
    m_maxHeight = computeMaxExtent(false);
    return m_maxHeight;
}

int KyDocument::getPageRotate(int pageNumber)
{
    return m_pageRotations.value(pageNumber, 0);
}

void KyDocument::reloadPages()
{
    QHash<int, QSizeF> sizes;
    {
        QMutexLocker engine(&m_engineMutex);
        dropCachedPagesLocked();
        // Rotated, cropped or removed pages change the largest page sizes.
        m_maxWidth = 0;
        m_maxHeight = 0;
        const int count = ky_document_count_pages(m_engineContext, m_engineDocument);
        for (int i = 0; i < count; ++i) {
            float width = 0;
            float height = 0;
            // A damaged page stays unloaded and without size; the others load.
            fz_page *page = ky_document_load_page(m_engineContext, m_engineDocument, i, &width, &height);
            m_pageCache.append(page);
            if (page)
                sizes.insert(i, QSizeF(width, height));
            else
                qCWarning(lcDocument) << "page could not be loaded:" << i;
        }
    }
    QWriteLocker lock(&m_pageSizesLock);
    m_pageSizes = sizes;
    m_hasPageSizes = true;
}

fz_page *KyDocument::cachedPage(int pageIndex)
{
    QMutexLocker engine(&m_engineMutex);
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
