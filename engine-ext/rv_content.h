#ifndef RV_CONTENT_H
#define RV_CONTENT_H

// Writing new material into the content of a page: text in the built-in fonts
// ("Courier" and "Song"), text in an embedded subset of an external font, pictures
// and straight lines. Each writer builds one content stream and attaches it above
// (overlay non-zero) or below the page's existing content.
//
// Coordinates are in page space unless a row says otherwise: points from the top
// left of the page as displayed, y down, the page's /Rotate applied. The writers map
// them into PDF space with the inverse of the page transform.
//
// Every function catches the engine's errors: a failing writer prints its
// diagnostic on standard error, releases what it holds and returns -1. Geometry
// that is not a finite number is refused the same way and never reaches the file.
// The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Appends the buffer to the document as a new content stream and puts it after
// (overlay) or before the existing content of the page object, or of every page
// when allPages is non-zero. Returns the stream's object number, or -1.
int rv_insert_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *buffer,
                       int overlay, int allPages);

// Encloses the page's existing content in q ... Q (a "q\n" stream before it, a
// "\nQ\n" stream after it) so that it cannot change the state new content is
// drawn in. Left alone: a page without content, content that is already one
// balanced q ... Q block, and a page wrapped this way before, whatever stamp
// streams were added around the wrapping since. 0, or -1.
int wrap_page_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page);

// Writes the lines of a text block (positions[i] is the baseline origin of texts[i])
// sorted top-down, rotated clockwise by `rotation` degrees about `centre`. With a
// font file the text is drawn in an embedded subset of it (rv_add_external_font);
// otherwise ASCII runs in Courier and other runs in the built-in CJK font of
// `cjkOrdering` (0 Traditional, 1 Simplified Chinese, 2 Japanese, 3 Korean).
// noWrap zero wraps the existing content first. 0, or -1 (no lines, an error).
int rv_add_text(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                const char *const *texts, int count, fz_point centre, int color, float fontSize,
                const char *fontPath, int cjkOrdering, float rotation, int overlay, int noWrap,
                int underline);

// The first line alone in the built-in fonts (Simplified Chinese), without
// wrapping. 0, or -1.
int rv_add_text_line(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                     const char *const *texts, fz_point centre, int color, float fontSize,
                     float rotation, int overlay);

// The text box writer of the save: -1 without lines, 0 without a font file
// (nothing written), else rv_add_external_font on the lines sorted top-down.
int rv_add_external_font_sorted(fz_context *ctx, pdf_document *doc, const fz_point *positions,
                                int page, const char *const *texts, int count, fz_point centre,
                                int color, float fontSize, const char *fontPath, float rotation,
                                int overlay, int noWrap, int underline, const char *familyName);

// Text in an embedded subset of the font file, in the given line order. For a
// ".ttc" collection the face is looked up by `familyName` (face 0 when not found).
// With underline 1 every line is underlined in the text colour. 0, or -1.
int rv_add_external_font(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                         const char *const *texts, int count, fz_point centre, int color,
                         float fontSize, const char *fontPath, float rotation, int overlay,
                         int noWrap, int underline, const char *familyName);

// The bytes of a font file holding one face of the file cut down to the
// characters of the UTF-8 text and U+554A, under the engine's HarfBuzz lock. The
// caller releases them with fz_free. Null (outLength untouched) on failure.
unsigned char *rv_subset_font_to_memory(fz_context *ctx, const char *fontPath, const char *text,
                                        size_t length, int faceIndex, unsigned *outLength);

// The same subset written to a file. 1, or 0.
int rv_subset_font_to_file(fz_context *ctx, const char *fontPath, const char *text,
                           const char *outputPath, int faceIndex);

// Strokes a line between two points given in PDF space (not mapped) above the
// existing content. The opacity is set through a graphics state when it lies in
// 0..1. 0, or -1.
int rv_addLine(fz_context *ctx, pdf_document *doc, int page, fz_point start, fz_point end,
               float lineWidth, int color, float opacity);

// Enters a graphics state with stroking opacity `opacity` in the page's resources
// under the first free name GS<n> and appends "/GS<n> gs" to the buffer. 0, or -1.
int rv_add_opacity_gstate(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity);

// The picture without its alpha channel: with keepAlpha the alpha becomes a soft
// mask, otherwise the picture is laid on white. A new reference; throws on error.
fz_image *rv_image_split_alpha(fz_context *ctx, fz_image *image, int keepAlpha);

// Places a picture scaled into the page-space rectangle and rotated by `rotation`
// degrees (counter-clockwise in PDF space) about its centre. The picture is the
// existing image object `existingImage` when > 0, else the image file, else the
// engine image. keepAlpha non-zero keeps the file's alpha channel as a soft mask.
// Returns the image object's number (for reuse on further pages), or -1.
int rv_add_image(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                 float rotation, const char *imagePath, fz_image *image, int existingImage,
                 int overlay);

// rv_add_image with a file or an existing image object.
int rv_insert_image(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                    float rotation, const char *imagePath, int existingImage, int overlay);

// The value in the base (2..36) into the buffer, which holds at least 34 bytes;
// the empty text for another base. Returns the buffer.
char *rv_itoa(int value, char *buffer, int base);

#ifdef __cplusplus
}
#endif

#endif
