#ifndef RV_STAMP_PAGE_H
#define RV_STAMP_PAGE_H

// Page-level plumbing of the stamp writers: the page's own resource dictionaries,
// the stamp fonts and the placement matrix of a stamp. All functions raise engine
// errors to the caller. The stamps' streams are attached, and the page's original
// content kept in one saved graphics state, by the page-content writers'
// rv_content_insert and rv_content_wrap.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Borrowed references into the page's own resources.
typedef struct
{
	pdf_obj *resources;
	pdf_obj *extgstate;
	pdf_obj *xobjects;
	pdf_obj *fonts;   // null unless fonts were asked for
} rv_stamp_resources;

// Gives the page a /Resources dictionary of its own, holding /ExtGState and
// /XObject dictionaries of its own (and /Font with "Courier" and "Song" when
// with_fonts), so that names added for this page never show on another page that
// shared or inherited the old dictionaries. Existing entries keep their values.
void rv_stamp_prepare_resources(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int with_fonts,
	rv_stamp_resources *res);

// Replaces the data of a non-empty stream by "q\n", the data and "\nQ\n" unless
// it already starts with q and ends with Q.
void wrap_stream_contents(fz_context *ctx, pdf_document *doc, pdf_obj *stream, int compressed);

// The placement matrix of a stamp whose box corner goes to p and whose centre is
// c (view space), turned by -angle degrees about its centre and kept upright
// against the page's rotation.
fz_matrix compute_stamp_matrix(fz_context *ctx, pdf_page *page, fz_point p, fz_point c, int angle);
fz_matrix compute_stamp_matrix_unused(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_point p,
	fz_point c, int angle);

#ifdef __cplusplus
}
#endif

#endif
