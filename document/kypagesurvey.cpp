#include "kypagesurvey.h"

#include "ky_document_engine.h"
#include "ky_document_outline.h"
#include "ky_object_cache.h"
#include "ky_page_numbers.h"

#include <mupdf/fitz.h>

std::shared_ptr<KyPageSurvey> KyPageSurvey::start(ky_document_bytes *bytes, const QByteArray &magic,
                                                  const QByteArray &password)
{
    std::shared_ptr<KyPageSurvey> survey(new KyPageSurvey);
    if (!survey->begin(bytes, magic, password, &KyPageSurvey::read, "page survey"))
        return nullptr;
    return survey;
}

KyPageSurvey::Result KyPageSurvey::read(fz_context *ctx, fz_document *document, KyEngineJobBase &job)
{
    Result found;
    int sound = 0;
    found.count = ky_document_walk_page_tree(ctx, document, &sound);
    found.sound = sound != 0;
    // Each reading of every page below parses them again rather than
    // holding all of them parsed from one to the next.
    ky_document_release_objects(ctx, document);
    // Sizes and marks read from an unsound tree would not be those of the
    // pages the shown document ends up with; that document reads them itself.
    // Each page is read by its object number, so that what was parsed goes as
    // the reading goes on.
    int *numbers = nullptr;
    const bool numbered = found.count > 0 && found.sound && !job.cancelled()
        && ky_page_numbers(ctx, document, KY_MAX_PAGES, &numbers, &KyEngineJobBase::stopWhenCancelled, &job)
            == found.count;
    if (found.count > 0 && found.sound && !job.cancelled()) {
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
    if (found.count > 0 && found.sound && !job.cancelled()) {
        found.marks = QByteArray(found.count, '\0');
        auto *marks = reinterpret_cast<unsigned char *>(found.marks.data());
        const int read = numbered ? ky_document_numbered_marks(ctx, document, numbers, found.count, marks)
                                  : ky_document_annotated_pages(ctx, document, found.count, marks);
        if (read < 0)
            found.marks.clear();
        ky_document_release_objects(ctx, document);
    }
    fz_free(ctx, numbers);
    if (found.count > 0 && found.sound && !job.cancelled()) {
        ky_outline_entry *entries = nullptr;
        found.outlineCount = ky_document_load_outline(ctx, document, &entries);
        found.outline.reset(entries, [count = found.outlineCount](ky_outline_entry *loaded) {
            ky_document_free_outline(loaded, qMax(count, 0));
        });
    }
    return found;
}
