#include "kydocument.h"

#include "ky_context.h"
#include "ky_object_cache.h"
#include "ky_render.h"
#include "kypagecache.h"
#include "kypagecachewriter.h"
#include "kypixelpool.h"
#include "kyplatform_dpi.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Rendering a part of a page and the page-image cache on disk. The render worker
// calls all of these on its own thread; QML and the page item call them on the
// GUI thread.

namespace {
// Images read back from the cache may be this large, in megabytes.
constexpr int kCacheReadLimitMb = 500;

// The engine draws straight into the image it hands out: no copy of the pixels,
// and memory that an earlier page already touched.
unsigned char *drawIntoImage(void *opaque, int width, int height, int *stride)
{
    QImage &image = *static_cast<QImage *>(opaque);
    image = KyPixelPool::rgbImage(width, height);
    if (image.isNull())
        return nullptr;
    *stride = int(image.bytesPerLine());
    return image.bits();
}
// A failure of the render worker reaches the views from the document's own
// thread: the QML engine then makes no relay object for it, and none is left
// pending when the document or the program ends while pages are drawn.
void announceError(KyDocument *document, const QString &text)
{
    if (QThread::currentThread() == document->thread()) {
        emit document->errorOccurred(text);
        return;
    }
    QMetaObject::invokeMethod(
        document, [document, text] { emit document->errorOccurred(text); }, Qt::QueuedConnection);
}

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

    // The text comes from the same recording, taken on the text worker's thread.
    const bool wantText = !hasPageText(pageNumber) && !m_textWorker->isPending(pageNumber);
    const quint64 textTicket = pageTextTicket();
    QString error;
    QImage image;
    ky_page_record *record = nullptr;
    int status = KY_RENDER_BAD_REQUEST;
    // Every engine call here, the page count included, runs on a context of
    // this thread's own: the base context belongs to the GUI thread.
    fz_context *context = cloneBaseContext();
    if (!context)
        return QImage();
    {
        // Only the recording reads the document; the drawing runs without the lock.
        QMutexLocker engine(&m_engineMutex);
        const int count = m_engineDocument && !m_closed && m_isOpened ? countPagesLocked(context) : -1;
        if (count < 0)
            error = QStringLiteral("文档未打开: ") + m_filePath;
        else if (pageNumber < 0 || pageNumber >= count)
            error = QStringLiteral("页面编号超出范围: ") + QString::number(pageNumber);
        else
            status = ky_render_record_page(context, m_engineDocument, pageNumber, &record);
        // The recording holds what drawing needs: once the objects parsed for
        // the pages drawn add up, those nothing uses any more go.
        if (count >= 0)
            ky_document_release_objects_if_many(context, m_engineDocument);
    }
    if (record) {
        status = ky_render_draw_record(context, record, &view, drawIntoImage, &image);
        if (wantText)
            m_textWorker->enqueue(pageNumber, record, textTicket);
        else
            ky_render_drop_record(context, record);
    }
    if (status != KY_RENDER_OK)
        image = QImage();
    ky_drop_clone_context(context);
    if (!error.isEmpty()) {
        announceError(this, error);
        return QImage();
    }
    if (status == KY_RENDER_BAD_REQUEST)
        qCDebug(lcDocument) << "render request without area:" << pageNumber << width << height << pdfWidth
                            << pdfHeight;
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
    const bool written = KyPageCacheWriter::writeJpeg(path, image);
    if (!written && !image.isNull())
        qCWarning(lcDocument) << "cache file not written:" << path;
    if (!written) {
        announceError(this, QStringLiteral("保存图像失败"));
        return QString();
    }
    return path;
}

QImage KyDocument::getCachedPageImage(int pageNumber, float scale, bool isThumb, float width, float height,
                                      float pdfX, float pdfY, float pdfWidth, float pdfHeight)
{
    // Taken before drawing: a clearing of the cache meanwhile keeps this
    // rendering of the old contents out of the new cache.
    const quint64 generation = m_cacheWriter->generation();
    const QString path = getImageCachePath(pageNumber, scale, isThumb, width, height, pdfX, pdfY);
    if (!path.isEmpty()) {
        const QImage waiting = m_cacheWriter->pending(path);
        if (!waiting.isNull())
            return waiting;
    }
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
    if (path.isEmpty())
        return image;
    if (image.isNull())
        saveImageToFile(image, pageNumber, scale, isThumb, width, height, pdfX, pdfY);
    else
        m_cacheWriter->enqueue(path, image, generation);
    return image;
}

void KyDocument::waitForCacheWrites()
{
    m_cacheWriter->waitForIdle();
    m_textWorker->waitForIdle();
}

quint64 KyDocument::pageCacheGeneration() const
{
    return m_cacheWriter->generation();
}
