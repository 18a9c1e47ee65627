/*
 * Finds and draws one chosen state of a button's appearance, whatever state the widget is in.
 * state_appearance does the look-up for both the question and the drawing, so the two agree on
 * which states exist. The drawing runs the state's stream through a processor of its own instead
 * of running the widget as an annotation. Engine errors are caught in each public function and
 * become 0, -1 or null.
 */
#include "ky_widget_state.h"

// The appearance stream of one state, or NULL. The on-state's name is the
// widget's own (a radio button's is its option's).
static pdf_obj *state_appearance(fz_context *ctx, pdf_annot *widget, int on)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    pdf_obj *states = pdf_dict_getp(ctx, obj, "AP/N");
    pdf_obj *name = on ? pdf_button_field_on_state(ctx, obj) : PDF_NAME(Off);
    pdf_obj *stream;
    // An on-state called Off is refused, since its entry is the drawing of the off state. The
    // stream returned below is borrowed from the document, so callers don't drop it.
    if (!pdf_is_dict(ctx, states) || !pdf_is_name(ctx, name) || (on && pdf_name_eq(ctx, name, PDF_NAME(Off))))
        return NULL;
    stream = pdf_dict_get(ctx, states, name);
    return pdf_is_stream(ctx, stream) ? stream : NULL;
}

int ky_widget_has_state_appearance(fz_context *ctx, pdf_annot *widget, int on)
{
    int has = 0;
    if (!ctx || !widget)
        return 0;
    fz_var(has);
    fz_try(ctx)
        has = state_appearance(ctx, widget, on) != NULL;
    fz_catch(ctx)
        has = 0;
    return has;
}

int ky_widget_draw_state(fz_context *ctx, pdf_annot *widget, int on, int width, int height,
                         unsigned char *samples, int stride)
{
    fz_pixmap *pix = NULL;
    fz_device *dev = NULL;
    pdf_processor *proc = NULL;
    int result = 0;
    if (!ctx || !widget || width < 1 || height < 1 || !samples || stride < 4 * width)
        return -1;

    fz_var(pix);
    fz_var(dev);
    fz_var(proc);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *appearance = state_appearance(ctx, widget, on);
        if (appearance) {
            const fz_matrix matrix = pdf_xobject_matrix(ctx, appearance);
            // The box goes through the matrix first because the content does too. A box (0,
            // 0)-(20, 10) on 40 x 20 pixels gives a scale of (2, -2): its top left (0, 10) lands
            // on (0, 0) and its bottom left on (0, 20).
            const fz_rect box = fz_transform_rect(pdf_xobject_bbox(ctx, appearance), matrix);
            if (!fz_is_empty_rect(box)) {
                // The bounds onto the pixels, the page's y axis turned down.
                const fz_matrix fit = fz_concat(fz_translate(-box.x0, -box.y1),
                                                fz_scale(width / (box.x1 - box.x0), -height / (box.y1 - box.y0)));
                pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, NULL, 1, stride, samples);
                fz_clear_pixmap(ctx, pix);
                dev = fz_new_draw_device(ctx, fz_identity, pix);
                proc = pdf_new_run_processor(ctx, dev, fz_concat(matrix, fit), "View", NULL, NULL, NULL);
                pdf_process_contents(ctx, proc, pdf_annot_page(ctx, widget)->doc,
                                     pdf_xobject_resources(ctx, appearance), appearance, NULL);
                // The processor is closed before the device, as closing it can still send the
                // device the ends of open clips and groups.
                pdf_close_processor(ctx, proc);
                fz_close_device(ctx, dev);
                result = 1;
            }
        }
    }
    fz_always(ctx)
    {
        pdf_drop_processor(ctx, proc);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx)
        result = -1;
    return result;
}

char *ky_widget_unison_state(fz_context *ctx, pdf_annot *widget)
{
    char *state = NULL;
    if (!ctx || !widget)
        return NULL;
    fz_var(state);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, widget);
        pdf_obj *name = pdf_button_field_on_state(ctx, obj);
        // pdf_field_flags also looks at the parents, so a flag set on the group is found from each
        // of its buttons. The copy is the last call that can throw, so the catch has nothing to
        // free.
        if (pdf_widget_type(ctx, widget) == PDF_WIDGET_TYPE_RADIOBUTTON
            && (pdf_field_flags(ctx, obj) & PDF_BTN_FIELD_IS_RADIOS_IN_UNISON) && pdf_is_name(ctx, name)
            && !pdf_name_eq(ctx, name, PDF_NAME(Off)))
            state = fz_strdup(ctx, pdf_to_name(ctx, name));
    }
    fz_catch(ctx)
        state = NULL;
    return state;
}
