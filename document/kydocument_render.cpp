#include "kydocument.h"

#include "ky_context.h"
#include "ky_render.h"
#include "kypagecache.h"
#include "kypagetext.h"
#include "kyplatform_dpi.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSaveFile>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Rendering a part of a page and the page-image cache on disk. The render worker
// calls all of these on its own thread; QML and the page item call them on the
// GUI thread.

namespace {
// Images read back from the cache may be this large, in megabytes.
constexpr int kCacheReadLimitMb = 500;
} // namespace

QImage KyDocument::renderPageToImage(int pageNumber, double scale, bool isThumb, float width, float height,
                                     float pdfX, float pdfY, float pdfWidth, float pdfHeight)
{
    Q_UNUSED(scale) // names the cache file only
    ky_render_view view;
    view.page = pageNumber;
    view.view_w = pdfWidth;
    view.view_h = pdfHeight;
    view.x = pdfX;
    view.y = pdfY;
    view.w = width;
    view.h = height;
    view.dpi = KyPlatform::pageRenderDpi();
    view.with_annots = isThumb ? 1 : 0;

    const bool wantText = !hasPageText(pageNumber);
    QString error;
    QImage image;
    ky_page_text *text = nullptr;
    int status = KY_RENDER_BAD_REQUEST;
    {
        QMutexLocker engine(&m_engineMutex);
        const int count = m_engineDocument && !m_closed && m_isOpened ? countPagesLocked() : -1;
        if (count < 0) {
            error = QStringLiteral("文档未打开: ") + m_filePath;
        } else if (pageNumber < 0 || pageNumber >= count) {
            error = QStringLiteral("页面编号超出范围: ") + QString::number(pageNumber);
        } else if (fz_context *context = cloneBaseContext()) {
            ky_render_image rendered;
            status = ky_render_page_view(context, m_engineDocument, &view, wantText ? &text : nullptr, &rendered);
            if (status == KY_RENDER_OK) {
                const QImage wrapped(rendered.samples, rendered.width, rendered.height, rendered.stride,
                                     QImage::Format_RGB888);
                image = wrapped.copy();
                ky_render_image_drop(context, &rendered);
            }
            ky_drop_clone_context(context);
        }
    }
    if (!error.isEmpty()) {
        emit errorOccurred(error);
        return QImage();
    }
    if (status == KY_RENDER_BAD_REQUEST)
        qCDebug(lcDocument) << "render request without area:" << pageNumber << width << height << pdfWidth
                            << pdfHeight;
    if (wantText && text) {
        storePageText(pageNumber, text);
    }
    return image;
}

QString KyDocument::getImageCachePath(int pageNum, float scale, bool isThum, float width, float height, float pdfX,
                                      float pdfY)
{
    const QString folder = makeTempDir();
    // Without its folder the document renders without a disk cache.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(KyPageCache::fileName(pageNum, scale, isThum, width, height, pdfX, pdfY));
}

QString KyDocument::saveImageToFile(const QImage &image, int pageNum, float scale, bool isThumb, float width,
                                    float height, float pdfX, float pdfY)
{
    const QString path = getImageCachePath(pageNum, scale, isThumb, width, height, pdfX, pdfY);
    if (path.isEmpty())
        return QString();
    if (QFile::exists(path)) {
        qCWarning(lcDocument) << "文件已存在，跳过保存操作";
        return path;
    }
    bool written = false;
    if (!image.isNull()) {
        // Written beside its final name and renamed, so no reader ever meets half a file.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            QImageWriter writer(&file, "JPG");
            writer.setQuality(KyPageCache::kJpegQuality);
            written = writer.write(image) && file.commit();
            if (!written)
                qCWarning(lcDocument) << "cache file not written:" << path << writer.errorString();
        }
    }
    if (!written) {
        emit errorOccurred(QStringLiteral("保存图像失败"));
        return QString();
    }
    return path;
}

QImage KyDocument::getCachedPageImage(int pageNumber, float scale, bool isThumb, float width, float height,
                                      float pdfX, float pdfY, float pdfWidth, float pdfHeight)
{
    const QString path = getImageCachePath(pageNumber, scale, isThumb, width, height, pdfX, pdfY);
    if (!path.isEmpty() && QFile::exists(path)) {
        QImageReader::setAllocationLimit(kCacheReadLimitMb);
        QImageReader reader(path);
        const QImage cached = reader.read();
        if (!cached.isNull())
            return cached;
        // A damaged file would fail every later paint: drop it and render again.
        qCWarning(lcDocument) << "加载缓存图像失败，路径:" << path;
        QFile::remove(path);
    }
    const QImage image =
        renderPageToImage(pageNumber, double(scale), isThumb, width, height, pdfX, pdfY, pdfWidth, pdfHeight);
    if (!path.isEmpty())
        saveImageToFile(image, pageNumber, scale, isThumb, width, height, pdfX, pdfY);
    return image;
}
