#ifndef KY_PAGE_OBJECTS_H
#define KY_PAGE_OBJECTS_H

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills pages[0..count-1] with the page objects in page order, found in one
// walk of the page tree (borrowed, as pdf_lookup_page_obj gives them). Returns
// 1 when the walk found exactly count pages, 0 otherwise (a damaged tree, a
// loop, an engine error), and the caller then falls back to the engine's own
// look-up. The engine's page map (pdf_load_page_tree) is not used: in this
// version every look-up through it keeps a reference to the page object that
// is never given back, so the objects outlive their document. A look-up of
// each page from the root instead walks a flat tree once per page.
int ky_collect_page_objects(fz_context *ctx, pdf_document *pdf, pdf_obj **pages, int count);

#ifdef __cplusplus
}
#endif

#endif
