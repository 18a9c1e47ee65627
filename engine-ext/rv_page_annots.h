#ifndef RV_PAGE_ANNOTS_H
#define RV_PAGE_ANNOTS_H

// Creating annotations on pages of files from strangers. The engine adds a new
// annotation to the page's /Annots and, when that fails, its error handler
// drops a pointer it never set: a page whose /Annots is not an array ends the
// process. These calls make the list sound first. The caller holds the
// document's engine lock; all of them raise engine errors.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes the page's /Annots an array the engine can add to: a missing one stays
// missing (the engine makes it), a single annotation dictionary becomes an
// array holding it, and anything else (a number, a name, a dangling reference)
// becomes an empty array, since it lists no annotation. Raises when the page
// object itself is not a dictionary.
void rv_page_annots_make_sound(fz_context *ctx, pdf_page *page);

// pdf_create_annot and pdf_create_annot_raw on a page made sound first.
pdf_annot *rv_page_create_annot(fz_context *ctx, pdf_page *page, enum pdf_annot_type type);
pdf_annot *rv_page_create_annot_raw(fz_context *ctx, pdf_page *page, enum pdf_annot_type type);

#ifdef __cplusplus
}
#endif

#endif
