// Text and picture watermarks on the open document: measuring the text for the
// window, stamping one page (a preview) or all pages, and removing them. The
// jobs are made on the GUI thread and run beside the window
// (kydocument_decorationrun.cpp) or, for a caller that waits, on the GUI
// thread; the engine lock is held around each bite of pages and released
// before any signal or box.

#include "kydocument.h"

#include "kydecorationjob.h"
#include "kywatermarkmodel.h"
#include "rv_stamp_session.h"
#include "rv_text_measure.h"
#include "rv_watermark.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcWatermark, "quillo.forms.watermark")

float KyDocument::getWaterTextWidth()
{
    if (!m_waterMarkModel || !m_engineContext)
        return 0;
    const QByteArray text = m_waterMarkModel->textContent().toUtf8();
    const float width = get_text_width(m_engineContext, m_waterMarkModel->fontSize(), text.constData());
    m_waterMarkModel->setTextWidth(width);
    return width;
}

float KyDocument::getWaterFontHeight()
{
    if (!m_waterMarkModel || !m_engineContext)
        return 0;
    float baseline = 0;
    const float height = get_text_height(m_engineContext, m_waterMarkModel->fontSize(), &baseline);
    m_waterMarkModel->setBaseOffline(baseline);
    m_waterMarkModel->setFontH(height);
    return height;
}

void KyDocument::updateWaterMarkToDocument(int pageNum)
{
    settleOpen();
    qCDebug(lcWatermark) << "updateWaterMarkToDocument-1";
    if (const std::shared_ptr<KyDecorationJob> job = waterMarkJob(pageNum))
        runDecorationNow(job);
}

void KyDocument::previewWaterMark(int page)
{
    settleSurvey();
    const std::shared_ptr<KyDecorationJob> job = waterMarkJob(page);
    if (!job)
        return;
    job->preview = true;
    const auto finished = job->finished;
    job->finished = [this, finished](int failed, bool done) {
        finished(failed, done);
        afterDecorationChange();
    };
    queueDecoration(job);
}

void KyDocument::applyWaterMark()
{
    settleSurvey();
    const std::shared_ptr<KyDecorationJob> job = waterMarkJob(-1);
    if (!job) {
        afterDecorationChange();
        finishDecorationEdit();
        return;
    }
    const auto finished = job->finished;
    job->finished = [this, finished](int failed, bool done) {
        finished(failed, done);
        afterDecorationChange();
        finishDecorationEdit();
    };
    queueDecoration(job);
}

