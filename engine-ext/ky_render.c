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

int ky_render_page_view(fz_context *ctx, fz_document *doc, const ky_render_view *view, ky_page_text **text,
                        ky_render_image *image)
{
    fz_page *page = NULL;
    fz_device *dev = NULL;
    fz_display_list *list = NULL;
    fz_device *list_dev = NULL;
    fz_pixmap *pix = NULL;
    int result = KY_RENDER_OK;
    if (text)
        *text = NULL;
    image->samples = NULL;
    image->width = image->height = image->stride = 0;
    image->pixmap = NULL;
    if (!ctx || !doc || !view)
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
        fz_draw_options options = {0};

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

        options.rotate = 0;
        options.x_resolution = 7200;
        options.y_resolution = 7200;
        options.width = (int)(area.x1 - area.x0);
        options.height = (int)(area.y1 - area.y0);
        options.colorspace = fz_device_rgb(ctx);
        options.alpha = 0;
        options.graphics = 8;
        options.text = 8;
        if (zoom <= 0 || options.width < 1 || options.height < 1) {
            result = KY_RENDER_BAD_REQUEST;
        } else {
            dev = fz_new_draw_device_with_options(ctx, &options, area, &pix);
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
    fz_always(ctx)
    {
        fz_drop_device(ctx, list_dev);
        fz_drop_display_list(ctx, list);
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        pix = NULL;
        result = KY_RENDER_ENGINE_ERROR;
    }
    if (result != KY_RENDER_OK) {
        fz_drop_pixmap(ctx, pix);
        return result;
    }
    image->samples = pix->samples;
    image->width = pix->w;
    image->height = pix->h;
    image->stride = (int)pix->stride;
    image->pixmap = pix;
    return KY_RENDER_OK;
}

void ky_render_image_drop(fz_context *ctx, ky_render_image *image)
{
    if (!ctx || !image)
        return;
    fz_drop_pixmap(ctx, image->pixmap);
    image->pixmap = NULL;
    image->samples = NULL;
}

void ky_drop_clone_context(fz_context *ctx)
{
    fz_drop_context(ctx);
}
