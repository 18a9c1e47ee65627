#include "ky_render.h"
#include "ky_annot_load.h"
#include "ky_content_budget.h"
#include "ky_engine_memory.h"
#include "ky_image_budget.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <limits.h>
#include <math.h>

enum { kLargePagePoints = 8000 };

double ky_render_zoom(float page_w, float page_h, float view_w, double dpi)
{
    double zoom;
    if (!(page_w > 0) || !(page_h > 0) || !(view_w > 0) || !(dpi > 0))
        return 0;
    zoom = (double)view_w / (double)page_w * (dpi / 72.0);
    if (page_w > kLargePagePoints || page_h > kLargePagePoints)
        zoom *= 0.4;
    return isfinite(zoom) && zoom > 0 ? zoom : 0;
}

int ky_render_pixels(double extent)
{
    // The engine's own rounding of a page's bounds: up to the next whole pixel,
    // with a thousandth of slack so that whole results stay whole.
    const double pixels = ceil(extent - 0.001);
    if (!(pixels >= 0))
        return 0;
    return pixels < INT_MAX ? (int)pixels : INT_MAX;
}

double ky_render_fit_budget(double zoom, double area_w, double area_h)
{
    const double pixels = area_w * area_h * zoom * zoom;
    if (!(pixels > KY_RENDER_MAX_PIXELS))
        return zoom;
    // Scaled down so that the image, rounded up, still fits.
    return zoom * sqrt(KY_RENDER_MAX_PIXELS / pixels) * 0.999;
}

struct ky_page_record
{
    fz_rect bounds;
    fz_display_list *contents;
    fz_display_list *markup;  // annotations
    fz_display_list *widgets; // form fields
    // The page carries more annotations than the window makes items of: its
    // image shows them.
    int draws_markup;
};

size_t ky_render_stream_bytes(fz_context *ctx, fz_stream *stream, size_t most)
{
    size_t read = 0;
    fz_try(ctx)
        read = fz_skip(ctx, stream, most);
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return read;
}

size_t ky_render_stored_bytes(fz_context *ctx, pdf_obj *stream, size_t most)
{
    pdf_document *doc = pdf_get_indirect_document(ctx, stream);
    int num = pdf_to_num(ctx, stream);
    /* A stream written in the open document and not saved yet keeps its bytes
     * in the engine's memory: the file holds none of them to be read. */
    if (doc && num > 0 && num < pdf_xref_len(ctx, doc)) {
        pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, num);
        if (entry && entry->stm_buf) {
            size_t held = fz_buffer_storage(ctx, entry->stm_buf, NULL);
            return held < most ? held : most;
        }
    }
    return ky_render_stream_bytes(ctx, pdf_open_raw_stream(ctx, stream), most);
}

// The last page a thread checked, and what came of it.
static _Thread_local struct {
    const pdf_document *doc;
    int page, contents, refused;
    size_t stored;
} last_check;

void ky_render_check_content(fz_context *ctx, fz_page *page)
{
    pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
    pdf_obj *contents;
    size_t stored = 0, most;
    double decoders = 0;
    int i, n, refused;
    if (!pdf)
        return;
    contents = pdf_page_contents(ctx, pdf);
    if (pdf_is_array(ctx, contents)) {
        n = pdf_array_len(ctx, contents);
        for (i = 0; i < n; ++i) {
            pdf_obj *part = pdf_array_get(ctx, contents, i);
            if (!pdf_is_stream(ctx, part))
                continue;
            stored += ky_render_stored_bytes(ctx, part, SIZE_MAX / 2);
            decoders += ky_content_budget_decoder_bytes(ctx, part);
        }
    } else if (pdf_is_stream(ctx, contents)) {
        stored = ky_render_stored_bytes(ctx, contents, SIZE_MAX / 2);
        decoders = ky_content_budget_decoder_bytes(ctx, contents);
    }
    most = ky_content_budget_most(stored);
    /* A page is drawn, searched and edited over and over: the last page this
     * thread checked is not read through again while its content stays the
     * same object with the same bytes. */
    if (last_check.doc == pdf->doc && last_check.page == pdf_to_num(ctx, pdf->obj) &&
        last_check.contents == pdf_to_num(ctx, contents) && last_check.stored == stored) {
        if (last_check.refused)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the page's content is far larger than its compressed bytes could be");
        return;
    }
    last_check.doc = NULL;
    /* Decoders that would take more than the whole budget to start are not
     * opened at all. */
    refused = decoders > (double)most ||
              ky_render_stream_bytes(ctx, pdf_open_contents_stream(ctx, pdf->doc, contents), most + 1) > most;
    last_check.doc = pdf->doc;
    last_check.page = pdf_to_num(ctx, pdf->obj);
    last_check.contents = pdf_to_num(ctx, contents);
    last_check.stored = stored;
    last_check.refused = refused;
    if (refused)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the page's content is far larger than its compressed bytes could be");
}

