#ifndef RV_PAGE_INFO_H
#define RV_PAGE_INFO_H

// Page order, page content probes and the document information dictionary.
// Page indexes are 0-based. Every function catches the engine's errors; the
// caller holds the document's engine lock and has released its loaded pages.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Puts the pages in the order given: order[k] is the index of the page that
// becomes page k. order must name every page exactly once. The page tree
// becomes one node, each page keeping the attributes it inherited. 0, or -1
// when the order is not such a list or the engine fails (nothing changes then).
int rv_reorder_pages(fz_context *ctx, pdf_document *doc, const int *order, int count);

// 1 when the page shows no text (a scan, say), 0 when it does, -1 when the
// page cannot be read.
int rv_page_is_image_only(fz_context *ctx, pdf_document *doc, int page);

// The union of the boxes of the page's text and pictures in page coordinates;
// an empty rectangle when it has none or cannot be read.
fz_rect rv_page_content_bbox(fz_context *ctx, pdf_document *doc, int page);

// Calls `visit` with each text entry of the document information dictionary
// (key, UTF-8 text) and prints it as "key : text" on standard output. Returns
// the number of entries visited, -1 when the dictionary cannot be read.
int rv_list_info_entries(fz_context *ctx, pdf_document *doc,
	void (*visit)(void *opaque, const char *key, const char *value), void *opaque);

// Sets a text entry ("Title", "Author" ...) of the document information
// dictionary, making the dictionary when there is none. 0, or -1 when the key
// or the text is missing or the engine fails.
int rv_set_info_entry(fz_context *ctx, pdf_document *doc, const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif
