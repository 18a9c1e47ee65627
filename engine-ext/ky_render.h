#ifndef KY_RENDER_H
#define KY_RENDER_H

// Rendering a rectangular part of one page into an RGB image. The caller holds
// the document's engine lock and passes a context of its own thread (a clone
// off the GUI thread).

#include "ky_text.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_stream fz_stream;
typedef struct pdf_obj pdf_obj;

// The page as laid out in a view of view_w x view_h units, and the part of it
// wanted, in the same units with the origin at the page's top left.
typedef struct ky_render_view
{
    int page;
    float view_w, view_h;
    float x, y, w, h;
    double dpi;      // device pixels per inch at view_w == page width in points
    // Also draw annotations and form widgets (thumbnails). A page that carries
    // more annotations than the window makes items of (KY_ANNOT_EDITABLE_MOST)
    // has them drawn whatever this says; its form widgets only when asked.
    int with_annots;
} ky_render_view;

// Where a rendering is drawn: asked once its size is known, the target returns
// memory for height rows of *stride bytes (at least 3 x width, RGB), which stays
// the caller's, or null to refuse the rendering.
typedef unsigned char *(*ky_render_target)(void *opaque, int width, int height, int *stride);

enum { KY_RENDER_OK = 0, KY_RENDER_ENGINE_ERROR = -1, KY_RENDER_BAD_REQUEST = -2 };

// The zoom (device pixels per point) for a page of width x height points shown
// view_w units wide: (view_w / width) x dpi / 72, and 0.4 of it for a page over
// 8000 points in either direction. 0 when the values give no sane zoom.
double ky_render_zoom(float page_w, float page_h, float view_w, double dpi);

// No image is made larger than this many pixels: a larger request is drawn at
// a lower zoom, which the view stretches; a strip too thin for that is refused.
#define KY_RENDER_MAX_PIXELS (24.0 * 1024 * 1024)

// The pixels an extent of the given size in device units takes: whole values
// exactly, others up to the next pixel, as the engine rounds a page's bounds.
int ky_render_pixels(double extent);

// The zoom, lowered when an area of area_w x area_h points at that zoom would
// exceed KY_RENDER_MAX_PIXELS.
double ky_render_fit_budget(double zoom, double area_w, double area_h);

// A page recorded once for drawing and for its text: its contents and, apart,
// its annotations and its form widgets, with its bounds. Recording reads the
// document and needs its engine lock; drawing a record and taking its text do
// not, and run on any thread with a context of that thread.
typedef struct ky_page_record ky_page_record;

// Throws when the page's content decodes to far more than its compressed bytes
// could hold (more than 32 MB and more than a thousand times them), or to more
// than 128 MB: whatever runs a page's content checks it first.
void ky_render_check_content(fz_context *ctx, fz_page *page);

// The bytes of the stream, counted up to `most` and read through a little at
// a time; drops the stream. Raises engine errors.
size_t ky_render_stream_bytes(fz_context *ctx, fz_stream *stream, size_t most);

// The bytes the stream holds as stored (still encoded), counted up to `most`:
// read through from the file, or, for a stream written in the open document
// and not saved yet, taken from the engine's memory. Raises engine errors.
size_t ky_render_stored_bytes(fz_context *ctx, pdf_obj *stream, size_t most);

// Records page page_index into *record. Returns KY_RENDER_OK, or an error code
// with nothing to release.
int ky_render_record_page(fz_context *ctx, fz_document *doc, int page_index, ky_page_record **record);

// Draws the view's part of a recorded page (view->page is not read) into the
// memory the target gives: an image of the part's size at the zoom, rounded as
// ky_render_pixels rounds. Returns KY_RENDER_OK, or an error code: an engine
// error too for a part with a picture too large to decode (ky_image_budget.h)
// and for a drawing the engine's allocator refused memory (ky_engine_memory.h),
// which the engine would otherwise show without what it could not draw.
int ky_render_draw_record(fz_context *ctx, const ky_page_record *record, const ky_render_view *view,
                          ky_render_target target, void *opaque);

// The text of a recorded page, its annotations and widgets included, as the
// engine's own page text has it; null on an engine error.
ky_page_text *ky_render_record_text(fz_context *ctx, const ky_page_record *record);

void ky_render_drop_record(fz_context *ctx, ky_page_record *record);

// Drops a context cloned for one job (a rendering, a searched page).
void ky_drop_clone_context(fz_context *ctx);

#ifdef __cplusplus
}
#endif

#endif
