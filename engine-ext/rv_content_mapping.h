#ifndef RV_CONTENT_MAPPING_H
#define RV_CONTENT_MAPPING_H

// Small conversions of the page-content layer: page space (points from the top
// left of the page as displayed, y down, rotation applied) into the page's PDF
// user space, and colour texts into integers. The caller holds the document's
// engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The page-space point or rectangle in the PDF space of the page (0-based). When
// the page cannot be loaded, "mupdf坐标点转换失败,读取page失败" goes to standard
// error and the input comes back unchanged. Never raises.
fz_point rv_page_point_to_pdf(fz_context *ctx, pdf_document *doc, int page, fz_point point);
fz_rect rv_page_rect_to_pdf(fz_context *ctx, pdf_document *doc, int page, fz_rect rect);

// The bounds of the page (0-based) as displayed, in page space, and the matrix
// from page space into its PDF space; either may be null. 0, or -1 when the
// page cannot be loaded (nothing is reported). Never raises.
int rv_page_geometry(fz_context *ctx, pdf_document *doc, int page, fz_rect *bounds, fz_matrix *toPdf);

// Hexadecimal text ("ff8800", "0xff8800") as an integer: a "0x" or "0X" prefix
// is skipped when the text is longer than two characters, and reading stops at
// the first character that is no hexadecimal digit. Eight digits fill the int;
// further digits shift the earlier ones out. No text gives 0. Plain C.
int rv_parse_hex(const char *text);

#ifdef __cplusplus
}
#endif

#endif
