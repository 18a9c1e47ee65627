/*
 * Turns each page of a document into a single JPEG picture on a page of a new document, then saves
 * that document. For one page at a time, the flow is: choose the new page size and a bounded
 * scale, draw to a pixmap, encode, append an empty page and place the picture on it. The helpers
 * raise engine errors, and the public function turns these into -1. Saving begins only once every
 * page has been built.
 */
#include "rv_compress_raster.h"
#include "ky_content_budget.h"
#include "ky_jpeg.h"
#include "rv_content_image_pages.h"
#include "rv_content_resources.h"
#include "rv_page_io.h"

#include <stdio.h>

// The page drawn at `scale` pixels per point on white, as the engine's
// fz_new_pixmap_from_page draws it, with its annotations and fields held to
// the budget of drawing instructions.
static fz_pixmap *rv_raster_pixmap(fz_context *ctx, pdf_page *page, float scale)
{
    const fz_matrix ctm = fz_scale(scale, scale);
    // The box may start away from the origin; the pixmap keeps that offset, so the same matrix
    // draws the page into place.
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, (fz_page *)page), ctm));
    fz_pixmap *pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, NULL, 0);
    fz_device *dev = NULL;
    fz_var(dev);
    fz_try(ctx)
    {
        // The pixmap has no alpha channel, so areas the page leaves unpainted show this white.
        fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
        dev = fz_new_draw_device(ctx, ctm, pixmap);
        ky_content_budget_run_page(ctx, (fz_page *)page, dev, fz_identity);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        // Released only on failure; on success the caller owns the pixmap.
        fz_drop_pixmap(ctx, pixmap);
        fz_rethrow(ctx);
    }
    return pixmap;
}

// Appends to `out` a page of the given size showing `page` rendered at `scale`
// pixels per point. Raises engine errors.
static void rv_raster_page(fz_context *ctx, pdf_document *out, pdf_page *page, fz_rect size, float scale)
{
    fz_pixmap *pixmap = NULL;
    fz_buffer *jpeg = NULL;
    fz_image *image = NULL;
    pdf_obj *resources = NULL;
    fz_buffer *contents = NULL;
    pdf_obj *pageObj = NULL;

    fz_var(pixmap);
    fz_var(jpeg);
    fz_var(image);
    fz_var(resources);
    fz_var(contents);
    fz_var(pageObj);
    fz_try(ctx)
    {
        int index;
        pixmap = rv_raster_pixmap(ctx, page, scale);
        jpeg = rv_encode_jpeg(ctx, pixmap, 0.1f);
        if (!jpeg)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page picture could not be encoded");
        image = fz_new_image_from_buffer(ctx, jpeg);

        resources = pdf_new_dict(ctx, out, 1);
        contents = fz_new_buffer(ctx, 1);
        pageObj = pdf_add_page(ctx, out, size, 0, resources, contents);
        // The page has to be in the document before the picture is placed, because placing finds
        // it by index. That index is read back as the count minus one, so the page must go last.
        pdf_insert_page(ctx, out, -1, pageObj);
        index = pdf_count_pages(ctx, out) - 1;
        if (rv_insert_image_object(ctx, out, size, index, 0, 0.0f, image, 0, 1) <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page picture could not be placed");
    }
    fz_always(ctx)
    {
        // These are the local references, dropped on success and failure alike; those not reached
        // are still null.
        pdf_drop_obj(ctx, pageObj);
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, jpeg);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Pixels per point for a page of w x h points at `scale`, lowered so that
// neither side of the picture exceeds RV_RASTER_MAX_SIDE.
static float rv_bounded_scale(float w, float h, float scale)
{
    float side = fz_max(w, h) * scale;
    // For example, 2000 x 1000 points at scale 4 gives a side of 8000, so the scale becomes 4 *
    // 6000 / 8000 = 3.
    if (side > RV_RASTER_MAX_SIDE)
        scale *= RV_RASTER_MAX_SIDE / side;
    return scale;
}

int rv_compress_by_rasterising(fz_context *ctx, pdf_document *doc, const char *output, int type, int factor)
{
    pdf_document *out = NULL;
    pdf_page *page = NULL;
    int result = -1;

    if (type != 1 && type != 2) {
        fprintf(stderr, "compressType必须为1或2!!!\n");
        return -1;
    }
    if (!ctx || !doc || !output || !*output || factor < 1 || factor > 400)
        return -1;

    fz_var(out);
    fz_var(page);
    fz_try(ctx)
    {
        float ratio = (float)factor / 100.0f;
        int i, count = pdf_count_pages(ctx, doc);
        out = pdf_create_document(ctx);
        for (i = 0; i < count; ++i) {
            fz_rect bounds, size;
            float w, h;
            page = pdf_load_page(ctx, doc, i);
            bounds = pdf_bound_page(ctx, page);
            w = bounds.x1 - bounds.x0;
            h = bounds.y1 - bounds.y0;
            // With factor 50, a 612 x 792 page becomes 306 x 396 points for type 1 and stays 612 x
            // 792 for type 2; the picture is 306 x 396 pixels in both cases.
            if (type == 1)
                size = fz_make_rect(0, 0, w * ratio, h * ratio);
            else
                size = fz_make_rect(0, 0, w, h);
            rv_raster_page(ctx, out, page, size, rv_bounded_scale(w, h, ratio));
            fz_drop_page(ctx, (fz_page *)page);
            // Cleared because the cleanup below drops the page again; there it matters only when
            // an error interrupts the loop.
            page = NULL;
        }
    }
    fz_always(ctx)
        fz_drop_page(ctx, (fz_page *)page);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_compress_by_rasterising");
        pdf_drop_document(ctx, out);
        return -1;
    }

    {
        pdf_write_options options = pdf_default_write_options;
        options.do_pretty = 1;
        options.do_compress = 1;
        result = rv_save_document_atomic(ctx, out, output, &options);
    }
    pdf_drop_document(ctx, out);
    return result;
}
