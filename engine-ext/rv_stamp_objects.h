#ifndef RV_STAMP_OBJECTS_H
#define RV_STAMP_OBJECTS_H

// The objects behind one header/footer text, text watermark or picture
// watermark: its Form XObject, the graphics state that carries its opacity, the
// optional-content membership of watermarks and the PieceInfo entry whose XML
// records the settings in the form other PDF programs read.
//
// Each builder takes the engine context and the PDF document first, adds its
// objects to the document and raises engine errors to the caller. Names are
// returned as new strings that the caller frees with fz_free.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Enters << /Type /ExtGState /ca x /CA x >> in the /ExtGState dictionary under
// the first free name "GS<n>" from n upwards and returns that name.
char *create_ext_gstate(fz_context *ctx, pdf_document *doc, pdf_obj *extgstate, int n, float opacity);

// A Form XObject that shows the text from its origin in the two fonts, entered
// under the first free "Fm<n>" in the /XObject dictionary. The XObject's own font
// resources hold the two keys taken from the page's /Font dictionary.
char *create_header_footer_xobject(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_obj *xobjects,
	const char *text, int n, const char *cjk_key, const char *latin_key, int font_size,
	pdf_obj *fonts, fz_rect bbox, int argb, pdf_obj *pieceinfo);

// As the header/footer XObject, with its own optional-content membership.
char *create_text_watermark_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects,
	const char *text, int n, const char *cjk_key, const char *latin_key, int font_size,
	pdf_obj *fonts, fz_rect bbox, int argb, pdf_obj *pieceinfo);

// A Form XObject that draws the image object over its box, with its own
// optional-content membership.
char *create_image_watermark_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects,
	int n, pdf_obj *image, fz_rect bbox, pdf_obj *pieceinfo);

// A new optional-content group named "Watermark" and the membership dictionary
// that refers to it; returns the (indirect) membership.
pdf_obj *create_watermark_ocmd(fz_context *ctx, pdf_document *doc);

// PieceInfo dictionaries holding the settings XML (returned as new references).
pdf_obj *create_text_watermark_pieceinfo(fz_context *ctx, pdf_document *doc, int rotation, float opacity,
	const char *text, int argb, int page_index, float font_size);
pdf_obj *create_image_watermark_pieceinfo(fz_context *ctx, pdf_document *doc, int rotation, float opacity,
	float scale);
pdf_obj *create_header_footer_pieceinfo(fz_context *ctx, pdf_document *doc,
	float left, float top, float right, float bottom,
	const char *left_header, const char *right_header, const char *left_footer, const char *right_footer,
	const char *center_header, const char *center_footer, int argb, int page_number_format, float font_size);

// The text, XML-escaped, with its first page-number token as the XML elements of
// the header/footer settings. A missing text gives an empty one.
char *header_footer_token_to_xml(fz_context *ctx, const char *text);

#ifdef __cplusplus
}
#endif

#endif
