#ifndef RV_CONTENT_INTERNAL_H
#define RV_CONTENT_INTERNAL_H

// The raising forms of the content writers' steps, for use inside another
// writer's fz_try (the public forms in rv_content.h catch and return -1).

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Colour components of 0xRRGGBB in 0..1; bits above 23 are ignored.
#define RV_RED(c) ((float)(((unsigned)(c) >> 16) & 0xFF) / 255.0f)
#define RV_GREEN(c) ((float)(((unsigned)(c) >> 8) & 0xFF) / 255.0f)
#define RV_BLUE(c) ((float)((unsigned)(c) & 0xFF) / 255.0f)

// Puts an existing stream object after or before the page's content.
void rv_content_attach(fz_context *ctx, pdf_document *doc, pdf_obj *page, pdf_obj *stream,
                       int overlay);
// rv_insert_contents, raising.
int rv_content_insert(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *buffer,
                      int overlay, int allPages);
// wrap_page_contents, raising.
void rv_content_wrap(fz_context *ctx, pdf_document *doc, pdf_obj *page);
// Strokes a line between two PDF-space points in a stream of its own above the
// page's content (wrapping the existing content first).
void rv_content_line(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_point start,
                     fz_point end, float lineWidth, int color, float opacity);
// Decodes one UTF-8 character of at most `available` bytes into *rune and returns
// the bytes it took: 0 for a sequence cut off by the end, 1 with *rune -1 for a
// byte that starts no character.
size_t rv_content_utf8_next(const char *text, size_t available, int *rune);
// Appends the UTF-8 text as UTF-16BE code units (surrogate pairs beyond U+FFFF),
// skipping bytes that start no character: as raw bytes, or as lowercase hex digits
// for a PDF hex string when `hex` is non-zero.
void rv_content_append_utf16(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length,
                             int hex);
// Appends the bytes as the inside of a PDF literal string: backslash and both
// parentheses get a backslash, CR and LF become \r and \n so that the string
// stays on one line and keeps its bytes; all other bytes (UTF-8 included) are
// written as they are.
void rv_content_append_literal(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length);
// Appends the UTF-8 text as show-text runs in the built-in font pair: each
// maximal run of ASCII bytes as a literal string in the font `latinKey`, each run
// of other bytes as UTF-16BE hex in the font `cjkKey`. Every run starts with its
// font switch "/<key> <size> Tf", `size` given as the text to write.
void rv_content_append_runs(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length,
                            const char *latinKey, const char *cjkKey, const char *size);
// rv_add_opacity_gstate, raising.
void rv_content_opacity_gstate(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity);
// Appends the stroking state of a drawn line: the opacity through a graphics
// state when it lies in 0..1, the colour and the line width.
void rv_content_stroke_state(fz_context *ctx, pdf_page *page, fz_buffer *buffer, int color, float lineWidth,
                             float opacity);
// Wraps the page's content and puts the buffer above it as a stream of its
// own; returns the stream's object number.
int rv_content_draw_above(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_buffer *buffer);

#ifdef __cplusplus
}
#endif

#endif
