#include "kystampprobe.h"

#include "ky_document_engine.h"
#include "ky_object_cache.h"
#include "ky_page_numbers.h"

#include <algorithm>
#include <functional>

#include <mupdf/fitz.h>

namespace {

// Pages read between two checks whether the probe is still wanted.
constexpr int kPagesAStep = 256;

} // namespace

std::shared_ptr<KyStampProbe> KyStampProbe::start(ky_document_bytes *bytes, const QByteArray &magic,
                                                  const QByteArray &password, Shown shown)
{
    std::shared_ptr<KyStampProbe> probe(new KyStampProbe);
    if (!probe->begin(bytes, magic, password, &KyStampProbe::probe, "stamp probe", shown))
        return nullptr;
    return probe;
}

int KyStampProbe::probe(fz_context *ctx, fz_document *document, KyEngineJobBase &job)
{
    constexpr int kBoth = KY_STAMP_WATERMARK | KY_STAMP_HEADER_FOOTER;
    int found = 0;
    const ky_walk_stop stop = &KyEngineJobBase::stopWhenCancelled;
    // What the shown document parsed for the probe goes as it would after
    // drawing pages; a document of the probe's own lets go of it as it reads.
    const auto step = [&](const std::function<void()> &read) {
        KyEngineJobBase::Step held(job);
        if (!held.held())
            return;
        read();
        if (job.readsShownDocument())
            ky_document_release_objects_if_many(ctx, document);
    };
    int *numbers = nullptr;
    int count = -1;
    step([&] { count = ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, stop, &job); });
    // A tree the walk does not take (one that lists a node twice, say) is
    // made the one flat list the document the window shows reads; the shown
    // document's own was made so when it opened.
    if (count < 0 && !job.cancelled() && !job.readsShownDocument() && ky_document_check_page_tree(ctx, document) > 0)
        count = ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, stop, &job);
    if (count >= 0) {
        // Whether any page holds a stamp does not depend on the order, and
        // a page object listed many times is read once.
        std::sort(numbers, numbers + count);
        count = int(std::unique(numbers, numbers + count) - numbers);
        for (int first = 0; first < count && found != kBoth && !job.cancelled(); first += kPagesAStep)
            step([&] {
                found |= ky_find_stamps_numbered(ctx, document, numbers + first, qMin(kPagesAStep, count - first),
                                                 kBoth & ~found);
            });
        fz_free(ctx, numbers);
    } else if (!job.cancelled()) {
        // Pages that are no numbered objects are found by the engine's
        // own look-up.
        int pages = 0;
        step([&] { pages = ky_document_count_pages(ctx, document); });
        for (int first = 0; first < pages && found != kBoth && !job.cancelled(); first += kPagesAStep)
            step([&] { found |= ky_document_find_stamps_in(ctx, document, first, kPagesAStep, kBoth & ~found); });
    }
    return found;
}
