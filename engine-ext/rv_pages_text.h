#ifndef RV_PAGES_TEXT_H
#define RV_PAGES_TEXT_H

// Text put on every page of a document: the built-in fonts entered in every
// page's resources, and a text stamped in lines down every page. Page space is
// points from the top left of the page as displayed. Every function catches the
// engine's errors; the caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes every page's /Resources /Font hold base-14 Courier (a simple font) under
// "Eng" and the built-in CJK font of the ordering (0 Traditional, 1 Simplified
// Chinese, 2 Japanese, 3 Korean) under `cjkName`. The two font objects are made
// once and shared by all pages; a page that already has a font under one of the
// names keeps it. 1, or -1 (no name, an engine error).
int rv_add_fonts_to_all_pages(fz_context *ctx, pdf_document *doc, const char *cjkName, int ordering);

// Writes `lines` lines of the text on every page in the built-in fonts
// (rv_add_text_line), spread evenly down the page and centred, every other line
// shifted 80 points to the left and the others 80 to the right, all turned by
// `rotation` degrees about the page's centre. With a repeat count above 1 each
// line holds the text twice, fourteen spaces apart. 0, or -1 (nothing to write,
// or a page failed; earlier pages keep their lines).
int rv_stamp_text_all_pages(fz_context *ctx, pdf_document *doc, const char *text, int lines, int repeat,
                            int color, float fontSize, float rotation, int overlay);

#ifdef __cplusplus
}
#endif

#endif
