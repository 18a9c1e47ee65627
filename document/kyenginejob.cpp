#include "kyenginejob.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "kyplatform_memory.h"

#include <QLoggingCategory>
#include <QMutex>

#include <mupdf/fitz.h>

Q_LOGGING_CATEGORY(lcEngineJob, "quillo.document.enginejob")

namespace {

// A job keeps no drawn or decoded resources; its store only serves the
// engine's own look-ups while the pages are read.
constexpr unsigned long kJobStoreBytes = 16ul << 20;
// The most a first reading's table of objects may spend on numbers that hold
// no object for a job to read the file again: the room of a million objects.
constexpr size_t kTableWasteLimit = KY_TABLE_WASTE_LIMIT;
// How long a step waits for the shown document's lock before it looks
// whether the job was dropped.
constexpr int kStepWaitMs = 10;

} // namespace

KyEngineJobBase::Step::Step(KyEngineJobBase &job)
    : m_lock(job.m_shownLock)
{
    if (!m_lock)
        return;
    while (!m_lock->tryLock(kStepWaitMs)) {
        if (job.cancelled()) {
            m_lock = nullptr;
            m_held = false;
            return;
        }
    }
    // Dropped while waiting: the document may be gone.
    if (job.cancelled()) {
        m_lock->unlock();
        m_lock = nullptr;
        m_held = false;
    }
}

KyEngineJobBase::Step::~Step()
{
    if (m_lock)
        m_lock->unlock();
}

int KyEngineJobBase::stopWhenCancelled(void *job)
{
    return int(static_cast<const KyEngineJobBase *>(job)->cancelled());
}

KyEngineJobBase::~KyEngineJobBase()
{
    stop();
}

bool KyEngineJobBase::begin(ky_document_bytes *bytes, const QByteArray &magic, const QByteArray &password,
                            Work work, const char *what, Shown shown)
{
    const size_t waste = ky_document_bytes_table_waste(bytes);
    if (waste > kTableWasteLimit) {
        if (!shown.document || !shown.lock) {
            qCInfo(lcEngineJob) << "no" << what << ": reading the file again would take" << (waste >> 20)
                                << "MB for object numbers that hold nothing";
            return false;
        }
        qCInfo(lcEngineJob) << "the" << what << "reads the shown document: reading the file again would take"
                            << (waste >> 20) << "MB for object numbers that hold nothing";
        m_shownLock = shown.lock;
        try {
            m_thread = std::thread(&KyEngineJobBase::runOnShown, this, shown.document, std::move(work));
        } catch (const std::system_error &error) {
            qCWarning(lcEngineJob) << "no thread for the" << what << ':' << error.what();
            return false;
        }
        return true;
    }
    fz_context *ctx = baseContext();
    ky_document_bytes *own = ctx ? ky_document_share_bytes(ctx, bytes) : nullptr;
    if (!own)
        return false;
    try {
        m_thread = std::thread(&KyEngineJobBase::run, this, own, magic, password, std::move(work));
    } catch (const std::system_error &error) {
        qCWarning(lcEngineJob) << "no thread for the" << what << ':' << error.what();
        ky_document_drop_bytes(ctx, own);
        return false;
    }
    return true;
}

void KyEngineJobBase::stop()
{
    m_cancelled.store(true, std::memory_order_relaxed);
    {
        // A callback that has not run yet will not run: its receiver may be
        // what is going away.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_whenDone = nullptr;
    }
    if (m_thread.joinable())
        m_thread.join();
}

void KyEngineJobBase::whenDone(std::function<void()> done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_done) {
        m_whenDone = std::move(done);
        return;
    }
    lock.unlock();
    if (done)
        done();
}

std::unique_lock<std::mutex> KyEngineJobBase::waitDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
    return lock;
}

bool KyEngineJobBase::finished()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void KyEngineJobBase::finish()
{
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        done = std::move(m_whenDone);
        m_whenDone = nullptr;
        // Called under the lock, so that stop(), once it cleared the callback,
        // knows none is running.
        if (done)
            done();
    }
    m_doneChanged.notify_all();
}

void KyEngineJobBase::runOnShown(fz_document *document, Work work)
{
    // The shown document was made with the base context's store and locks:
    // it is read with a clone of that context, one step at a time.
    if (fz_context *ctx = cloneBaseContext()) {
        if (!cancelled())
            work(ctx, document);
        fz_drop_context(ctx);
    }
    finish();
}

void KyEngineJobBase::run(ky_document_bytes *bytes, QByteArray magic, QByteArray password, Work work)
{
    // A context of its own: a job parses every page object, and on a clone
    // each of its allocations would take the engine's allocator lock in turn
    // with the threads that draw the pages.
    fz_context *ctx = newSolitaryContext(kJobStoreBytes);
    fz_document *document = ctx ? ky_document_open_borrowed_bytes(ctx, bytes, magic.constData()) : nullptr;
    if (document && ky_document_authenticate(ctx, document, password.constData()) <= 0) {
        ky_document_drop(ctx, document);
        document = nullptr;
    }
    if (document && !cancelled())
        work(ctx, document);
    if (ctx) {
        ky_document_drop(ctx, document);
        fz_drop_context(ctx);
    }
    // The bytes were shared under the base context's locks and are let go under them.
    if (fz_context *base = cloneBaseContext()) {
        ky_document_drop_bytes(base, bytes);
        fz_drop_context(base);
    }
    // What reading the pages parsed is free now; it goes back to the system
    // rather than staying with the process for as long as it runs.
    KyPlatform::releaseFreeMemory();
    finish();
}
