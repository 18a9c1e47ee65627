#ifndef RV_HEADER_FOOTER_H
#define RV_HEADER_FOOTER_H

// Stamping headers and footers into page content. Each text becomes a Form
// XObject drawn by one marked-content block "/Artifact <</Contents (text)
// /Subtype /Header /Type /Pagination >>BDC ... EMC", so that later runs and other
// programs find it again (see rv_stamp_remove.h).

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stamps up to six texts (UTF-8; null skips a position, an empty text is stamped
// and draws nothing) on the page with index page_index, after removing the page's
// earlier header/footer. Margins are in points; colour is 0xAARRGGBB (alpha not
// used). A first page-number token in a text is expanded for this page. Returns
// 0, or -1 on an engine error (reported on standard error).
int rv_add_header_footer(fz_context *ctx, pdf_document *doc, int page_index,
	const char *left_header, const char *center_header, const char *right_header,
	const char *left_footer, const char *center_footer, const char *right_footer,
	int font_size, int argb, float left_margin, float right_margin, float top_margin, float bottom_margin);

// Where rv_add_header_footer writes one of the texts (position 0-2 the left,
// centre and right header, 3-5 the footer) on a page with these bounds: the
// left end of its baseline, in view space (y down). width is the text's width
// as get_text_width measures it, margins are left, right, top and bottom, and
// baseline_offset is what get_text_height gives for the font size.
void rv_header_footer_place(int position, float width, fz_rect bounds, const float margins[4], int font_size,
	float baseline_offset, float *x, float *baseline);

// Appends one header/footer block that draws the XObject with its box corner at
// (x, y) in view space, as a content stream of its own above the page content.
// Raises engine errors.
void add_header_footer_artifact(fz_context *ctx, pdf_document *doc, pdf_page *page, float x, float y,
	float baseline_offset, const char *text, const char *gs_name, const char *xobject_name);

#ifdef __cplusplus
}
#endif

#endif
