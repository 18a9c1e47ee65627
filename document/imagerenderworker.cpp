#include "imagerenderworker.h"

#include "kydocument.h"
#include "kyplatform_dpi.h"
#include "kystartup.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

Q_LOGGING_CATEGORY(lcRender, "quillo.render")

namespace {
ImageRenderWorker *g_worker = nullptr;
QThread *g_thread = nullptr;
bool g_stopped = false;
// Set when the worker is being stopped: the jobs still queued return at once.
std::atomic<bool> g_stopping{false};
std::atomic<int> g_postedJobs{0};
std::atomic<int> g_startedJobs{0};
std::atomic<int> g_finishedJobs{0};

// Counts a job as finished however it ends.
struct FinishedJob
{
    ~FinishedJob() { g_finishedJobs.fetch_add(1); }
};

// Documents known to the worker: a job runs only while its document still has
// the serial the job was posted with, so a destroyed document (or a new one at
// its address) never receives an old job.
QMutex g_documentsMutex;
QWaitCondition g_jobFinished;
QHash<KyDocument *, quint64> g_documentSerials;
quint64 g_nextSerial = 1;
KyDocument *g_runningFor = nullptr;

void stopAtExit()
{
    ImageRenderWorker::stop();
}
} // namespace

ImageRenderWorker::~ImageRenderWorker() = default;

ImageRenderWorker *ImageRenderWorker::ensure()
{
    if (g_worker || g_stopped)
        return g_worker;
    // The worker reads the screen's resolution through the value seen here.
    KyPlatform::pageRenderDpi();
    // Results travel queued to the GUI thread with their document.
    qRegisterMetaType<KyDocument *>();
    g_worker = new ImageRenderWorker;
    g_thread = new QThread;
    g_thread->setObjectName(QStringLiteral("ImageRenderWorker"));
    g_worker->moveToThread(g_thread);
    g_thread->start(QThread::InheritPriority);
    // Stopped before the documents close at shutdown; and at the latest when
    // the application object goes, for programs that never run the shutdown steps.
    KyStartup::addShutdownStep(&ImageRenderWorker::stop);
    qAddPostRoutine(stopAtExit);
    return g_worker;
}

void ImageRenderWorker::post(const Job &job)
{
    if (!job.document)
        return;
    // Items paint on the scene graph's thread: their jobs go through the GUI
    // thread, which alone starts the worker and reads the screen's resolution.
    // A document gone by then has its jobs dropped.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        const QPointer<KyDocument> document(job.document);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [document, job] {
                if (document)
                    post(job);
            },
            Qt::QueuedConnection);
        return;
    }
    ImageRenderWorker *worker = ensure();
    if (!worker)
        return;
    // The job renders at the resolution read here, on the GUI thread.
    KyPlatform::pageRenderDpi();
    quint64 serial;
    {
        QMutexLocker lock(&g_documentsMutex);
        serial = g_documentSerials.value(job.document);
        if (!serial) {
            serial = g_nextSerial++;
            g_documentSerials.insert(job.document, serial);
        }
    }
    g_postedJobs.fetch_add(1);
    QMetaObject::invokeMethod(
        worker, [worker, job, serial] { worker->run(job, serial); }, Qt::QueuedConnection);
}

void ImageRenderWorker::run(const Job &job, quint64 serial)
{
    const FinishedJob finished;
    if (g_stopping.load())
        return;
    {
        QMutexLocker lock(&g_documentsMutex);
        if (g_documentSerials.value(job.document) != serial)
            return;
        g_runningFor = job.document;
    }
    if (job.textOnly) {
        job.document->ensurePageText(job.page);
        QMutexLocker lock(&g_documentsMutex);
        g_runningFor = nullptr;
        g_jobFinished.wakeAll();
        return;
    }
    const quint64 generation = job.document->pageCacheGeneration();
    g_startedJobs.fetch_add(1);
    QImage image = job.document->getCachedPageImage(job.page, job.scale, job.isThumb, job.width, job.height,
                                                    job.pdfX, job.pdfY, job.pdfWidth, job.pdfHeight);
    // The items keep their pictures in the scene graph's own format. Made
    // here, the copy costs the window's thread nothing: a page's worth of new
    // memory can take it a tenth of a second on a busy machine.
    if (image.format() == QImage::Format_RGB888)
        image.convertTo(QImage::Format_RGB32);
    bool stillKnown;
    {
        QMutexLocker lock(&g_documentsMutex);
        g_runningFor = nullptr;
        stillKnown = g_documentSerials.value(job.document) == serial;
        g_jobFinished.wakeAll();
    }
    if (stillKnown)
        emit imageRendered(job.document, job.isThumb, job.page, int(job.width), int(job.height), job.tileX,
                           job.tileY, job.scale, image, generation);
}

void ImageRenderWorker::stop()
{
    if (g_stopped)
        return;
    g_stopped = true;
    if (!g_thread)
        return;
    qCDebug(lcRender) << "stopping the render worker";
    g_stopping.store(true);
    g_thread->quit();
    g_thread->wait();
    // The queued jobs go with the worker.
    delete g_worker;
    g_worker = nullptr;
    delete g_thread;
    g_thread = nullptr;
}

void ImageRenderWorker::forgetDocument(KyDocument *document)
{
    QMutexLocker lock(&g_documentsMutex);
    g_documentSerials.remove(document);
    while (g_runningFor == document)
        g_jobFinished.wait(&g_documentsMutex);
}

int ImageRenderWorker::postedJobs()
{
    return g_postedJobs.load();
}

int ImageRenderWorker::startedJobs()
{
    return g_startedJobs.load();
}

int ImageRenderWorker::finishedJobs()
{
    return g_finishedJobs.load();
}
