#ifndef KY_WIDGET_PICTURE_H
#define KY_WIDGET_PICTURE_H

// Pictures of a widget's appearance (a signed signature, an image button) for
// the views. A picture is drawn at three times the widget's size, within a
// budget of what a view can show: a widget whose /Rect is a hundred metres
// wide, whatever its appearance stream, is drawn smaller, its aspect kept,
// instead of asking for gigabytes.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// How much larger than its size on the page a picture is drawn when the
// budget allows: sharp at the zoom levels a form is filled at.
#define KY_WIDGET_PICTURE_ZOOM 3.0f
// The most pixels of one picture: 16 MB with alpha.
#define KY_WIDGET_PICTURE_MAX_PIXELS (4 << 20)
// The longest side of a picture in pixels, which graphics cards take as one
// texture.
#define KY_WIDGET_PICTURE_MAX_SIDE 8192

// The scale a picture of an area of `bounds` (points) is drawn at: zoom, or
// less so that neither side passes KY_WIDGET_PICTURE_MAX_SIDE and the whole
// not KY_WIDGET_PICTURE_MAX_PIXELS. 0 for an empty or infinite area.
float ky_widget_picture_scale(fz_rect bounds, float zoom);

// Records what drawing the widget's appearance does, in page space; the
// list's bounds are the widget's. The caller holds the document's engine lock;
// the list is the caller's and is drawn without it. Throws on an engine error.
fz_display_list *ky_widget_picture_record(fz_context *ctx, pdf_annot *widget);

// Draws a recording of ky_widget_picture_record into a new RGB picture with
// alpha at the budget's scale of zoom. Needs no engine lock. Throws on an
// engine error, an empty area and a picture in the appearance too large to
// decode.
fz_pixmap *ky_widget_picture_draw(fz_context *ctx, fz_display_list *list, float zoom);

// Both at once, for a caller that holds the engine lock for the drawing too.
fz_pixmap *ky_new_widget_picture(fz_context *ctx, pdf_annot *widget, float zoom);

#ifdef __cplusplus
}
#endif

#endif
