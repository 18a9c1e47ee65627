#ifndef KY_WIDGET_LOOK_H
#define KY_WIDGET_LOOK_H

// A form field's widget as the page shows it: its appearance in its current
// state, run as the engine runs it on the page (turned with the page, /MK /R
// and the appearance's matrix applied), for the window to show a field whose
// look the program does not draw itself, such as a push button with its own
// picture. The caller holds the document's engine lock.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the widget has a normal appearance (/AP /N) of its own.
int ky_widget_has_look(fz_context *ctx, pdf_annot *widget);

// Draws the widget into width x height pixels of the caller's (premultiplied
// RGBA, rows of stride bytes, left transparent where the drawing leaves them):
// the widget's bounds on the page fill the pixels. 1 when drawn, 0 when it
// has nothing to draw, -1 on an engine error or a bad request.
int ky_widget_draw_look(fz_context *ctx, pdf_annot *widget, int width, int height, unsigned char *samples,
                        int stride);

// How far, in degrees clockwise (0, 90, 180 or 270), the page shows the
// widget's contents turned: the page's /Rotate less the widget's /MK /R, or
// the page's alone for a drawing that carries /MK /R in its own matrix (a
// button's drawing of its states) when `matrix_turns` is set.
int ky_widget_content_turn(fz_context *ctx, pdf_annot *widget, int matrix_turns);

#ifdef __cplusplus
}
#endif

#endif
