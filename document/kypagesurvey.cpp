#include "kypagesurvey.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_document_outline.h"
#include "ky_object_cache.h"
#include "ky_page_numbers.h"
#include "kyplatform_memory.h"

#include <QLoggingCategory>

#include <mupdf/fitz.h>

Q_LOGGING_CATEGORY(lcPageSurvey, "quillo.document.survey")

namespace {

// The survey keeps no drawn or decoded resources; its store only serves the
// engine's own look-ups while the pages are read.
constexpr unsigned long kSurveyStoreBytes = 16ul << 20;

} // namespace

std::shared_ptr<KyPageSurvey> KyPageSurvey::start(ky_document_bytes *bytes, const QByteArray &magic,
                                                  const QByteArray &password)
{
    fz_context *ctx = baseContext();
    ky_document_bytes *own = ctx ? ky_document_share_bytes(ctx, bytes) : nullptr;
    if (!own)
        return nullptr;
    std::shared_ptr<KyPageSurvey> survey(new KyPageSurvey);
    try {
        survey->m_thread = std::thread(&KyPageSurvey::run, survey.get(), own, magic, password);
    } catch (const std::system_error &error) {
        qCWarning(lcPageSurvey) << "no thread for the page survey:" << error.what();
        ky_document_drop_bytes(ctx, own);
        return nullptr;
    }
    return survey;
}

KyPageSurvey::~KyPageSurvey()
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

void KyPageSurvey::whenDone(std::function<void()> done)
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

KyPageSurvey::Result KyPageSurvey::take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
    return std::exchange(m_result, Result());
}

void KyPageSurvey::finish(Result result)
{
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = std::move(result);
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

void KyPageSurvey::run(ky_document_bytes *bytes, QByteArray magic, QByteArray password)
{
    Result found;
    // A context of its own: the survey parses every page object, and on a clone
    // each of its allocations would take the engine's allocator lock in turn
    // with the thread that draws the first page.
    fz_context *ctx = newSolitaryContext(kSurveyStoreBytes);
    fz_document *document = ctx ? ky_document_open_borrowed_bytes(ctx, bytes, magic.constData()) : nullptr;
    if (document && ky_document_authenticate(ctx, document, password.constData()) <= 0) {
        ky_document_drop(ctx, document);
        document = nullptr;
    }
    const auto cancelled = [this] { return m_cancelled.load(std::memory_order_relaxed); };
    if (document && !cancelled()) {
        int sound = 0;
        found.count = ky_document_walk_page_tree(ctx, document, &sound);
        found.sound = sound != 0;
        // Each reading of every page below parses them again rather than
        // holding all of them parsed from one to the next.
        ky_document_release_objects(ctx, document);
    }
    // Sizes and marks read from an unsound tree would not be those of the
    // pages the shown document ends up with; that document reads them itself.
    // Each page is read by its object number, so that what was parsed goes as
    // the reading goes on.
    int *numbers = nullptr;
    const auto stop = [](void *survey) {
        return int(static_cast<KyPageSurvey *>(survey)->m_cancelled.load(std::memory_order_relaxed));
    };
    const bool numbered = found.count > 0 && found.sound && !cancelled()
        && ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, stop, this) == found.count;
    if (found.count > 0 && found.sound && !cancelled()) {
        found.widths.resize(found.count);
        found.heights.resize(found.count);
        found.measured.resize(found.count);
        if (numbered)
            ky_document_numbered_extents(ctx, document, numbers, found.count, found.widths.data(),
                                         found.heights.data(), found.measured.data());
        else
            ky_document_page_extents(ctx, document, found.count, found.widths.data(), found.heights.data(),
                                     found.measured.data());
        ky_document_release_objects(ctx, document);
    }
    if (found.count > 0 && found.sound && !cancelled()) {
        found.marks = QByteArray(found.count, '\0');
        auto *marks = reinterpret_cast<unsigned char *>(found.marks.data());
        const int read = numbered ? ky_document_numbered_marks(ctx, document, numbers, found.count, marks)
                                  : ky_document_annotated_pages(ctx, document, found.count, marks);
        if (read < 0)
            found.marks.clear();
        ky_document_release_objects(ctx, document);
    }
    if (ctx)
        fz_free(ctx, numbers);
    if (found.count > 0 && found.sound && !cancelled()) {
        ky_outline_entry *entries = nullptr;
        found.outlineCount = ky_document_load_outline(ctx, document, &entries);
        found.outline.reset(entries, [count = found.outlineCount](ky_outline_entry *read) {
            ky_document_free_outline(read, qMax(count, 0));
        });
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
    // Reading the outline parsed every page at once; that memory is free now,
    // and would otherwise stay with the process for as long as it runs.
    KyPlatform::releaseFreeMemory();
    finish(std::move(found));
}
