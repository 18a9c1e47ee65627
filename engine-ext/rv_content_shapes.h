#ifndef RV_CONTENT_SHAPES_H
#define RV_CONTENT_SHAPES_H

// Shapes drawn into the content of a page: stroked ellipses and rectangles,
// stroked or filled engine paths, and the builders that put points measured from
// the page's bottom edge into such a path. Each writer draws one new stream above
// the page's existing content, which it first encloses in q ... Q.
//
// Every function catches the engine's errors: a failing writer prints its
// diagnostic on standard error, releases what it holds and returns -1. Geometry
// that is not a finite number is refused the same way. The caller holds the
// document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Strokes the ellipse inscribed in the page-space rectangle with four Bezier
// arcs, in the colour 0xRRGGBB; the opacity is set when it lies in 0..1.
// Returns the new stream's object number, or -1.
int rv_addOval(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float lineWidth, int color,
               float opacity);

// Strokes the page-space rectangle, as rv_addOval. 0, or -1.
int rv_addRectangle(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float lineWidth, int color,
                    float opacity);

// Strokes the path (in PDF space, as the rv_path_ builders make it) with round
// line caps. -1 for no path, else 0 or -1.
int rv_add_markPath(fz_context *ctx, pdf_document *doc, const fz_path *path, int page, int color, float opacity,
                    float lineWidth);

// Fills the path (in PDF space) in the colour by the non-zero winding rule.
// -1 for no path, else 0 or -1.
int rv_add_path(fz_context *ctx, pdf_document *doc, const fz_path *path, int page, int color);

// Add one element to the path. Every point (x, y) is measured from the page's
// bottom-left corner as displayed (y up); it is taken into PDF space through the
// page's transform, so that the path lands where it is seen on a turned page. 0,
// or -1 (the path is then unchanged).
int rv_path_moveto(fz_context *ctx, pdf_page *page, fz_path *path, float x, float y);
int rv_path_lineto(fz_context *ctx, pdf_page *page, fz_path *path, float x, float y);
int rv_path_curveto(fz_context *ctx, pdf_page *page, fz_path *path, float x1, float y1, float x2, float y2,
                    float x3, float y3);
int rv_path_quadto(fz_context *ctx, pdf_page *page, fz_path *path, float x1, float y1, float x2, float y2);

// rv_add_opacity_gstate when the opacity lies in 0..1; anything else writes
// nothing and gives 0. 0, or -1.
int rv_add_opacity_gstate_checked(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity);

#ifdef __cplusplus
}
#endif

#endif
