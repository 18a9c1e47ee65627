// Cropping pages: a crop box given as fractions of each page's displayed size.

#include "kydocument.h"

#include "ky_document_engine.h"
#include "rv_page_ops.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcPageOps)

namespace {

bool isFraction(float value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

// Sets the crop box of the pages startPage .. endPage that pageType takes (0 odd
// page numbers, 1 even ones, 2 all) to the rectangle that starts at
// (xScale, yScale) of the page's displayed width and height and is widthScale by
// heightScale of them in size. The change stays in the open document until the
// next save. Pages outside the document are skipped.
void KyDocument::cropPage(int startPage, int endPage, int pageType, float xScale, float yScale,
                          float widthScale, float heightScale)
{
    settleOpen();
    const bool sound = isFraction(xScale) && isFraction(yScale) && isFraction(widthScale)
        && isFraction(heightScale) && widthScale > 0 && heightScale > 0
        // A frame reaching past the page is refused; rounding at the far edge is not.
        && xScale + widthScale <= 1.0001f && yScale + heightScale <= 1.0001f;
    if (!sound) {
        qCWarning(lcPageOps) << "裁剪区域无效:" << xScale << yScale << widthScale << heightScale;
        emit pageOperationFailed(QStringLiteral("裁剪区域无效"));
        return;
    }

    int cropped = 0;
    if (startPage <= endPage) {
        dropPagesBeforePageChange();
        QMutexLocker engine(&m_engineMutex);
        pdf_document *pdf = pdf_document_from_fz_document(m_engineContext, m_engineDocument);
        const int count = countPagesLocked();
        for (int page = qMax(startPage, 0); page <= endPage; ++page) {
            const bool taken = pageType == 2 || (pageType == 0 && page % 2 == 0)
                || (pageType == 1 && page % 2 == 1);
            if (!taken)
                continue;
            float width = 0;
            float height = 0;
            if (!pdf || page >= count
                || ky_document_page_extent(m_engineContext, m_engineDocument, page, &width, &height) != 0) {
                qCWarning(lcPageOps, "Failed to load page %d", page);
                continue;
            }
            // Page coordinates start at the top left corner of the displayed page;
            // the far edges are clamped so that rounding never reaches past them.
            const fz_rect rect = {width * xScale, height * yScale,
                                  std::min(width, width * (xScale + widthScale)),
                                  std::min(height, height * (yScale + heightScale))};
            if (rv_crop_page(m_engineContext, pdf, page, rect) == 0)
                ++cropped;
        }
    }
    qCDebug(lcPageOps) << "裁剪页面数:" << cropped;

    if (readerType() != KySignType::Normal) {
        if (readerType() == KySignType::EditCrop)
            removeCropData();
        m_readerType = KySignType::Normal;
        emit readerTypeChanged(readerType());
    }
    if (cropped > 0)
        m_pagesCropped = true;
    removeCropData();
    refreshAfterPageChange();
    emit cropPageFinished();
    emit pageRotateChanged();
    emit signDataChanged(0);
    emit saveChanged();
}
