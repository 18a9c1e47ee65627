#ifndef RV_ANNOT_KINDS_H
#define RV_ANNOT_KINDS_H

// Annotation writers beside the tools' own (rv_annot.h): a reply on a loaded
// page, polygons, redactions that are applied at once, and sound clips embedded
// as rich media. Geometry is in page space (points from the top left of the page
// as displayed, y down, rotation applied); colours are 0xRRGGBB.
//
// Every writer catches the engine's errors, prints its diagnostic on standard
// error and returns null or -1; a page whose /Annots is damaged (not an array)
// is refused before anything is added to it. The caller holds the document's
// engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// A reply on a loaded page: a note whose /IRT names the annotation `inReplyTo`,
// laid on that annotation's top-left corner (rv_set_annot_irt_xref). Returns that
// function's result, or -1 when the note could not be made.
int rv_add_reply_annot_on_page(fz_context *ctx, pdf_document *doc, pdf_page *page, int inReplyTo,
                               const char *contents, const char *author);

// A Polygon through the vertices, bordered in the colour and filled with it
// (/C and /IC). Contents and author are set when given; outNumber (may be null)
// receives the object number. A new reference, or null (nothing is left on the
// page then).
pdf_annot *rv_add_polygon_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                                const fz_point *vertices, int count, float borderWidth, int color,
                                const char *author, int *outNumber);

// Marks the rectangle for redaction and applies the page's redactions at once:
// text under it is removed from the content, pictures and drawings are kept and
// no black box is drawn. When the engine would misplace any other text of the
// page, the page's content is put back as it was and the result is -1. 0, or -1.
int rv_add_redaction(fz_context *ctx, pdf_document *doc, int page, fz_rect rect);

// Embeds the sound file and shows it at the point as a rich-media annotation
// (/Subtype /RichMedia, printable and read-only, a unique /NM "fitz-RM<n>")
// that plays the clip in the background once the user activates it. Returns the
// annotation's object number, or -1.
int rv_add_sound_annot(fz_context *ctx, pdf_document *doc, int page, const char *soundPath, fz_point point);

#ifdef __cplusplus
}
#endif

#endif
