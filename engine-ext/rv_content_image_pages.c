/*
 * Repeats one picture over a document by calling rv_add_image page by page, and offers a
 * single-page entry for engine images. The number returned for page 0 is passed on to the later
 * pages, so the loop has to run in order from the first page.
 */
#include "rv_content_image_pages.h"
#include "rv_content.h"
#include "rv_content_mapping.h"
#include "rv_content_resources.h"

#include <stdio.h>

// Places the picture on every page: the file on page 0, the image object it gave
// on the others. `rect` null means each page's bounds. Stops at the first page
// that fails.
static int rv_place_on_all_pages(fz_context *ctx, pdf_document *doc, const fz_rect *rect, int keepAlpha,
                                 float rotation, const char *imagePath, int overlay)
{
    int count = 0, image = -1, i;
    if (!ctx || !doc || !imagePath)
        return -1;
    fz_var(count);
    fz_try(ctx)
        count = pdf_count_pages(ctx, doc);
    // A failed count becomes 0, so the loop is skipped and the result is -1, as for a document
    // without pages.
    fz_catch(ctx)
        count = 0;
    for (i = 0; i < count; ++i) {
        fz_rect where = rect ? *rect : fz_empty_rect;
        // A given rectangle skips the lookup; otherwise the bounds are read afresh for each page,
        // so pages of different sizes are each filled.
        int ok = rect || rv_page_geometry(ctx, doc, i, &where, NULL) == 0;
        int placed = ok ? rv_add_image(ctx, doc, where, i, keepAlpha, rotation, i == 0 ? imagePath : NULL, NULL,
                                       i == 0 ? 0 : image, overlay)
                        : -1;
        if (!ok)
            fprintf(stderr, "rv_insert_image_all_pages: page %d cannot be read\n", i);
        // Pages handled before the failure keep their picture.
        if (placed <= 0)
            return -1;
        image = placed;
    }
    return image;
}

int rv_insert_image_all_pages(fz_context *ctx, pdf_document *doc, const char *imagePath, int overlay)
{
    return rv_place_on_all_pages(ctx, doc, NULL, 1, 0.0f, imagePath, overlay);
}

int rv_insert_image_rect_all_pages(fz_context *ctx, pdf_document *doc, fz_rect rect, int keepAlpha,
                                   float rotation, const char *imagePath, int overlay)
{
    return rv_place_on_all_pages(ctx, doc, &rect, keepAlpha, rotation, imagePath, overlay);
}

int rv_insert_image_object(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                           float rotation, fz_image *image, int existingImage, int overlay)
{
    return rv_add_image(ctx, doc, rect, page, keepAlpha, rotation, NULL, image, existingImage, overlay);
}
