#include "kystampprobe.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_page_numbers.h"
#include "kyplatform_memory.h"

#include <QLoggingCategory>

#include <algorithm>

#include <mupdf/fitz.h>

Q_LOGGING_CATEGORY(lcStampProbe, "quillo.document.stampprobe")

namespace {

// The probe keeps no drawn or decoded resources; its store only serves the
// engine's own look-ups while the pages are read.
constexpr unsigned long kProbeStoreBytes = 16ul << 20;
// Pages read between two checks whether the probe is still wanted.
constexpr int kPagesAStep = 256;

} // namespace

std::shared_ptr<KyStampProbe> KyStampProbe::start(ky_document_bytes *bytes, const QByteArray &magic,
                                                  const QByteArray &password)
{
    fz_context *ctx = baseContext();
    ky_document_bytes *own = ctx ? ky_document_share_bytes(ctx, bytes) : nullptr;
    if (!own)
        return nullptr;
    std::shared_ptr<KyStampProbe> probe(new KyStampProbe);
    try {
        probe->m_thread = std::thread(&KyStampProbe::run, probe.get(), own, magic, password);
    } catch (const std::system_error &error) {
        qCWarning(lcStampProbe) << "no thread for the stamp probe:" << error.what();
        ky_document_drop_bytes(ctx, own);
        return nullptr;
    }
    return probe;
}

KyStampProbe::~KyStampProbe()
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

void KyStampProbe::whenDone(std::function<void()> done)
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

int KyStampProbe::take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
    return m_found;
}

void KyStampProbe::finish(int found)
{
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_found = found;
        m_done = true;
        done = std::move(m_whenDone);
        m_whenDone = nullptr;
        // Called under the lock, so that the destructor, once it cleared the
        // callback, knows none is running.
        if (done)
            done();
    }
    m_doneChanged.notify_all();
}

void KyStampProbe::run(ky_document_bytes *bytes, QByteArray magic, QByteArray password)
{
    constexpr int kBoth = KY_STAMP_WATERMARK | KY_STAMP_HEADER_FOOTER;
    int found = 0;
    // A context of its own: its allocations never wait for those of the
    // threads that draw the pages.
    fz_context *ctx = newSolitaryContext(kProbeStoreBytes);
    fz_document *document = ctx ? ky_document_open_borrowed_bytes(ctx, bytes, magic.constData()) : nullptr;
    if (document && ky_document_authenticate(ctx, document, password.constData()) <= 0) {
        ky_document_drop(ctx, document);
        document = nullptr;
    }
    const auto cancelled = [this] { return m_cancelled.load(std::memory_order_relaxed); };
    if (document && !cancelled()) {
        const ky_walk_stop stop = [](void *probe) {
            return int(static_cast<KyStampProbe *>(probe)->m_cancelled.load(std::memory_order_relaxed));
        };
        int *numbers = nullptr;
        int count = ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, stop, this);
        // A tree the walk does not take (one that lists a node twice, say) is
        // made the one flat list the document the window shows reads.
        if (count < 0 && !cancelled() && ky_document_check_page_tree(ctx, document) > 0)
            count = ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, stop, this);
        if (count >= 0) {
            // Whether any page holds a stamp does not depend on the order, and
            // a page object listed many times is read once.
            std::sort(numbers, numbers + count);
            count = int(std::unique(numbers, numbers + count) - numbers);
            for (int first = 0; first < count && found != kBoth && !cancelled(); first += kPagesAStep)
                found |= ky_find_stamps_numbered(ctx, document, numbers + first, qMin(kPagesAStep, count - first),
                                                 kBoth & ~found);
            fz_free(ctx, numbers);
        } else if (!cancelled()) {
            // Pages that are no numbered objects are found by the engine's
            // own look-up.
            const int pages = ky_document_count_pages(ctx, document);
            for (int first = 0; first < pages && found != kBoth && !cancelled(); first += kPagesAStep)
                found |= ky_document_find_stamps_in(ctx, document, first, kPagesAStep, kBoth & ~found);
        }
    }
    if (ctx) {
        ky_document_drop(ctx, document);
        fz_drop_context(ctx);
    }
    // The bytes were shared under the base context's locks and are let go under them.
    if (fz_context *base = cloneBaseContext()) {
        ky_document_drop_bytes(base, bytes);
        fz_drop_context(base);
    }
    // What the pages' reading freed goes back to the system.
    KyPlatform::releaseFreeMemory();
    finish(found);
}
