#ifndef KY_WIDGET_STATE_H
#define KY_WIDGET_STATE_H

// A check box's or radio button's own drawing of its states (its /AP/N/<on>
// and /AP/N/Off), shown in the window where the program would otherwise draw
// a generic mark. The caller holds the document's engine lock.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the widget has an appearance stream of its own for its on-state
// (state 1) or for /Off (state 0).
int ky_widget_has_state_appearance(fz_context *ctx, pdf_annot *widget, int on);

// Draws the widget's appearance for a state into width x height pixels of the
// caller's (premultiplied RGBA, rows of stride bytes, left transparent where
// the drawing leaves them): the appearance's bounds, after its matrix, fill
// the pixels as the widget's rectangle does on the page. 1 when drawn, 0 when
// the widget has no appearance for the state, -1 on an engine error or a bad
// request.
int ky_widget_draw_state(fz_context *ctx, pdf_annot *widget, int on, int width, int height,
                         unsigned char *samples, int stride);

// The on-state name of a radio button whose group's buttons of one state go
// on and off together (its field's RadiosInUnison flag): a new text the caller
// frees with fz_free. Null for any other widget, or on an engine error.
char *ky_widget_unison_state(fz_context *ctx, pdf_annot *widget);

#ifdef __cplusplus
}
#endif

#endif
