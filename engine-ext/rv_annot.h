#ifndef RV_ANNOT_H
#define RV_ANNOT_H

// Writers of markup annotations: notes and replies, lines and arrows, rectangles,
// ellipses, free text, ink drawings and highlights. Each creates a real PDF
// annotation through the engine, sets its geometry, colour, border and texts and
// has the engine build its appearance stream (/AP).
//
// Geometry is in page space (points from the top left of the page as displayed,
// y down, rotation applied); the engine maps it into PDF space with the inverse of
// the page transform. Colours are 0xRRGGBB; bits above 23 are ignored.
//
// Every writer catches the engine's errors: it prints its diagnostic on standard
// error, removes an annotation it had begun, and returns null (or -1). Geometry
// that is not a finite number is refused the same way.
//
// A returned annotation is a new reference (release it with pdf_drop_annot). It
// may be changed further only while its page stays loaded, which the document's
// page cache ensures during a save; otherwise use its object number.
// The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Line-end styles of rv_add_arrow_annot.
enum { RV_ARROW_CLOSED = 0, RV_ARROW_OPEN = 1 };

// A note (Text annotation) of the engine's default size whose icon starts at the
// point (the top-left corner on the turned view) on every /Rotate. The note is
// NoRotate, so on a turned page its /Rect, seen on the turned view, is the
// icon's box turned about the point rather than the icon's box itself.
// Contents and author may be null (written empty).
pdf_annot *rv_add_text_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                             fz_point point, const char *author);
pdf_annot *rv_add_text_annot_on_page(fz_context *ctx, pdf_document *doc, pdf_page *page,
                                     const char *contents, fz_point point, const char *author);

// Puts the note's pop-up beside the note on the view: to its right, else to
// its left, top edge level with the note's, and kept inside the page. A note
// without a pop-up is left alone. Throws on engine errors.
void rv_place_note_popup(fz_context *ctx, pdf_annot *annot);

// A Line from start to end; /C and /IC the colour. Contents and author are set
// when not null; outNumber (may be null) receives the object number.
pdf_annot *rv_add_line_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                             fz_point start, fz_point end, float borderWidth, int color,
                             const char *author, int *outNumber);

// A line with an arrow head at its end: RV_ARROW_CLOSED or RV_ARROW_OPEN; any
// other style leaves /LE alone.
pdf_annot *rv_add_arrow_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                              fz_point start, fz_point end, float borderWidth, int color,
                              const char *author, int *outNumber, int endStyle);

// A Square over the rectangle. Its border is twice the given width (callers pass
// half the frame's thickness).
pdf_annot *rv_add_square_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                               fz_rect rect, float borderWidth, int color, const char *author,
                               int *outNumber);

// A Circle inscribed in the rectangle, with the border width as given.
pdf_annot *rv_add_circle_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                               fz_rect rect, float borderWidth, int color, const char *author,
                               int *outNumber);

// A FreeText box. The text is drawn in the embedded subset of the font file when
// one is given, else in Helvetica ("Helv"). fillColor 0 means no background;
// quadding 0 left, 1 centre, 2 right. On a rotated page the box turns with it.
pdf_annot *rv_add_free_text_annot(fz_context *ctx, pdf_document *doc, int page,
                                  const char *contents, fz_rect rect, int textColor,
                                  float fontSize, const char *author, float borderWidth,
                                  int fillColor, int quadding, const char *fontPath);

// Draws an existing free text's /Contents in a subset of the font file
// embedded for it and named in its /DA, at the size in the RGB colour (each 0
// to 1), as the window lays it out (ky_free_text_draw). 0, with nothing
// changed, for a free text the engine draws itself: on a turned page, with a
// border or a background. 1 when drawn. Throws.
int rv_free_text_use_font(fz_context *ctx, pdf_document *doc, pdf_annot *annot, const char *fontPath,
                          float fontSize, const float rgb[3]);

// An Ink drawing: `points` holds all strokes one after the other, counts[i] the
// points of stroke i.
pdf_annot *rv_add_ink_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                            const fz_point *points, const int *counts, int strokeCount,
                            float borderWidth, int color, const char *author, int *outNumber);

// A Highlight over the quads (corners upper left, upper right, lower left, lower
// right), registered in /AcroForm/Fields as readers of our files expect. Opacity
// below 1 is written as /CA. Returns the object number, or -1.
int rv_add_highlight_annot(fz_context *ctx, pdf_document *doc, int page, const fz_quad *quads,
                           int quadCount, const char *author, const char *contents, float opacity,
                           int color);

// A reply: a note whose /IRT names the annotation `inReplyTo`, laid on that
// annotation's top-left corner (rv_set_annot_irt_xref). Returns the reply's
// object number, or -1.
int rv_add_reply_annot(fz_context *ctx, pdf_document *doc, int page, int inReplyTo,
                       const char *contents, const char *author);

// Sets /IRT of the annotation to the object `inReplyTo` when that is an
// annotation, and lays the annotation's box on the top-left corner of the one it
// answers (else prints "rv_set_annot_irt_xref:MSG_IS_NO_ANNOT" and changes
// nothing). Returns the engine's update result, or -1 on an error.
int rv_set_annot_irt_xref(fz_context *ctx, pdf_annot *annot, int inReplyTo);

// Takes a half-made annotation off its page and releases it, so that a failed
// writer leaves nothing behind. Null does nothing.
void rv_discard_annot(fz_context *ctx, pdf_page *page, pdf_annot *annot);

#ifdef __cplusplus
}
#endif

#endif