enum { RECORD_CONTENTS, RECORD_MARKUP, RECORD_WIDGETS };

// A new display list of the page's contents, its annotations or its form fields.
static fz_display_list *record_list(fz_context *ctx, fz_page *page, fz_rect bounds, int part)
{
    fz_display_list *list = fz_new_display_list(ctx, bounds);
    fz_device *dev = NULL;
    fz_var(dev);
    fz_try(ctx)
    {
        dev = fz_new_list_device(ctx, list);
        if (part == RECORD_MARKUP) {
            ky_content_budget_run_markup(ctx, page, dev, fz_identity);
        } else if (part == RECORD_WIDGETS) {
            ky_content_budget_run_widgets(ctx, page, dev, fz_identity);
        } else {
            ky_render_check_content(ctx, page);
            fz_run_page_contents(ctx, page, dev, fz_identity, NULL);
        }
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

int ky_render_record_page(fz_context *ctx, fz_document *doc, int page_index, ky_page_record **record)
{
    fz_page *page = NULL;
    ky_page_record *made = NULL;
    int result = KY_RENDER_OK;
    if (!record)
        return KY_RENDER_BAD_REQUEST;
    *record = NULL;
    if (!ctx || !doc)
        return KY_RENDER_BAD_REQUEST;
    fz_var(page);
    fz_var(made);
    fz_var(result);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, page_index);
        made = fz_malloc_struct(ctx, ky_page_record);
        pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
        made->bounds = fz_bound_page(ctx, page);
        made->contents = record_list(ctx, page, made->bounds, RECORD_CONTENTS);
        made->markup = record_list(ctx, page, made->bounds, RECORD_MARKUP);
        made->widgets = record_list(ctx, page, made->bounds, RECORD_WIDGETS);
        made->draws_markup = pdf && ky_annot_markup_more_than(ctx, pdf->obj, KY_ANNOT_EDITABLE_MOST);
    }
    fz_always(ctx)
        fz_drop_page(ctx, page);
    fz_catch(ctx)
    {
        ky_render_drop_record(ctx, made);
        made = NULL;
        result = KY_RENDER_ENGINE_ERROR;
    }
    *record = made;
    return result;
}

void ky_render_drop_record(fz_context *ctx, ky_page_record *record)
{
    if (!record)
        return;
    fz_drop_display_list(ctx, record->contents);
    fz_drop_display_list(ctx, record->markup);
    fz_drop_display_list(ctx, record->widgets);
    fz_free(ctx, record);
}

static void run_record(fz_context *ctx, void *source, fz_device *dev)
{
    const ky_page_record *record = source;
    fz_run_display_list(ctx, record->contents, dev, fz_identity, fz_infinite_rect, NULL);
    if (record->markup)
        fz_run_display_list(ctx, record->markup, dev, fz_identity, fz_infinite_rect, NULL);
    if (record->widgets)
        fz_run_display_list(ctx, record->widgets, dev, fz_identity, fz_infinite_rect, NULL);
}

ky_page_text *ky_render_record_text(fz_context *ctx, const ky_page_record *record)
{
    fz_stext_page *stext = NULL;
    ky_page_text *text = NULL;
    if (!ctx || !record)
        return NULL;
    fz_var(stext);
    fz_var(text);
    fz_try(ctx)
    {
        stext = ky_text_new_stext(ctx, record->bounds, run_record, (void *)record);
        text = ky_text_from_stext(ctx, stext, record->bounds.x1, record->bounds.y1);
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, stext);
    fz_catch(ctx)
    {
        fz_warn(ctx, "page text could not be extracted: %s", fz_caught_message(ctx));
        text = NULL;
    }
    return text;
}

