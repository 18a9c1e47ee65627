// The recording behind the watermark and header/footer windows: every change
// of the pages they make is one step of an engine journal, so previews replace
// each other without leaving objects behind, and cancelling takes back exactly
// what the window changed while the document's other unsaved changes stay.
// GUI thread only; each step holds the engine lock, and runs beside the
// window or here (kydocument_decorationrun.cpp).

#include "kydocument.h"

#include "kydecorationjob.h"
#include "kyheaderfootersetmodel.h"
#include "kymessagebox.h"
#include "kywatermarkmodel.h"
#include "ky_document_engine.h"
#include "rv_stamp_scan.h"
#include "rv_stamp_session.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutexLocker>

// Each recording is bracketed by beginDecorationEdit and one of three ends: finishDecorationEdit
// keeps the changed pages, cancelDecorationEdit restores pages, flags and models, and
// takeBackDecorationEdit undoes the pages alone. A non-null m_stampSession marks a recording under
// way, and the m_edit members hold the state a cancel returns to. Page changes arrive as jobs,
// whose bites become steps of that session, so jobs have to settle before a finish or cancel
// closes it.
Q_LOGGING_CATEGORY(lcDecorations, "quillo.forms.decorations")

bool KyDocument::beginDecorationEdit()
{
    settleOpen();
    // The file's own stamps are known before the pages change.
    finishStampProbe();
    // A second begin joins the recording under way and keeps its first snapshot, so a cancel still
    // goes back to the state before the first begin.
    if (m_stampSession)
        return true;
    {
        QMutexLocker engine(&m_engineMutex);
        pdf_document *pdf = m_engineDocument ? pdf_document_from_fz_document(m_engineContext, m_engineDocument)
                                             : nullptr;
        if (pdf)
            m_stampSession = rv_stamp_session_begin(m_engineContext, pdf);
    }
    if (!m_stampSession) {
        qCWarning(lcDecorations) << "changes of the window cannot be recorded";
        return false;
    }
    // The snapshot is taken only once the session exists: a failed begin leaves the m_edit members
    // untouched.
    m_editHaveWaterMark = m_haveWaterMark;
    m_editDeleteOriginWater = m_deleteOriginWater;
    m_editDeleteOriginHeader = m_deleteOriginHeader;
    // The copies belong to the document: a cancel makes them the models again,
    // the end of the recording lets them go.
    m_editWaterModel = m_waterMarkModel ? m_waterMarkModel->deepCopy() : nullptr;
    if (m_editWaterModel) {
        m_editWaterModel->setParent(this);
        m_editWaterModel->setScale(m_waterMarkModel->scale());
    }
    m_editHeaderModel = m_headerFooterSetModel ? m_headerFooterSetModel->deepCopy() : nullptr;
    if (m_editHeaderModel)
        m_editHeaderModel->setParent(this);
    emit decorationEditChanged();
    return true;
}

// Undoes the recorded steps and ends the recording, but leaves the stamp flags and the current
// models as they are. False means that nothing was being recorded.
bool KyDocument::takeBackDecorationEdit()
{
    if (!m_stampSession)
        return false;
    {
        QMutexLocker engine(&m_engineMutex);
        pdf_document *pdf = m_engineDocument ? pdf_document_from_fz_document(m_engineContext, m_engineDocument)
                                             : nullptr;
        // The undo can swap a page's objects back, so no page loaded from the present ones may
        // stay cached across it.
        dropCachedPagesLocked();
        if (pdf)
            rv_stamp_session_undo(m_engineContext, pdf, m_stampSession);
        dropDecorationEditLocked();
    }
    emit decorationEditChanged();
    return true;
}

void KyDocument::cancelDecorationEdit()
{
    if (!m_stampSession)
        return;
    // A preview still running is taken back with the rest; a change that is
    // kept runs to its end first.
    stopDecorationPreviews();
    settleDecorations();
    // Stays -1 when there is no PDF to undo in, which is then reported like a failed undo.
    int undone = -1;
    {
        QMutexLocker engine(&m_engineMutex);
        pdf_document *pdf = m_engineDocument ? pdf_document_from_fz_document(m_engineContext, m_engineDocument)
                                             : nullptr;
        if (pdf)
            undone = rv_stamp_session_undo(m_engineContext, pdf, m_stampSession);
        rv_stamp_session_end(m_engineContext, pdf, m_stampSession);
        m_stampSession = nullptr;
    }
    if (undone != 0) {
        qCWarning(lcDecorations) << "the window's changes could not be taken back";
        emit errorOccurred(QStringLiteral("无法撤销水印或页眉页脚的修改"));
    }
    m_haveWaterMark = m_editHaveWaterMark;
    m_deleteOriginWater = m_editDeleteOriginWater;
    m_deleteOriginHeader = m_editDeleteOriginHeader;
    // The copies become the document's models here. The m_edit pointers are cleared right after,
    // so a later dropDecorationEditLocked cannot delete models that are in use.
    setWaterMarkModel(m_editWaterModel);
    setHeaderFooterSetModel(m_editHeaderModel);
    m_editWaterModel = nullptr;
    m_editHeaderModel = nullptr;
    // Comes after the flags and models are back, so whoever hears its signals finds the restored
    // state.
    afterDecorationChange();
    emit decorationEditChanged();
}

