#ifndef RV_STAMP_SESSION_H
#define RV_STAMP_SESSION_H

// A stretch of stamping that can be taken back as a whole: the watermark and
// header/footer windows preview and apply inside one, and cancelling undoes
// exactly the changes made in it, nothing the document held before. Every
// change goes through the engine's journal, one operation per step; between
// steps the journal is detached from the document, so the rest of the program
// edits the document as usual. The caller holds the document's engine lock
// around every call.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rv_stamp_session rv_stamp_session;

// Starts recording the document's changes. Null when the document already
// keeps a journal of its own or the engine fails (reported on standard error).
rv_stamp_session *rv_stamp_session_begin(fz_context *ctx, pdf_document *doc);

// Runs step(ctx, doc, opaque) as one undoable operation that changes the pages
// first_page .. last_page (0-based, inclusive). When undo_earlier is set, every
// earlier step of the session is undone first, so a preview replaces the one
// before it and leaves nothing of it behind. The step raises or catches its own
// engine errors; a raised error is reported and gives -1, else 0.
//
// The engine's journal keeps a shallow copy of each object it sees changed, so
// the dictionaries and arrays held directly in a page dictionary (/Resources,
// /Contents) are replaced by copies of their own before the step: what the step
// changes in them is then taken back with the page.
int rv_stamp_session_step(fz_context *ctx, pdf_document *doc, rv_stamp_session *session, const char *name,
	int undo_earlier, int first_page, int last_page,
	void (*step)(fz_context *ctx, pdf_document *doc, void *opaque), void *opaque);

// Undoes every step of the session. 0, or -1 on an engine error.
int rv_stamp_session_undo(fz_context *ctx, pdf_document *doc, rv_stamp_session *session);

// The number of steps in force.
int rv_stamp_session_steps(fz_context *ctx, pdf_document *doc, rv_stamp_session *session);

// Ends the session keeping the document as it stands, and frees it.
void rv_stamp_session_end(fz_context *ctx, pdf_document *doc, rv_stamp_session *session);

// Loads the page and removes its blocks of the kind (RV_STAMP_WATERMARK or
// RV_STAMP_HEADER_FOOTER, rv_stamp_scan.h): the number removed, or -1 when the
// page cannot be loaded or the engine fails (reported on standard error).
int rv_remove_page_stamps(fz_context *ctx, pdf_document *doc, int page_index, int kind);

#ifdef __cplusplus
}
#endif

#endif