// A draw device on memory of the caller's: width x height pixels, white,
// anti-aliased at 8 levels; the caller's transform places the page on it.
static fz_device *new_target_device(fz_context *ctx, int width, int height, ky_render_target target,
                                    void *opaque, fz_pixmap **pix)
{
    int stride = 0;
    unsigned char *samples;
    fz_device *dev = NULL;

    samples = target(opaque, width, height, &stride);
    if (!samples || (int64_t)stride < 3 * (int64_t)width)
        return NULL;
    *pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, NULL, 0, stride, samples);
    fz_try(ctx)
    {
        fz_clear_pixmap_with_value(ctx, *pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, *pix);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, *pix);
        *pix = NULL;
        fz_rethrow(ctx);
    }
    return dev;
}

int ky_render_draw_record(fz_context *ctx, const ky_page_record *record, const ky_render_view *view,
                          ky_render_target target, void *opaque)
{
    fz_device *dev = NULL;
    fz_pixmap *pix = NULL;
    int result = KY_RENDER_OK;
    ky_engine_drawing outer;
    if (!ctx || !record || !view || !target)
        return KY_RENDER_BAD_REQUEST;
    if (!(view->view_w > 0) || !(view->view_h > 0) || !(view->w > 0) || !(view->h > 0))
        return KY_RENDER_BAD_REQUEST;

    outer = ky_engine_begin_drawing(KY_ENGINE_DRAWING_BYTES);
    fz_var(dev);
    fz_var(pix);
    fz_var(result);
    fz_try(ctx)
    {
        const fz_rect bounds = record->bounds;
        fz_rect area;
        double page_w, page_h;
        double zoom;
        double clip_x, clip_y, clip_w, clip_h;
        fz_matrix ctm;
        int area_w, area_h;

        page_w = bounds.x1;
        page_h = bounds.y1;
        zoom = ky_render_zoom(bounds.x1, bounds.y1, view->view_w, view->dpi);

        // The wanted part in points, then in pixels of its own image, whose top
        // left is the part's top left.
        clip_x = page_w * view->x / view->view_w;
        clip_y = page_h * view->y / view->view_h;
        clip_w = page_w * view->w / view->view_w;
        clip_h = page_h * view->h / view->view_h;
        zoom = ky_render_fit_budget(zoom, clip_w, clip_h);
        area_w = ky_render_pixels(clip_w * zoom);
        area_h = ky_render_pixels(clip_h * zoom);
        ctm = fz_concat(fz_scale(zoom, zoom), fz_translate(-clip_x * zoom, -clip_y * zoom));
        area = fz_make_rect(0, 0, area_w, area_h);

        // Rounding up may make a thin strip far larger than the budget that
        // bounded its area: such an image is never asked for.
        if (zoom <= 0 || area_w < 1 || area_h < 1 || (double)area_w * area_h > KY_RENDER_MAX_PIXELS) {
            result = KY_RENDER_BAD_REQUEST;
        } else {
            // A picture too large to decode fails the page before anything is drawn.
            // The page's annotations are drawn with it when the view asks for
            // them, or when the page carries more than the window shows as items.
            const int markup = (view->with_annots || record->draws_markup) && record->markup;
            const int widgets = view->with_annots && record->widgets;
            ky_image_budget_check(ctx, record->contents, ctm, area);
            if (markup)
                ky_image_budget_check(ctx, record->markup, ctm, area);
            if (widgets)
                ky_image_budget_check(ctx, record->widgets, ctm, area);
            dev = new_target_device(ctx, area_w, area_h, target, opaque, &pix);
            if (!dev) {
                result = KY_RENDER_BAD_REQUEST;
            } else {
                fz_run_display_list(ctx, record->contents, dev, ctm, area, NULL);
                if (markup)
                    fz_run_display_list(ctx, record->markup, dev, ctm, area, NULL);
                if (widgets)
                    fz_run_display_list(ctx, record->widgets, dev, ctm, area, NULL);
                fz_close_device(ctx, dev);
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
    {
        fz_warn(ctx, "the page was not drawn: %s", fz_caught_message(ctx));
        result = KY_RENDER_ENGINE_ERROR;
    }
    // The engine leaves out what it was refused memory for: such a page is
    // not shown as if it were whole.
    if (ky_engine_end_drawing(outer) > 0 && result == KY_RENDER_OK)
        result = KY_RENDER_ENGINE_ERROR;
    return result;
}

void ky_drop_clone_context(fz_context *ctx)
{
    fz_drop_context(ctx);
}
