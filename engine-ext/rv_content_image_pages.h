#ifndef RV_CONTENT_IMAGE_PAGES_H
#define RV_CONTENT_IMAGE_PAGES_H

// One picture placed on every page of a document, or an engine image placed on
// one page. The picture is stored once: every further page draws the image
// object of the first. Results as rv_add_image (rv_content.h): the image
// object's number, or -1. The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The picture file over the whole of every page (each page's own bounds), its
// alpha channel kept as a soft mask, above (overlay) or below the content.
int rv_insert_image_all_pages(fz_context *ctx, pdf_document *doc, const char *imagePath, int overlay);

// The picture file in the same page-space rectangle on every page.
int rv_insert_image_rect_all_pages(fz_context *ctx, pdf_document *doc, fz_rect rect, int keepAlpha,
                                   float rotation, const char *imagePath, int overlay);

// rv_add_image with an engine image (or the existing image object when > 0).
int rv_insert_image_object(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                           float rotation, fz_image *image, int existingImage, int overlay);

#ifdef __cplusplus
}
#endif

#endif
