#include "ky_render.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>

#include <math.h>

enum { kLargePagePoints = 8000 };

double ky_render_zoom(float page_w, float page_h, float view_w, double dpi)
{
    float ratio;
    double zoom;
    if (!(page_w > 0) || !(page_h > 0) || !(view_w > 0) || !(dpi > 0))
        return 0;
    // The quotient in single precision, the rest in double.
    ratio = view_w / page_w;
    zoom = (double)ratio * (dpi / 72.0);
    if (page_w > kLargePagePoints || page_h > kLargePagePoints)
        zoom *= 0.4;
    return isfinite(zoom) && zoom > 0 ? zoom : 0;
}

// Runs the page's text (contents from the list, then annotations and widgets,
// as the engine's own page text does) into a new structured text page.
static ky_page_text *extract_text(fz_context *ctx, fz_page *page, fz_display_list *list, fz_rect bounds)
{
    fz_stext_page *stext = NULL;
    fz_device *dev = NULL;
    ky_page_text *text = NULL;
    fz_var(stext);
    fz_var(dev);
    fz_var(text);
    fz_try(ctx)
    {
        stext = fz_new_stext_page(ctx, bounds);
        dev = fz_new_stext_device(ctx, stext, NULL);
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, NULL);
        fz_run_page_annots(ctx, page, dev, fz_identity, NULL);
        fz_run_page_widgets(ctx, page, dev, fz_identity, NULL);
        fz_close_device(ctx, dev);
        text = ky_text_from_stext(ctx, stext, bounds.x1, bounds.y1);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_stext_page(ctx, stext);
    }
    fz_catch(ctx)
    {
        fz_warn(ctx, "page text could not be extracted: %s", fz_caught_message(ctx));
        text = NULL;
    }
    return text;
}

// A draw device on memory of the caller's, laid out as the engine's own draw
// device with options lays out its pixmap for `area`: scaled so the area fills
// width x height pixels, white, anti-aliased at 8 levels.
static fz_device *new_target_device(fz_context *ctx, fz_rect area, int width, int height, ky_render_target target,
                                    void *opaque, fz_pixmap **pix)
{
    float x_scale = (float)width / (area.x1 - area.x0);
    float y_scale = (float)height / (area.y1 - area.y0);
    fz_matrix transform = fz_scale(x_scale, y_scale);
    fz_irect bbox = fz_irect_from_rect(fz_transform_rect(area, transform));
    int w = bbox.x1 - bbox.x0;
    int h = bbox.y1 - bbox.y0;
    int stride = 0;
    unsigned char *samples;
    fz_device *dev = NULL;

    samples = w > 0 && h > 0 ? target(opaque, w, h, &stride) : NULL;
    if (!samples || stride < 3 * w)
        return NULL;
    *pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, NULL, 0, stride, samples);
    (*pix)->x = bbox.x0;
    (*pix)->y = bbox.y0;
    fz_try(ctx)
    {
        fz_clear_pixmap_with_value(ctx, *pix, 255);
        dev = fz_new_draw_device(ctx, transform, *pix);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, *pix);
        *pix = NULL;
        fz_rethrow(ctx);
    }
    return dev;
}

int ky_render_page_view(fz_context *ctx, fz_document *doc, const ky_render_view *view, ky_page_text **text,
                        ky_render_target target, void *opaque)
{
    fz_page *page = NULL;
    fz_device *dev = NULL;
    fz_display_list *list = NULL;
    fz_device *list_dev = NULL;
    fz_pixmap *pix = NULL;
    int result = KY_RENDER_OK;
    if (text)
        *text = NULL;
    if (!ctx || !doc || !view || !target)
        return KY_RENDER_BAD_REQUEST;
    if (!(view->view_w > 0) || !(view->view_h > 0) || !(view->w > 0) || !(view->h > 0))
        return KY_RENDER_BAD_REQUEST;

    fz_var(page);
    fz_var(dev);
    fz_var(list);
    fz_var(list_dev);
    fz_var(pix);
    fz_var(result);
    fz_try(ctx)
    {
        fz_rect bounds, clip, area;
        float page_w, page_h;
        float zoom;
        fz_matrix ctm;
        int area_w, area_h;

        page = fz_load_page(ctx, doc, view->page);
        bounds = fz_bound_page(ctx, page);
        page_w = bounds.x1;
        page_h = bounds.y1;
        zoom = (float)ky_render_zoom(page_w, page_h, view->view_w, view->dpi);

        clip.x0 = page_w * view->x / view->view_w;
        clip.y0 = page_h * view->y / view->view_h;
        clip.x1 = clip.x0 + page_w * view->w / view->view_w;
        clip.y1 = clip.y0 + page_h * view->h / view->view_h;
        ctm = fz_scale(zoom, zoom);
        area = fz_transform_rect(clip, ctm);
        area_w = (int)(area.x1 - area.x0);
        area_h = (int)(area.y1 - area.y0);

        if (zoom <= 0 || area_w < 1 || area_h < 1) {
            result = KY_RENDER_BAD_REQUEST;
        } else {
            dev = new_target_device(ctx, area, area_w, area_h, target, opaque, &pix);
            if (!dev) {
                result = KY_RENDER_BAD_REQUEST;
            } else {
                if (text) {
                    // One interpretation of the contents feeds both the image and the text.
                    list = fz_new_display_list(ctx, bounds);
                    list_dev = fz_new_list_device(ctx, list);
                    fz_run_page_contents(ctx, page, list_dev, fz_identity, NULL);
                    fz_close_device(ctx, list_dev);
                    fz_run_display_list(ctx, list, dev, ctm, area, NULL);
                } else {
                    fz_run_page_contents(ctx, page, dev, ctm, NULL);
                }
                if (view->with_annots) {
                    fz_run_page_annots(ctx, page, dev, ctm, NULL);
                    fz_run_page_widgets(ctx, page, dev, ctm, NULL);
                }
                fz_close_device(ctx, dev);
                if (text)
                    *text = extract_text(ctx, page, list, bounds);
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, list_dev);
        fz_drop_display_list(ctx, list);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        result = KY_RENDER_ENGINE_ERROR;
    }
    return result;
}

void ky_drop_clone_context(fz_context *ctx)
{
    fz_drop_context(ctx);
}
