#ifndef RV_CONTENT_RESOURCES_H
#define RV_CONTENT_RESOURCES_H

// Building blocks shared by the page-content and annotation writers: page
// resources, resource names, the page-space mapping, embedded font subsets and the
// writers' diagnostic. Every function here raises engine errors; call it inside
// the caller's fz_try.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Longest resource name the writers form: a short prefix and a decimal int.
enum { RV_RESOURCE_NAME_SIZE = 64 };

// The resource dictionary a writer enters its material in: the page's own
// /Resources, else the one it inherits through the page tree, else a new one made
// on the page. Borrowed.
pdf_obj *rv_content_page_resources(fz_context *ctx, pdf_document *doc, pdf_obj *page);

// The sub-dictionary `kind` (Font, XObject, ExtGState) of a resource dictionary,
// created when missing. Borrowed.
pdf_obj *rv_content_resource_dict(fz_context *ctx, pdf_document *doc, pdf_obj *resources,
                                  pdf_obj *kind);

// Enters `target` in `dict` under "<prefix><n>" with the first n from `first` up
// whose name is free, or already names `target` (then nothing changes). An entry
// of the page's own is never replaced. The chosen name goes to `name`.
void rv_content_enter_resource(fz_context *ctx, pdf_obj *dict, const char *prefix, int first,
                               pdf_obj *target, char name[RV_RESOURCE_NAME_SIZE]);

// Makes a graphics state << /Type /ExtGState /CA opacity >> (with fill non-zero
// also /ca, the filling opacity) and enters it in the /ExtGState dictionary
// `states` under the first free name "GS<n>" from `first` up, given in `name`.
void rv_content_enter_opacity(fz_context *ctx, pdf_document *doc, pdf_obj *states, int first, float opacity,
                              int fill, char name[RV_RESOURCE_NAME_SIZE]);

// Enters the built-in fonts in a /Font dictionary where their names are free:
// "Courier", the base-14 Courier as a simple font with the Latin encoding, and
// "Song", the built-in CJK font of the ordering (FZ_ADOBE_CNS, _GB, _JAPAN,
// _KOREA) for horizontal writing in the serif style. Entries already there are
// kept as they are.
void rv_content_builtin_fonts(fz_context *ctx, pdf_document *doc, pdf_obj *fonts, int ordering);

// A new font object of the built-in pair: base-14 Courier as a simple font with
// the Latin encoding, or (cjk non-zero) the built-in CJK font of the ordering for
// horizontal writing in the serif style. A new reference.
pdf_obj *rv_content_new_builtin_font(fz_context *ctx, pdf_document *doc, int cjk, int ordering);

// The matrix that maps page space (points from the top left of the page as
// displayed, y down, rotation applied) into the page's PDF user space.
fz_matrix rv_content_page_to_pdf(fz_context *ctx, pdf_page *page);

// The page's /Rotate, inherited through the page tree, as the engine reads it.
int rv_content_page_rotation(fz_context *ctx, pdf_obj *page);

// The matrix with negative zeros made positive, so that none is written "-0".
fz_matrix rv_content_clean_matrix(fz_matrix m);

// Subsets the font file to the text (plus U+554A), embeds the subset as a CID
// font (a CID-keyed CFF font as its bare CFF program, addressed by CID) and
// enters it in the /Font dictionary `fonts` as "Ft<object number>" (the name
// goes to `name`). Returns the font object (a new reference) and, when
// asked, the engine font that the glyph indices refer to (a new reference as
// well). Text shows a glyph by its rv_content_glyph_code.
pdf_obj *rv_content_embed_font_subset(fz_context *ctx, pdf_document *doc, pdf_obj *fonts,
                                      const char *fontPath, const char *text, size_t length,
                                      int faceIndex, fz_font **fontOut,
                                      char name[RV_RESOURCE_NAME_SIZE]);

// The code that text in a font embedded by rv_content_embed_font_subset writes
// for a glyph of `font`: its CID for a CID-keyed CFF font, else the glyph index.
int rv_content_glyph_code(fz_context *ctx, fz_font *font, int glyph);

// Non-zero when every coordinate is a finite number.
int rv_content_finite(float value);
int rv_content_finite_point(fz_point p);
int rv_content_finite_rect(fz_rect r);

// The engine layer's line on standard error for the error just caught:
// "<function>: <the engine's message>".
void rv_content_report_error(fz_context *ctx, const char *function);

// The writers' diagnostic on standard error for an error in their engine block:
// the damaged-structure line with the writer's name and number, then
// rv_content_report_error.
void rv_content_report_failure(fz_context *ctx, const char *function, int number);

// Raises an engine error for non-finite geometry, naming the writer.
void rv_content_refuse_geometry(fz_context *ctx, const char *function);

#ifdef __cplusplus
}
#endif

#endif
