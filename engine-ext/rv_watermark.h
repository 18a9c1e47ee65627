#ifndef RV_WATERMARK_H
#define RV_WATERMARK_H

// Stamping text and picture watermarks into page content, above or below the
// page, single and centred or tiled over the whole page. Each copy is one marked-
// content block "/Artifact <</Subtype /Watermark /Type /Pagination >>BDC ... EMC"
// drawing the watermark's Form XObject; the blocks of one page go into one
// content stream. Earlier watermark blocks of a page are removed first.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stamps the UTF-8 text on the page. x_step and y_step are the distances between
// the centres of neighbouring copies when tiled (1); rotation turns the text by
// -rotation degrees; overlay 1 draws above the page content, 0 below. Colour is
// 0xAARRGGBB (alpha not used), opacity 0..1. A missing text stamps nothing.
// Returns 0, or -1 on an engine error (reported on standard error).
int rv_add_text_watermark(fz_context *ctx, pdf_document *doc, int page_index, const char *text,
	int font_size, int argb, float opacity, float x_step, float y_step, int rotation, int overlay, int tiled);

// rv_add_text_watermark, always tiled.
int rv_add_tiled_text_watermark(fz_context *ctx, pdf_document *doc, int page_index, const char *text,
	int font_size, int argb, float opacity, float x_step, float y_step, int rotation, int overlay);

// Stamps the picture file on every page at its pixel size times scale (in
// points; a scale outside (0, 1] counts as 1). x_gap and y_gap are the spaces
// between neighbouring copies when tiled. Returns 0, or -1 when the picture cannot
// be loaded or the engine fails (reported on standard error).
int add_image_watermark(fz_context *ctx, pdf_document *doc, const char *path, int tiled, float scale,
	float x_gap, float y_gap, float rotation, int overlay, float opacity);

// A picture watermark stamped page by page, as add_image_watermark stamps every
// page: the picture is read and added to the document once, by
// rv_image_watermark_new (null when it cannot be loaded or the engine fails,
// reported on standard error), then each page is stamped with
// rv_image_watermark_stamp (0, or -1 on an engine error, reported), and the
// handle is freed with rv_image_watermark_drop (null does nothing). The caller
// holds the document's engine lock around each call.
typedef struct rv_image_watermark rv_image_watermark;
rv_image_watermark *rv_image_watermark_new(fz_context *ctx, pdf_document *doc, const char *path, int tiled,
	float scale, float x_gap, float y_gap, float rotation, int overlay, float opacity);
int rv_image_watermark_stamp(fz_context *ctx, pdf_document *doc, rv_image_watermark *w, int page_index);
void rv_image_watermark_drop(fz_context *ctx, rv_image_watermark *w);

// Appends the text watermark's block(s) for one page as one content stream:
// one copy centred on the page, or a grid of copies around the centre. Raises
// engine errors.
void add_text_watermark_artifact(fz_context *ctx, pdf_document *doc, pdf_page *page, float width,
	float height, float x_gap, float y_gap, float rotation, const char *text, const char *gs_name,
	const char *xobject_name, float baseline_offset, int overlay, int tiled);

#ifdef __cplusplus
}
#endif

#endif
