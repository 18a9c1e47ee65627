#ifndef KYPDFTHUMBNAILPROVIDER_H
#define KYPDFTHUMBNAILPROVIDER_H

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

// "image://pdfthumb/<path>?width=..&height=..&page=..": a small picture of a PDF
// page for the file lists, cached on disk (see KyPdfThumbnail). Requests run on
// the provider's own threads, so a long list never blocks the GUI thread.
class KyPdfThumbnailProvider : public QQuickAsyncImageProvider
{
public:
    KyPdfThumbnailProvider();
    // Waits for the thumbnails being drawn.
    ~KyPdfThumbnailProvider() override;

    // Called by the QML engine on its image-loading thread; the work runs on
    // the provider's pool and the response finishes on that thread.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QThreadPool m_pool;
};

#endif
