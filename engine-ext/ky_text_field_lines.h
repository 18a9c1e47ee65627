#ifndef KY_TEXT_FIELD_LINES_H
#define KY_TEXT_FIELD_LINES_H

// The lines of a multi-line text field's drawing. The engine draws such a
// field's value breaking it only at spaces, so a long run of Chinese without
// one becomes a single line wider than the box, cut at both ends by every
// reader. Here the value is broken as the window breaks it: at spaces, and
// between the characters of Chinese, Japanese and Korean text, never before a
// closing mark.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The same measured in the font: every character by its own advance.
char *ky_text_break_lines_in_font(fz_context *ctx, const char *text, fz_font *font, float size, float room);

// The widest a line of the field's drawing may measure (points): the box
// less the border and the engine's padding, as the window's editor leaves it.
float ky_text_field_line_room(fz_context *ctx, pdf_annot *widget);

// The text broken into lines no wider than `room` at the font size, measured
// as the engine writes them: Latin runs in Helvetica, the others in a CJK font
// whose every character readers advance by one em. Existing line breaks stay;
// a space a line is broken at is dropped. A new text the caller frees with
// fz_free. Throws.
char *ky_text_field_break_lines(fz_context *ctx, const char *text, float size, float room);

// Gives a multi-line text field's normal appearance its value broken into
// lines that fit the box; its value stays as it is. Nothing for a single-line
// field or one whose lines already fit. The caller holds the engine lock.
// Throws.
void ky_text_field_draw_lines(fz_context *ctx, pdf_annot *widget);

// Describes the Latin letters of the engine's own Chinese font in the
// widget's drawing by their widths in that font. Without widths, readers
// advance every letter and digit by one em, so that "2025" is drawn as
// "2 0 2 5"; with them, as the engine measured them when it laid the text
// out. Throws.
void ky_text_field_give_cjk_widths(fz_context *ctx, pdf_annot *widget);

#ifdef __cplusplus
}
#endif

#endif
