#ifndef KY_FREE_TEXT_APPEARANCE_H
#define KY_FREE_TEXT_APPEARANCE_H

// The drawing of a free text written in a font embedded for it. The engine
// would draw its text in a CJK font of its own, measured otherwise than the
// window measures, and break it where the window keeps one line. Here the
// text is drawn as the window lays it out: its own lines, at the window's
// padding, in the embedded font; and the box is widened until every line
// fits in that font, so that readers which lay the text out again from
// /Contents and /DA keep the same lines.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The room the window leaves between the box and its text (points).
#define KY_FREE_TEXT_PADDING 2.0f

// Draws the free text's /Contents in `font` (embedded as `font_obj` under
// the name in its /DA) at the size and RGB colour, one line per line of the
// text. A line that would pass the page's right edge is broken; the box
// grows rightwards (then leftwards) and downwards within the page until
// every line fits. The caller holds the engine lock. Throws.
void ky_free_text_draw(fz_context *ctx, pdf_annot *annot, fz_font *font, const char *font_name,
                       pdf_obj *font_obj, float size, const float rgb[3]);

#ifdef __cplusplus
}
#endif

#endif
