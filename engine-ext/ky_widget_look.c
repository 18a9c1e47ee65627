/*
 * Shows a widget through the engine's own run of the annotation, into pixels that belong to the
 * caller, and answers whether there is an appearance to run and how far its contents end up
 * turned. The functions share no state. Each catches engine errors itself and reports them in its
 * result, so a caller needs no fz_try.
 */
#include "ky_widget_look.h"

#include "ky_content_budget.h"

int ky_widget_has_look(fz_context *ctx, pdf_annot *widget)
{
    int has = 0;
    if (!ctx || !widget)
        return 0;
    fz_var(has);
    fz_try(ctx)
    {
        pdf_obj *normal = pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "AP/N");
        // /N is either one stream or a dictionary of states. Any entry in the dictionary counts,
        // whichever state is current.
        has = pdf_is_stream(ctx, normal) || pdf_dict_len(ctx, normal) > 0;
    }
    fz_catch(ctx)
        has = 0;
    return has;
}

int ky_widget_draw_look(fz_context *ctx, pdf_annot *widget, int width, int height, unsigned char *samples,
                        int stride)
{
    fz_pixmap *pix = NULL;
    fz_device *dev = NULL;
    int result = 0;
    if (!ctx || !widget || width < 1 || height < 1 || !samples || stride < 4 * width)
        return -1;

    fz_var(pix);
    fz_var(dev);
    fz_var(result);
    fz_try(ctx)
    {
        // With bounds (100, 200)-(150, 220) and 100 x 40 pixels, fit moves the corner to the
        // origin and scales by 2 both ways, so (150, 220) lands on (100, 40).
        const fz_rect bounds = pdf_bound_annot(ctx, widget);
        if (!fz_is_empty_rect(bounds) && !fz_is_infinite_rect(bounds)) {
            // The bounds on the page (y down, turned with the page) onto the pixels.
            const fz_matrix fit = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                            fz_scale(width / (bounds.x1 - bounds.x0), height / (bounds.y1 - bounds.y0)));
            // The pixmap wraps the caller's samples without owning them, so dropping it below
            // leaves the drawing in place.
            pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, NULL, 1, stride, samples);
            fz_clear_pixmap(ctx, pix);
            dev = fz_new_draw_device(ctx, fz_identity, pix);
            result = ky_content_budget_run_annot(ctx, widget, dev, fit) ? 1 : 0;
            fz_close_device(ctx, dev);
        }
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
        result = -1;
    return result;
}

int ky_widget_content_turn(fz_context *ctx, pdf_annot *widget, int matrix_turns)
{
    int turn = 0;
    if (!ctx || !widget)
        return 0;
    fz_var(turn);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, widget);
        pdf_page *page = pdf_annot_page(ctx, widget);
        int page_turn = page ? pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate))) : 0;
        int own_turn = matrix_turns ? 0 : pdf_to_int(ctx, pdf_dict_getp(ctx, obj, "MK/R"));
        // Only right angles turn a page; other values count as none.
        page_turn = page_turn % 90 ? 0 : page_turn % 360;
        own_turn = own_turn % 90 ? 0 : own_turn % 360;
        // C's % keeps the sign: a page at 0 with a widget at 90 gives -90, which adding 360 brings
        // to 270.
        turn = ((page_turn - own_turn) % 360 + 360) % 360;
    }
    fz_catch(ctx)
        turn = 0;
    return turn;
}
