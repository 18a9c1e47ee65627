// Stamping the pages beside the window: the watermark and header/footer jobs
// run one after the other on a KyDecorationRun, a bite of pages at a time
// under the engine lock, while the window answers; the GUI thread starts
// them, takes their progress through the event queue and finishes them. A
// preview still running when the next comes is stopped there, since the next
// takes back what it did anyway; a stamp that is kept runs to its end, and
// whatever edits or saves the document waits for it (settleOpen). Closing
// the document stops the run; what it did goes with the document.

#include "kydocument.h"

#include "kydecorationjob.h"
#include "kydecorationrun.h"
#include "kykeeppainting.h"
#include "rv_stamp_session.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcDecorations)

namespace {

using Step = std::function<void(fz_context *, pdf_document *)>;

void runStep(fz_context *ctx, pdf_document *pdf, void *opaque)
{
    (*static_cast<const Step *>(opaque))(ctx, pdf);
}

} // namespace

int KyDocument::decorationPageCount() const
{
    return m_runningDecoration ? int(m_runningDecoration->pages.size()) : 0;
}

QString KyDocument::decorationTitle() const
{
    return m_runningDecoration ? m_runningDecoration->title : QString();
}

bool KyDocument::decorationBite(fz_context *ctx, KyDecorationJob &job, int from, int to)
{
    pdf_document *pdf = m_engineDocument && !m_closed ? pdf_document_from_fz_document(ctx, m_engineDocument)
                                                      : nullptr;
    if (!pdf)
        return false;
    const Step step = [&job, from, to](fz_context *c, pdf_document *p) {
        for (int k = from; k < to; ++k) {
            if (job.stampPage(c, p, job.pages.at(k)) != 0)
                ++job.failed;
        }
    };
    if (!m_stampSession || !job.recorded) {
        step(ctx, pdf);
        return true;
    }
    // The step's pages may be swapped back by an undo: no page stays loaded.
    dropCachedPagesLocked(ctx);
    return rv_stamp_session_step(ctx, pdf, m_stampSession, job.name, job.undoEarlier && from == 0 ? 1 : 0,
                                 job.pages.at(from), job.pages.at(to - 1), runStep, const_cast<Step *>(&step))
        == 0;
}

void KyDocument::releaseDecorationJob(KyDecorationJob &job)
{
    if (!job.release)
        return;
    QMutexLocker engine(&m_engineMutex);
    job.release(m_engineContext);
    job.release = nullptr;
}

void KyDocument::runDecorationNow(const std::shared_ptr<KyDecorationJob> &job)
{
    finishStampProbe();
    const bool done = KyDecorationRun::runHere(
        m_engineMutex, m_engineContext, int(job->pages.size()),
        [this, job](fz_context *ctx, int from, int to) { return decorationBite(ctx, *job, from, to); });
    releaseDecorationJob(*job);
    if (job->finished)
        job->finished(job->failed, done);
}

void KyDocument::queueDecoration(std::shared_ptr<KyDecorationJob> job)
{
    // The file's own stamps are known before the pages change.
    finishStampProbe();
    if (job->undoEarlier && job->recorded && m_stampSession)
        stopDecorationPreviews();
    m_pendingDecorations.append(std::move(job));
    if (!m_decorationRun)
        startNextDecoration();
    emit decoratingChanged();
}

void KyDocument::startNextDecoration()
{
    if (m_decorationRun || m_pendingDecorations.isEmpty())
        return;
    m_runningDecoration = m_pendingDecorations.takeFirst();
    const std::shared_ptr<KyDecorationJob> job = m_runningDecoration;
    const quint64 serial = ++m_decorationSerial;
    m_decoratedPages = 0;
    // Busy but usable: a preview of one page is over before a cursor shows.
    if (job->pages.size() > 1)
        setDecorationCursor(true);
    qCDebug(lcDecorations) << "stamping beside the window:" << job->name << job->pages.size() << "pages";
    m_decorationRun = std::make_shared<KyDecorationRun>(
        m_engineMutex, int(job->pages.size()),
        [this, job](fz_context *ctx, int from, int to) { return decorationBite(ctx, *job, from, to); },
        [this, serial] {
            QMetaObject::invokeMethod(this, [this, serial] { takeDecorationProgress(serial); },
                                      Qt::QueuedConnection);
        });
    emit decorationProgressChanged();
}

void KyDocument::takeDecorationProgress(quint64 serial)
{
    // The progress of a run stopped since it was announced is not taken.
    if (!m_decorationRun || serial != m_decorationSerial)
        return;
    const KyDecorationRun::Progress progress = m_decorationRun->progress();
    m_decoratedPages = progress.done;
    if (!progress.finished) {
        emit decorationProgressChanged();
        return;
    }
    m_decorationRun.reset();
    const std::shared_ptr<KyDecorationJob> job = std::exchange(m_runningDecoration, nullptr);
    releaseDecorationJob(*job);
    if (progress.failed)
        qCWarning(lcDecorations) << "the stamping went wrong at page" << progress.done << "of" << progress.total
                                 << job->name;
    if (job->finished)
        job->finished(job->failed, !progress.failed);
    startNextDecoration();
    if (!isDecorating()) {
        setDecorationCursor(false);
        emit decorationProgressChanged();
        emit decoratingChanged();
        emit decorationFinished();
    }
}

void KyDocument::stopDecorationPreviews()
{
    m_pendingDecorations.removeIf([](const std::shared_ptr<KyDecorationJob> &job) { return job->preview; });
    if (!m_runningDecoration || !m_runningDecoration->preview)
        return;
    qCDebug(lcDecorations) << "a preview is replaced while it runs:" << m_runningDecoration->name;
    // Waits for the bite in hand: a few tens of milliseconds.
    m_decorationRun.reset();
    releaseDecorationJob(*std::exchange(m_runningDecoration, nullptr));
    startNextDecoration();
}

void KyDocument::stopDecorations(bool announce)
{
    if (!isDecorating())
        return;
    qCInfo(lcDecorations) << "the stamping of the pages stops with the document";
    m_pendingDecorations.clear();
    m_decorationRun.reset();
    if (m_runningDecoration)
        releaseDecorationJob(*std::exchange(m_runningDecoration, nullptr));
    setDecorationCursor(false);
    if (announce)
        emit decoratingChanged();
}

void KyDocument::settleDecorations()
{
    while (m_decorationRun) {
        const std::shared_ptr<KyDecorationRun> run = m_decorationRun;
        KyKeepPainting::run([run] { run->waitFinished(); });
        // The end may have been taken inside the wait already.
        if (m_decorationRun == run)
            takeDecorationProgress(m_decorationSerial);
    }
}

void KyDocument::setDecorationCursor(bool busy)
{
    if (busy == m_decorationCursor)
        return;
    m_decorationCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}
