#include "kypdfthumbnailprovider.h"

KyPdfThumbnailProvider::KyPdfThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage KyPdfThumbnailProvider::requestImage(const QString &, QSize *, const QSize &)
{
    return QImage();
}
