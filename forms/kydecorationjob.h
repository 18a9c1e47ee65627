#ifndef KYDECORATIONJOB_H
#define KYDECORATIONJOB_H

#include <QList>
#include <QString>

#include <functional>

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

// One change of a document's pages by the watermark or header/footer code: a
// stamp or a removal, page after page, run by a KyDecorationRun beside the
// window or at once by a caller that waits for it.
struct KyDecorationJob
{
    // Names the change in the engine's journal and the log.
    const char *name = "";
    // What the window says is being done while it runs.
    QString title;
    // The page indexes changed, in order.
    QList<int> pages;
    // Every earlier change of the window's recording is taken back first: a
    // preview replaces the one before it.
    bool undoEarlier = false;
    // Inside the window's recording, when one is under way; a removal that is
    // for good is not recorded, and cancelling does not bring it back.
    bool recorded = true;
    // A preview, which a later preview or stamp that undoes earlier changes
    // replaces, stopped where it is.
    bool preview = false;
    // Changes one page; 0, or -1 when that page failed (the engine side
    // catches its errors). Engine lock held, on the run's thread.
    std::function<int(fz_context *ctx, pdf_document *pdf, int page)> stampPage;
    // Frees what the pages shared, once the job is over or stopped. Engine
    // lock held; may be empty.
    std::function<void(fz_context *ctx)> release;
    // The job is over: the pages that failed, and whether the engine went
    // through (false: stopped by an engine error). GUI thread; not called for
    // a job stopped before its end.
    std::function<void(int failed, bool done)> finished;
    // Counted on the run's thread, read once it is over.
    int failed = 0;
};

#endif
