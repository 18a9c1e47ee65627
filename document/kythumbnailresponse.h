#ifndef KYTHUMBNAILRESPONSE_H
#define KYTHUMBNAILRESPONSE_H

#include <QFutureWatcher>
#include <QImage>
#include <QQuickImageResponse>

#include <atomic>
#include <memory>

class QThreadPool;

// One thumbnail request in flight. The picture is made on a pool thread; the
// response only collects it, so it may be cancelled or deleted at any time.
class KyThumbnailResponse : public QQuickImageResponse
{
    Q_OBJECT
public:
    KyThumbnailResponse(const QString &id, QThreadPool *pool);
    ~KyThumbnailResponse() override;

    // Responses not yet deleted by the image reader, in the whole process.
    static int inFlight();

    QQuickTextureFactory *textureFactory() const override;
    // A request not yet started is skipped.
    void cancel() override;

private:
    QFutureWatcher<QImage> m_watcher;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QImage m_image;
    static std::atomic_int s_inFlight;
};

#endif