std::shared_ptr<KyDecorationJob> KyDocument::waterMarkJob(int pageNum)
{
    KyWaterMarkModel *model = m_waterMarkModel;
    if (!model)
        return nullptr;

    const QByteArray text = model->textContent().toUtf8();
    const int fontSize = model->fontSize();
    const int colour = int(hexColorToArgb(model->fontColor()));
    const float opacity = float(model->opacity()) / 100.0f;
    const float scale = float(model->scale()) / 100.0f;
    const float xMargin = float(model->xMargin());
    const float yMargin = float(model->yMargin());
    const int rotation = model->rotationAngle();
    const int overlay = model->position() == KyWaterMarkModel::AbovePage ? 1 : 0;
    const int tiled = model->mode() == KyWaterMarkModel::Tiling ? 1 : 0;
    const bool picture = model->textOrPic() == 2;
    const QString imagePath = model->imagePath();

    int pageCount = 0;
    {
        QMutexLocker engine(&m_engineMutex);
        if (m_engineDocument)
            pageCount = countPagesLocked();
    }

    const bool stamping = picture ? !imagePath.isEmpty() : (!text.isEmpty() && model->textOrPic() == 1);
    if (!stamping) {
        if (!picture)
            qCDebug(lcWatermark) << "updateWaterMarkToDocument-3";
        // An empty watermark takes away what was stamped, never the file's own
        // watermark while it is untouched.
        if (haveOriginWater() && !m_deleteOriginWater)
            return nullptr;
        return removeStampsJob(true, [this](int failed) {
            if (m_waterMarkModel) {
                m_waterMarkModel->setTextContent(QString());
                m_waterMarkModel->setImagePath(QString());
            }
            if (failed > 0)
                emit errorOccurred(QStringLiteral("有 %1 页未能删除水印").arg(failed));
        });
    }

    auto job = std::make_shared<KyDecorationJob>();
    job->undoEarlier = true;
    if (picture) {
        // A picture that cannot be read changes nothing.
        if (waterImagePath(QUrl::fromLocalFile(imagePath)).isEmpty())
            return nullptr;
        job->name = "picture watermark";
        job->title = QStringLiteral("正在添加图片水印");
        for (int index = 0; index < pageCount; ++index)
            job->pages.append(index);
        // The picture is read and added once, with the first page, then drawn
        // on each; one that fails fails every page.
        struct Picture
        {
            rv_image_watermark *watermark = nullptr;
            bool broken = false;
        };
        const auto shared = std::make_shared<Picture>();
        const QByteArray path = QFile::encodeName(imagePath);
        job->stampPage = [shared, path, tiled, scale, xMargin, yMargin, rotation, overlay,
                          opacity](fz_context *ctx, pdf_document *pdf, int page) {
            if (!shared->watermark && !shared->broken) {
                shared->watermark = rv_image_watermark_new(ctx, pdf, path.constData(), tiled, scale, xMargin,
                                                           yMargin, float(rotation), overlay, opacity);
                shared->broken = !shared->watermark;
            }
            if (shared->broken)
                return -1;
            // A page that fails ends the picture's stamping, as it always has.
            if (rv_image_watermark_stamp(ctx, pdf, shared->watermark, page) != 0) {
                shared->broken = true;
                return -1;
            }
            return 0;
        };
        job->release = [shared](fz_context *ctx) {
            rv_image_watermark_drop(ctx, shared->watermark);
            shared->watermark = nullptr;
        };
    } else {
        qCDebug(lcWatermark) << "updateWaterMarkToDocument-2";
        const bool onePage = pageNum >= 0;
        if (onePage && pageNum >= pageCount)
            return nullptr;
        job->name = onePage ? "watermark preview" : "text watermark";
        job->title = QStringLiteral("正在添加水印");
        for (int index = onePage ? pageNum : 0; index < (onePage ? pageNum + 1 : pageCount); ++index)
            job->pages.append(index);
        job->stampPage = [text, fontSize, colour, opacity, xMargin, yMargin, rotation, overlay,
                          tiled](fz_context *ctx, pdf_document *pdf, int page) {
            return rv_add_text_watermark(ctx, pdf, page, text.constData(), fontSize, colour, opacity, xMargin,
                                         yMargin, rotation, overlay, tiled)
                       != 0
                ? -1
                : 0;
        };
    }
    job->finished = [this, picture, pageCount](int failed, bool done) {
        // A picture fails as a whole.
        if (picture && failed > 0)
            failed = pageCount > 0 ? pageCount : 1;
        if (!done || failed > 0) {
            qCWarning(lcWatermark) << "watermark not stamped on" << failed << "pages";
            emit errorOccurred(picture ? QStringLiteral("图片水印添加失败") : QStringLiteral("水印添加失败"));
            if (!done)
                return;
        }
        m_haveWaterMark = true;
        if (haveOriginWater())
            m_deleteOriginWater = true;
    };
    return job;
}

void KyDocument::clearWaterMark()
{
    settleOpen();
    // Removal is for good: the window's previews go first, and cancelling in the
    // window afterwards does not bring the watermark back.
    const bool recording = takeBackDecorationEdit();
    const int failed = removeStampsFromAllPages(true);
    if (m_waterMarkModel) {
        m_waterMarkModel->setTextContent(QString());
        m_waterMarkModel->setImagePath(QString());
    }
    m_deleteOriginWater = true;
    m_haveWaterMark = haveOriginWater();
    if (failed > 0)
        emit errorOccurred(QStringLiteral("有 %1 页未能删除水印").arg(failed));
    afterDecorationChange();
    if (recording)
        beginDecorationEdit();
}

void KyDocument::clearWaterMarkLater()
{
    settleSurvey();
    // The previews are taken back below; a change that is kept ends first.
    stopDecorationPreviews();
    settleDecorations();
    // Removal is for good: the window's previews go first, and a recording
    // begun afresh before the pages are cleared does not hold the removal, so
    // cancelling in the window afterwards does not bring the watermark back.
    const bool recording = takeBackDecorationEdit();
    const std::shared_ptr<KyDecorationJob> job = removeStampsJob(true, [this](int failed) {
        if (failed > 0)
            emit errorOccurred(QStringLiteral("有 %1 页未能删除水印").arg(failed));
        afterDecorationChange();
    });
    job->recorded = false;
    if (m_waterMarkModel) {
        m_waterMarkModel->setTextContent(QString());
        m_waterMarkModel->setImagePath(QString());
    }
    m_deleteOriginWater = true;
    m_haveWaterMark = haveOriginWater();
    if (recording)
        beginDecorationEdit();
    queueDecoration(job);
}