void KyDocument::finishDecorationEdit()
{
    if (!m_stampSession)
        return;
    // A bite that runs without a session is stamped unrecorded, so the queued jobs end before the
    // session does.
    settleDecorations();
    {
        QMutexLocker engine(&m_engineMutex);
        pdf_document *pdf = m_engineDocument ? pdf_document_from_fz_document(m_engineContext, m_engineDocument)
                                             : nullptr;
        // The steps are counted while the session still exists; a recording without steps leaves
        // the flag alone.
        if (pdf && rv_stamp_session_steps(m_engineContext, pdf, m_stampSession) > 0)
            m_decorationGarbage = true;
        dropDecorationEditLocked();
    }
    emit decorationEditChanged();
}

// The caller holds m_engineMutex. Ends the session without undoing anything and discards the
// snapshot models.
void KyDocument::dropDecorationEditLocked()
{
    if (!m_stampSession)
        return;
    pdf_document *pdf = m_engineDocument ? pdf_document_from_fz_document(m_engineContext, m_engineDocument)
                                         : nullptr;
    rv_stamp_session_end(m_engineContext, pdf, m_stampSession);
    m_stampSession = nullptr;
    // Later, outside the engine lock.
    if (m_editWaterModel)
        m_editWaterModel->deleteLater();
    if (m_editHeaderModel)
        m_editHeaderModel->deleteLater();
    m_editWaterModel = nullptr;
    m_editHeaderModel = nullptr;
}

std::shared_ptr<KyDecorationJob> KyDocument::removeStampsJob(bool watermark, std::function<void(int failed)> then)
{
    int count = 0;
    {
        QMutexLocker engine(&m_engineMutex);
        if (m_engineDocument)
            count = countPagesLocked();
    }
    auto job = std::make_shared<KyDecorationJob>();
    job->name = watermark ? "remove watermark" : "remove header/footer";
    job->title = watermark ? QStringLiteral("正在删除水印") : QStringLiteral("正在删除页眉页脚");
    // Removing watermarks first takes back the recording's earlier steps, in the bite that starts
    // at page 0; removing headers and footers builds on them.
    job->undoEarlier = watermark;
    for (int index = 0; index < count; ++index)
        job->pages.append(index);
    const int kind = watermark ? RV_STAMP_WATERMARK : RV_STAMP_HEADER_FOOTER;
    // Only a negative engine result counts as a failed page.
    job->stampPage = [kind](fz_context *ctx, pdf_document *pdf, int page) {
        return rv_remove_page_stamps(ctx, pdf, page, kind) < 0 ? -1 : 0;
    };
    // A run the engine broke off reports at least one failure: with no failed page counted it
    // passes 1, with three it passes 3.
    job->finished = [then = std::move(then)](int failed, bool done) { then(done ? failed : qMax(failed, 1)); };
    return job;
}

// Works on the calling thread, which must not hold m_engineMutex. The job's callback runs before
// runDecorationNow returns, so the captured local is still alive. A document without pages gives
// 0.
int KyDocument::removeStampsFromAllPages(bool watermark)
{
    int failed = 0;
    runDecorationNow(removeStampsJob(watermark, [&failed](int count) { failed = count; }));
    return failed;
}

// Old renderings are dropped before pagesRestamped, so a view that repaints on the signal does not
// get them from the cache.
void KyDocument::afterDecorationChange()
{
    clearImgCache();
    emit pagesRestamped();
    clearPageText();
    loadFormsFromPdf();
    emit saveChanged();
    emit signDataChanged(0);
}

// Returns the image's path, or an empty string once the user has been told that it can't be read.
// A URL that is not a local file is tried as a plain path, so a bare path without a scheme works
// too.
QString KyDocument::waterImagePath(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !size.isValid() || size.isEmpty() || !reader.canRead()) {
        qCWarning(lcDecorations) << "无法加载图片:" << path;
        KyMessageBox().information(QString(), QStringLiteral("无法读取图片“%1”").arg(QFileInfo(path).fileName()));
        return QString();
    }
    return path;
}
