#ifndef KYPDFTHUMBNAILPROVIDER_H
#define KYPDFTHUMBNAILPROVIDER_H

#include <QQuickImageProvider>

// "image://pdfthumb/<path>?width=..&height=..&page=..": a small picture of a PDF
// page for the file lists, cached on disk. Runs on the thread that asks.
class KyPdfThumbnailProvider : public QQuickImageProvider
{
public:
    KyPdfThumbnailProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

#endif
