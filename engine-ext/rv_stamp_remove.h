#ifndef RV_STAMP_REMOVE_H
#define RV_STAMP_REMOVE_H

// Finding and removing headers/footers and watermarks: the marked-content blocks
// "/Artifact <<... /Watermark ...>> BDC ... EMC" and "/Artifact <<... /Header or
// /Footer ...>> BDC ... EMC" (those with /Attached excepted) that this program
// and other PDF programs write into page content.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when some page's content holds a header/footer block, else 0. Never raises;
// a content stream that cannot be read is passed over.
int rv_has_header_footer(fz_context *ctx, pdf_document *doc);

// 1 when some page's content holds a watermark block, else 0. Never raises.
int rv_has_watermark(fz_context *ctx, pdf_document *doc);

// Both probes in one pass over the pages: a mask of the rv_stamp_kind values
// found (RV_STAMP_WATERMARK | RV_STAMP_HEADER_FOOTER when the file has both).
int rv_find_stamps(fz_context *ctx, pdf_document *doc);

// The same for the pages first to first + n_pages - 1 only (those that exist),
// and only for the wanted kinds: a long document is probed a few pages at a time.
int rv_find_stamps_in(fz_context *ctx, pdf_document *doc, int first, int n_pages, int wanted);

// The same for one page object (page_index names it in messages). Never raises.
int rv_find_stamps_on_page(fz_context *ctx, pdf_obj *page, int page_index, int wanted);

// Remove the page's header/footer or watermark blocks. Every byte outside the
// blocks stays as it was, and a stream without a block is not rewritten. The
// XObjects, graphics states and optional content that only the removed blocks
// used are dropped too (while the document keeps a journal they are only left
// unreferenced, for the save to collect). Return the number of blocks removed, or -1 on an engine
// error (reported on standard error).
int clear_header_footer(fz_context *ctx, pdf_document *doc, pdf_page *page);
int rv_clear_watermark(fz_context *ctx, pdf_document *doc, pdf_page *page);

// The same for a page object, raising engine errors; kind is one of
// RV_STAMP_WATERMARK and RV_STAMP_HEADER_FOOTER (rv_stamp_scan.h).
int rv_stamp_remove_blocks(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int kind);

// Counts the blocks of the kind in the page's content. Raises engine errors.
int rv_stamp_count_page_blocks(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int kind);

#ifdef __cplusplus
}
#endif

#endif
