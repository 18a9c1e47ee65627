#ifndef RV_PAGE_DELETE_H
#define RV_PAGE_DELETE_H

// Deleting pages without breaking what points at them.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Deletes the pages first .. last (0-based), from the last down, and then
// everything that would keep them (ky_page_leftovers.h): their widgets leave
// the form, and links, outline entries, named destinations and actions that
// went to them lose that destination (the engine cannot number a page that
// left the page tree, and would otherwise refuse the whole outline). Returns
// how many pages went (fewer when the engine failed part way), or -1 when none
// did. The caller holds the document's engine lock. Never throws.
int rv_delete_pages(fz_context *ctx, pdf_document *doc, int first, int last);

#ifdef __cplusplus
}
#endif

#endif
