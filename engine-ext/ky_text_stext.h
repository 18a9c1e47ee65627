#ifndef KY_TEXT_STEXT_H
#define KY_TEXT_STEXT_H

// For engine-side code: page text from the engine's structured text.

#include "ky_text.h"

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the text blocks whose box overlaps (0, 0, page_w, page_h) with some
// area and, inside them, the characters whose boxes do. Throws engine errors:
// call it inside fz_try.
ky_page_text *ky_text_from_stext(fz_context *ctx, fz_stext_page *stext, float page_w, float page_h);

// Runs a page's content, or a recording of it, into dev.
typedef void(ky_text_source)(fz_context *ctx, void *source, fz_device *dev);

// The text of the content that run gives, as the engine's structured text
// with its default options, less the spaces the engine put in gaps beside CJK
// characters that the file does not space (see ky_text_spaces.c): what
// search, selection and copy read.
// Throws engine errors: call it inside fz_try.
fz_stext_page *ky_text_new_stext(fz_context *ctx, fz_rect bounds, ky_text_source *run, void *source);

// The text of page page_index (ky_text_new_stext), its content checked first
// (see ky_render_check_content). Throws engine errors: call it inside fz_try.
fz_stext_page *ky_text_page_stext(fz_context *ctx, fz_document *doc, int page_index);

#ifdef __cplusplus
}
#endif

#endif
