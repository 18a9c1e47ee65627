#ifndef RV_TEXT_MEASURE_H
#define RV_TEXT_MEASURE_H

// Measuring text the way stamps draw it: base-14 Courier for most characters and
// the built-in Adobe-GB1 font for the CJK ideographs U+4E00..U+9FFF. The stamp
// writers, the text-box writer and the plain-text converter place text by these
// widths, so all of them must agree with what is measured here.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// Width in points of UTF-8 text at the font size: the space counts 1.2 times
// its advance, ideographs take the CJK font's advance, all else the Latin font's.
// An empty or missing text measures 0. Raises engine errors.
float measure_text_width(fz_context *ctx, fz_font *latin, fz_font *cjk, const char *text, float size);

// measure_text_width with the built-in Courier and Adobe-GB1 fonts. Never raises:
// on an engine error it reports on standard error and returns 0.
float get_text_width(fz_context *ctx, int size, const char *text);

// Line height in points for the font size (the taller of the two fonts); the
// depth of the deeper descender, as a positive number, goes to baseline_offset.
// Never raises: on an engine error both are 0.
float get_text_height(fz_context *ctx, int size, float *baseline_offset);

// The bounds of the text laid out on one line with the two fonts, as an engine
// text object would draw it. Raises engine errors.
fz_rect get_text_bbox(fz_context *ctx, const char *text, fz_font *latin, fz_font *cjk, float size);

// Stamps write ASCII in Courier and every other character in the Adobe-GB1
// font. The width the glyphs of such a run advance by, at the font size, in
// the font it is written in (the CJK one when `cjk`); `length` bytes of UTF-8
// holding whole characters. Never raises: 0 on an engine error.
float rv_stamp_run_width(fz_context *ctx, int cjk, const char *text, size_t length, float size);

// The face the engine draws a stamp font with, for views that show text as a
// stamp will write it: the font file (built into the engine and never freed),
// the face's index in it and its family name. 0 when found; -1 otherwise,
// with nothing set. Never raises.
int rv_stamp_font_face(fz_context *ctx, int cjk, const unsigned char **data, int *length, int *index,
	char *family, size_t family_size);

#ifdef __cplusplus
}
#endif

#endif
