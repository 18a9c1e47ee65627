#include "kypdfthumbnailprovider.h"

#include "kythumbnailresponse.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QtGlobal>

namespace {

// The pools of the providers alive. The image loader of a QML engine can hold
// its provider past the application's end; thumbnails are drawn and pictures
// loaded through Qt's plugins, which go with the application, so its end
// waits for every drawing still running.
QMutex livePoolsLock;
QList<QThreadPool *> livePools;

void finishLivePools()
{
    QMutexLocker locker(&livePoolsLock);
    for (QThreadPool *pool : std::as_const(livePools)) {
        pool->clear();
        pool->waitForDone();
    }
}

} // namespace

KyPdfThumbnailProvider::KyPdfThumbnailProvider()
{
    // Qt PDF draws one page at a time in the whole process; two threads keep one
    // busy drawing while the other reads cached files.
    m_pool.setMaxThreadCount(2);
    QMutexLocker locker(&livePoolsLock);
    livePools.append(&m_pool);
    // Called once per provider: the list of routines is emptied at each
    // application's end, and a second call finds nothing left to wait for.
    qAddPostRoutine(finishLivePools);
}

KyPdfThumbnailProvider::~KyPdfThumbnailProvider()
{
    {
        QMutexLocker locker(&livePoolsLock);
        livePools.removeOne(&m_pool);
    }
    m_pool.clear();
    m_pool.waitForDone();
}

QQuickImageResponse *KyPdfThumbnailProvider::requestImageResponse(const QString &id, const QSize &)
{
    return new KyThumbnailResponse(id, &m_pool);
}
