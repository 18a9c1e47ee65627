#include "ky_print_page.h"

#include "ky_content_budget.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <limits.h>
#include <stdio.h>

/* The engine's notes on a damaged file would fill the program's log a line at
 * a time: a page that cannot be drawn is told once, below. */
static void quiet(void *user, const char *message)
{
    (void)user;
    (void)message;
}

/* Whether the annotation draws without an error, tried on a device that only
 * measures. */
static int draws(fz_context *ctx, pdf_annot *annot)
{
    fz_device *dev = NULL;
    fz_rect box = fz_empty_rect;
    int ok = 1;
    fz_var(dev);
    fz_try(ctx)
    {
        dev = fz_new_bbox_device(ctx, &box);
        pdf_run_annot(ctx, annot, dev, fz_identity, NULL);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx)
        ok = 0;
    return ok;
}

/* A signature field nobody signed that has no drawing of its own: the engine
 * would mark it with a "SIGN" flag of its own making, which is for the
 * screen, not for the paper (other readers print nothing there). */
static int unsigned_without_drawing(fz_context *ctx, pdf_annot *annot)
{
    pdf_obj *obj = pdf_annot_obj(ctx, annot);
    return pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Widget))
        && pdf_widget_type(ctx, annot) == PDF_WIDGET_TYPE_SIGNATURE && !pdf_widget_is_signed(ctx, annot)
        && !pdf_is_dict(ctx, pdf_dict_get(ctx, obj, PDF_NAME(AP)));
}

/* What is left off the paper is hidden in the copy of the file this helper
 * holds, which is never written: an annotation or a field whose drawing is
 * over the budget of drawing instructions (as the window leaves it out), one
 * that cannot be drawn (the rest of the page is printed without it, as the
 * window shows it), and an unsigned signature field without a drawing. */
static void hide_unprintable(fz_context *ctx, pdf_annot *annot, pdf_annot *(*next)(fz_context *, pdf_annot *))
{
    for (; annot; annot = next(ctx, annot)) {
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        if (unsigned_without_drawing(ctx, annot) || !ky_content_budget_annot_fits(ctx, annot) || !draws(ctx, annot))
            pdf_dict_put_int(ctx, obj, PDF_NAME(F), pdf_dict_get_int(ctx, obj, PDF_NAME(F)) | PDF_ANNOT_IS_HIDDEN);
    }
}

/* Draws into `into` when given, else into a pixmap of its own whose rows go
 * to `row`. */
static int draw(fz_context *ctx, const char *path, const char *password, int page_number, int width, int height,
                unsigned char *into, ky_print_page_row row, void *opaque)
{
    fz_stream *file = NULL;
    fz_document *doc = NULL;
    fz_page *page = NULL;
    fz_pixmap *pixmap = NULL;
    fz_device *dev = NULL;
    int result = KY_PRINT_PAGE_FAILED;
    fz_var(file);
    fz_var(doc);
    fz_var(page);
    fz_var(pixmap);
    fz_var(dev);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_page *pdf;
        fz_rect bounds;
        fz_matrix ctm;
        const unsigned char *pixels;
        ptrdiff_t stride;
        int y;
        /* Printing prints PDF files, whatever their names. */
        file = fz_open_file(ctx, path);
        doc = fz_open_document_with_stream(ctx, "application/pdf", file);
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, password ? password : "")) {
            result = KY_PRINT_PAGE_WRONG_PASSWORD;
            break;
        }
        if (page_number < 0 || page_number >= fz_count_pages(ctx, doc))
            break;
        page = fz_load_page(ctx, doc, page_number);
        bounds = fz_bound_page(ctx, page);
        if (fz_is_empty_rect(bounds) || fz_is_infinite_rect(bounds))
            break;
        /* The page fills the box it was given, as its size in points was
         * fitted to the paper. */
        ctm = fz_translate(-bounds.x0, -bounds.y0);
        ctm = fz_concat(ctm, fz_scale(width / (bounds.x1 - bounds.x0), height / (bounds.y1 - bounds.y0)));
        /* Opaque white with an alpha byte that stays 255: the pixels as the
         * printer's painter takes them. */
        if (into)
            pixmap = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, height, NULL, 1, width * 4, into);
        else
            pixmap = fz_new_pixmap(ctx, fz_device_bgr(ctx), width, height, NULL, 1);
        fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
        dev = fz_new_draw_device(ctx, fz_identity, pixmap);
        pdf = pdf_page_from_fz_page(ctx, page);
        hide_unprintable(ctx, pdf_first_annot(ctx, pdf), pdf_next_annot);
        hide_unprintable(ctx, pdf_first_widget(ctx, pdf), pdf_next_widget);
        pdf_run_page_with_usage(ctx, pdf, dev, ctm, "Print", NULL);
        fz_close_device(ctx, dev);
        pixels = fz_pixmap_samples(ctx, pixmap);
        stride = fz_pixmap_stride(ctx, pixmap);
        for (y = 0; row && y < height; ++y) {
            if (!row(opaque, pixels + stride * y, (size_t)width * 4))
                fz_throw(ctx, FZ_ERROR_GENERIC, "the page's pixels could not be handed over");
        }
        result = KY_PRINT_PAGE_OK;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, file);
    }
    fz_catch(ctx)
    {
        fprintf(stderr, "quillo-pdf-helper: page %d could not be drawn: %s\n", page_number + 1,
                fz_caught_message(ctx));
        result = KY_PRINT_PAGE_FAILED;
    }
    return result;
}

static int draw_in_context(const char *path, const char *password, int page, int width, int height,
                           unsigned char *into, ky_print_page_row row, void *opaque)
{
    fz_context *ctx;
    int result = KY_PRINT_PAGE_FAILED;
    ctx = fz_new_context(NULL, NULL, FZ_STORE_DEFAULT);
    if (!ctx)
        return KY_PRINT_PAGE_FAILED;
    fz_set_warning_callback(ctx, quiet, NULL);
    fz_set_error_callback(ctx, quiet, NULL);
    fz_try(ctx)
        fz_register_document_handlers(ctx);
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return KY_PRINT_PAGE_FAILED;
    }
    result = draw(ctx, path, password, page, width, height, into, row, opaque);
    fz_drop_context(ctx);
    return result;
}

int ky_print_page_draw(const char *path, const char *password, int page, int width, int height,
                       ky_print_page_row row, void *opaque)
{
    if (!path || !row || width < 1 || height < 1)
        return KY_PRINT_PAGE_FAILED;
    return draw_in_context(path, password, page, width, height, NULL, row, opaque);
}

int ky_print_page_draw_into(const char *path, const char *password, int page, int width, int height,
                            unsigned char *pixels)
{
    if (!path || !pixels || width < 1 || height < 1 || width > INT_MAX / 4)
        return KY_PRINT_PAGE_FAILED;
    return draw_in_context(path, password, page, width, height, pixels, NULL, NULL);
}
