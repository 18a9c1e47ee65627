#ifndef KYPAGESURVEY_H
#define KYPAGESURVEY_H

#include "kyenginejob.h"

#include <QVector>

#include <memory>

typedef struct ky_outline_entry ky_outline_entry;

// What a survey finds.
struct KyPageSurveyResult
{
    // Pages the tree really holds; -1 when the file could not be read.
    int count = -1;
    // Whether the engine's own page look-up sees those same pages.
    bool sound = false;
    // Each page's extent, read only from a sound tree; measured[i] is 0
    // for a page that could not be measured.
    QVector<float> widths;
    QVector<float> heights;
    QVector<int> measured;
    // Each page's KY_PAGE_MARKUP and KY_PAGE_WIDGETS bits; empty when they
    // could not be read.
    QByteArray marks;
    // The outline as ky_document_load_outline reads it; count -1 when it
    // was not read.
    std::shared_ptr<ky_outline_entry> outline;
    int outlineCount = -1;
};

// What a second reading of an opened file finds of all its pages: the page
// tree's check, every page's size, which pages carry annotations or widgets,
// and the outline. Opening trusts the page count the file claims and shows page
// 1 at once; the survey reads everything else meanwhile, on a thread and an
// engine document of its own, so it never holds the engine lock of the
// document the window shows. That document applies what was found once it is
// there.
class KyPageSurvey : public KyEngineJob<KyPageSurveyResult>
{
public:
    using Result = KyPageSurveyResult;

    // Starts surveying a document read from bytes (the survey keeps bytes of
    // its own), authenticated with password. Null when no thread could start.
    // Dropping the survey stops it between its steps and waits for its
    // thread; whenDone() calls back on that thread, take() waits on the
    // caller's.
    static std::shared_ptr<KyPageSurvey> start(ky_document_bytes *bytes, const QByteArray &magic,
                                               const QByteArray &password);

private:
    KyPageSurvey() = default;
    static Result read(fz_context *ctx, fz_document *document, KyEngineJobBase &job);
};

#endif
