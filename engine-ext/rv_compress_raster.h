#ifndef RV_COMPRESS_RASTER_H
#define RV_COMPRESS_RASTER_H

// Compression by rasterising: every page becomes one low-quality JPEG picture on
// a page of a new document. Text stops being text; what is left is what the page
// looked like. The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Largest side, in pixels, of one page's picture; larger pages are drawn at a
// lower resolution so that a huge page cannot exhaust memory.
enum { RV_RASTER_MAX_SIDE = 6000 };

// Writes to `output` a new document with one page per page of `doc`, each showing
// the page rendered (annotations included) and encoded as a JPEG at quality 0.1.
// Type 1: the new page is the page's size times factor/100, drawn at one pixel
// per point. Type 2: the new page keeps the page's size and is drawn at factor/100
// pixels per point. Any other type writes "compressType必须为1或2!!!" to
// standard error and writes nothing. factor lies in 1..400. The output is saved
// atomically, compressed and pretty-printed. 0, or -1 (nothing is written then).
int rv_compress_by_rasterising(fz_context *ctx, pdf_document *doc, const char *output, int type, int factor);

#ifdef __cplusplus
}
#endif

#endif
