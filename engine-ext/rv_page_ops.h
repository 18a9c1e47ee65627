#ifndef RV_PAGE_OPS_H
#define RV_PAGE_OPS_H

// Changes to the pages of an open document: crop box, rotation and blank pages.
// Page indexes are 0-based. Every function catches the engine's errors and
// reports them as its result; the caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sets the page's CropBox to `rect`, given in page coordinates (points, origin
// at the top left of the displayed page, rotation applied). A rectangle that
// reaches outside the page's bounds (touching them is fine) or is empty is
// refused with a message on standard error. 0 when the box was set, else -1.
int rv_crop_page(fz_context *ctx, pdf_document *doc, int page, fz_rect rect);

// Adds angles[k] degrees to the rotation of page pages[k], for k below count.
// The rotation a page inherits from the page tree counts as its own. A page
// that cannot be found, or an angle that is not a multiple of 90, is skipped
// with a message on standard error. -1 when an array or the document is
// missing, else 0.
int rv_rotate_pages(fz_context *ctx, pdf_document *doc, const int *pages, const int *angles, int count);

// Inserts `count` empty pages with the media box (PDF user space) and rotation
// given, the first at `index` (0 .. page count). -1 without a document, for an
// index out of range, an empty box or when the engine fails; else 0.
int rv_insert_blank_pages(fz_context *ctx, pdf_document *doc, fz_rect mediabox, int rotate, int index, int count);

// Throws when the chain of /Parent links above the page at `at` (above the
// last page for `at` past it, the root of the page tree for a document without
// pages) does not end at the root, or the root has a parent. The engine
// follows that chain to count every page it inserts or deletes there: a
// damaged file can make it a ring, or leave nodes above it miscounted.
void rv_check_page_parents(fz_context *ctx, pdf_document *doc, int at);

// Inserts the page objects pages[0 .. count-1] (objects of doc) at index `at`
// (-1 for the end), in one step: the node listing the page at `at` takes them
// all and every node above it counts them once, where the engine's insertion
// of each page looks its place up from the root, which in a tree of one node
// listing every page costs as much as the pages before it. Checks the
// /Parent links first (see above). Throws; nothing is inserted then.
void rv_insert_page_objects(fz_context *ctx, pdf_document *doc, int at, pdf_obj *const *pages, int count);

#ifdef __cplusplus
}
#endif

#endif
