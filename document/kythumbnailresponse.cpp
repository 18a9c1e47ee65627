/*
 * Makes one thumbnail on the given pool and hands it to Qt Quick as a texture. The watcher brings
 * the result back to the response's thread, where the image is stored before finished() tells the
 * engine to fetch it.
 */
#include "kythumbnailresponse.h"

#include "kypdfthumbnail.h"

#include <QtConcurrent>

std::atomic_int KyThumbnailResponse::s_inFlight{0};

KyThumbnailResponse::KyThumbnailResponse(const QString &id, QThreadPool *pool)
    : m_cancelled(std::make_shared<std::atomic_bool>(false))
{
    ++s_inFlight;
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        if (m_watcher.future().resultCount() > 0)
            m_image = m_watcher.result();
        emit finished();
    });
    // The task holds the flag and the id but not this, so it can outlast the response.
    const std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
    m_watcher.setFuture(QtConcurrent::run(pool, [id, cancelled] {
        if (cancelled->load())
            return QImage();
        return KyPdfThumbnail::thumbnail(id);
    }));
}

KyThumbnailResponse::~KyThumbnailResponse()
{
    --s_inFlight;
}

int KyThumbnailResponse::inFlight()
{
    return s_inFlight.load();
}

QQuickTextureFactory *KyThumbnailResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

void KyThumbnailResponse::cancel()
{
    m_cancelled->store(true);
}
