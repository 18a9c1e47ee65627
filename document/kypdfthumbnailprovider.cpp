#include "kypdfthumbnailprovider.h"

#include "kythumbnailresponse.h"

#include <QtGlobal>

KyPdfThumbnailProvider::KyPdfThumbnailProvider()
{
    // Qt PDF draws one page at a time in the whole process; two threads keep one
    // busy drawing while the other reads cached files.
    m_pool.setMaxThreadCount(2);
}

KyPdfThumbnailProvider::~KyPdfThumbnailProvider()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QQuickImageResponse *KyPdfThumbnailProvider::requestImageResponse(const QString &id, const QSize &)
{
    return new KyThumbnailResponse(id, &m_pool);
}
