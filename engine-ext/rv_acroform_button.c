#include "rv_acroform_internal.h"
#include "rv_form_script.h"
#include "ky_signature_appearance.h"

#include <stdio.h>
#include <string.h>

// Writes the check box's state: /AS on the widget and /V on its field.
static void rv_put_check_state(fz_context *ctx, pdf_document *doc, pdf_obj *widget, int on)
{
    pdf_obj *state = on ? pdf_button_field_on_state(ctx, widget) : PDF_NAME(Off);
    pdf_dict_put(ctx, widget, PDF_NAME(AS), state);
    pdf_dict_put(ctx, rv_acroform_field_of(ctx, widget), PDF_NAME(V), state);
    doc->recalculate = 1;
}

// Appends "r g b <op>" for the colour array (gray, RGB or CMYK); 0 for none.
static int rv_append_colour(fz_context *ctx, fz_buffer *out, pdf_obj *colour, int stroke)
{
    int n = pdf_array_len(ctx, colour);
    int i;
    const char *op;
    if (n == 1)
        op = stroke ? "G" : "g";
    else if (n == 3)
        op = stroke ? "RG" : "rg";
    else if (n == 4)
        op = stroke ? "K" : "k";
    else
        return 0;
    for (i = 0; i < n; ++i)
        fz_append_printf(ctx, out, "%g ", pdf_array_get_real(ctx, colour, i));
    fz_append_printf(ctx, out, "%s\n", op);
    return 1;
}

// The appearance of a check box in one state: background and border from /MK,
// and a check mark drawn as a line when on. Drawn without a font, so every
// reader shows the same mark.
static pdf_obj *rv_new_check_box_state(fz_context *ctx, pdf_document *doc, pdf_obj *widget, int on)
{
    pdf_obj *mk = pdf_dict_get(ctx, widget, PDF_NAME(MK));
    fz_rect rect = pdf_dict_get_rect(ctx, widget, PDF_NAME(Rect));
    int rotate = pdf_dict_get_int(ctx, mk, PDF_NAME(R)) % 360;
    float border = pdf_dict_get_real(ctx, pdf_dict_get(ctx, widget, PDF_NAME(BS)), PDF_NAME(W));
    float w = rect.x1 - rect.x0;
    float h = rect.y1 - rect.y0;
    fz_buffer *content = fz_new_buffer(ctx, 256);
    pdf_obj *xobject = NULL;
    fz_try(ctx)
    {
        if (rotate == 90 || rotate == 270 || rotate == -90 || rotate == -270) {
            float swap = w;
            w = h;
            h = swap;
        }
        fz_append_string(ctx, content, "q\n");
        if (rv_append_colour(ctx, content, pdf_dict_get(ctx, mk, PDF_NAME(BG)), 0))
            fz_append_printf(ctx, content, "0 0 %g %g re\nf\n", w, h);
        if (border > 0 && rv_append_colour(ctx, content, pdf_dict_get(ctx, mk, PDF_NAME(BC)), 1))
            fz_append_printf(ctx, content, "%g w\n%g %g %g %g re\nS\n", border, border / 2, border / 2, w - border,
                             h - border);
        if (on) {
            float size = fz_min(w, h);
            fz_append_printf(ctx, content, "0 G\n1 J\n1 j\n%g w\n", fz_max(1.0f, size * 0.12f));
            fz_append_printf(ctx, content, "%g %g m\n%g %g l\n%g %g l\nS\n", w * 0.22f, h * 0.52f, w * 0.42f,
                             h * 0.28f, w * 0.78f, h * 0.74f);
        }
        fz_append_string(ctx, content, "Q\n");
        xobject = pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, w, h), fz_rotate((float)rotate), NULL, content);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, content);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return xobject;
}

// Gives the check box its appearances under its on-state name and /Off: all
// of them new, or, with missing_only, just those of the states that have
// none, so that a form's own drawing of a state is never replaced.
static void rv_draw_check_box(fz_context *ctx, pdf_document *doc, pdf_obj *widget, int missing_only)
{
    // Kept: the name may belong to the appearance dictionary that is replaced.
    pdf_obj *on_state = pdf_keep_obj(ctx, pdf_button_field_on_state(ctx, widget));
    pdf_obj *off = NULL;
    pdf_obj *on = NULL;
    fz_var(off);
    fz_var(on);
    fz_try(ctx)
    {
        pdf_obj *states = pdf_dict_getp(ctx, widget, "AP/N");
        if (!missing_only || !pdf_is_dict(ctx, states)) {
            states = pdf_new_dict(ctx, doc, 2);
            pdf_dict_put_drop(ctx, pdf_dict_put_dict(ctx, widget, PDF_NAME(AP), 1), PDF_NAME(N), states);
        }
        if (!pdf_dict_get(ctx, states, PDF_NAME(Off))) {
            off = rv_new_check_box_state(ctx, doc, widget, 0);
            pdf_dict_put(ctx, states, PDF_NAME(Off), off);
        }
        if (!pdf_dict_get(ctx, states, on_state)) {
            on = rv_new_check_box_state(ctx, doc, widget, 1);
            pdf_dict_put(ctx, states, on_state, on);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, off);
        pdf_drop_obj(ctx, on);
        pdf_drop_obj(ctx, on_state);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

struct rv_check_box {
    fz_rect rect;
    const char *name;
    const char *tooltip;
    int checked;
    float border_width;
    int border_color;
};

static void rv_check_box_body(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget, int created,
                              const void *data)
{
    const struct rv_check_box *box = data;
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    pdf_obj *bs;
    (void)page;
    (void)created;
    rv_acroform_set_name(ctx, obj, box->name);
    pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
    rv_acroform_set_tooltip(ctx, obj, box->tooltip, 1);
    pdf_set_annot_rect(ctx, widget, box->rect);
    bs = pdf_dict_get(ctx, obj, PDF_NAME(BS));
    if (!pdf_is_dict(ctx, bs))
        bs = pdf_dict_put_dict(ctx, obj, PDF_NAME(BS), 2);
    pdf_dict_put(ctx, bs, PDF_NAME(S), PDF_NAME(B));
    rv_acroform_set_border(ctx, widget, box->border_width, box->border_color);
    pdf_dict_put_int(ctx, obj, PDF_NAME(F), 4);
    // The appearance first: the on-state is the one its streams are drawn for.
    // The engine's own is replaced: it draws the mark with a font readers lack.
    pdf_dirty_annot(ctx, widget);
    pdf_update_annot(ctx, widget);
    rv_draw_check_box(ctx, doc, obj, 0);
    rv_put_check_state(ctx, doc, obj, box->checked);
}

int rv_write_check_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                       const char *tooltip, int number, int checked, float border_width, int border_color)
{
    const struct rv_check_box box = { rect, name, tooltip, checked, border_width, border_color };
    return rv_acroform_write_widget(ctx, doc, page, number, RV_WIDGET_CHECK_BOX, name, 1, rv_check_box_body, &box,
                                    "rv_write_check_box", 2);
}

// Turns a radio button off: its /AS, and the group's value when it was this one.
static void rv_radio_off(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *state = pdf_dict_get(ctx, widget, PDF_NAME(AS));
    pdf_obj *field = rv_acroform_field_of(ctx, widget);
    if (state && !pdf_name_eq(ctx, state, PDF_NAME(Off))
        && pdf_name_eq(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)), state))
        pdf_dict_put(ctx, field, PDF_NAME(V), PDF_NAME(Off));
    pdf_dict_put(ctx, widget, PDF_NAME(AS), PDF_NAME(Off));
}

// Turns off the group's other buttons that share the widget's on-state name:
// the engine's toggle turns on every button drawn for the value, while the
// buttons of a group are one choice each unless the field moves them in unison.
static void rv_radio_alone(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *field = rv_acroform_field_of(ctx, widget);
    pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
    pdf_obj *state = pdf_dict_get(ctx, widget, PDF_NAME(AS));
    int i, n;
    if (field == widget || !pdf_is_name(ctx, state) || pdf_name_eq(ctx, state, PDF_NAME(Off))
        || (pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(Ff))) & PDF_BTN_FIELD_IS_RADIOS_IN_UNISON))
        return;
    n = pdf_array_len(ctx, kids);
    for (i = 0; i < n; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        if (pdf_to_num(ctx, kid) != pdf_to_num(ctx, widget)
            && pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(AS)), state))
            pdf_dict_put(ctx, kid, PDF_NAME(AS), PDF_NAME(Off));
    }
}

// Sets the state of a check box or radio button to *data (1 on, 0 off); 1, or
// -1 for another kind.
static int rv_set_button_state(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const void *data)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    int type = pdf_widget_type(ctx, widget);
    int on = *(const int *)data;
    if (type == RV_WIDGET_CHECK_BOX) {
        // The widget's own appearances stay; only a state without one gets ours.
        rv_draw_check_box(ctx, doc, obj, 1);
        rv_put_check_state(ctx, doc, obj, on);
    } else if (type == RV_WIDGET_RADIO_BUTTON) {
        pdf_obj *state = pdf_dict_get(ctx, obj, PDF_NAME(AS));
        if (!on) {
            rv_radio_off(ctx, obj);
        } else if (!state || pdf_name_eq(ctx, state, PDF_NAME(Off))) {
            if (!rv_field_tree_is_bounded(ctx, obj))
                fz_throw(ctx, FZ_ERROR_GENERIC, "the radio button's group has no end");
            pdf_dict_put(ctx, obj, PDF_NAME(AS), PDF_NAME(Off));
            // The engine's toggle turns the group's other buttons off.
            pdf_toggle_widget(ctx, widget);
            rv_radio_alone(ctx, obj);
        }
    } else {
        fprintf(stderr, "表单类型错误:%d\n", type);
        return -1;
    }
    return 1;
}

int rv_set_button_state_by_xref(fz_context *ctx, pdf_document *doc, int page, int number, int on)
{
    return rv_acroform_on_widget(ctx, doc, page, NULL, NULL, number, rv_set_button_state, &on,
                                 "rv_set_button_state_by_xref", 3);
}

int rv_set_button_state_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                const char *state, int on)
{
    if (!name)
        return -1;
    return rv_acroform_on_widget(ctx, doc, page, name, state, 0, rv_set_button_state, &on,
                                 "rv_set_button_state_by_name", 3);
}

int rv_set_image_button_image(fz_context *ctx, pdf_annot *widget, const char *path)
{
    int result = 0;
    if (!ctx || !widget) {
        fprintf(stderr, "入参annot为空\n");
        return -1;
    }
    if (!path || !*path)
        return -1;
    fz_var(result);
    fz_try(ctx)
    {
        if (!rv_is_image_button(ctx, widget)) {
            fprintf(stderr, "类型错误,请确认按钮是导入图片类型\n");
            result = -1;
        } else {
            pdf_obj *colour = pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "MK/BC");
            fz_rect outer = pdf_bound_widget(ctx, widget);
            fz_rect inner = outer;
            ky_image_frame frame;
            int i;
            frame.width = pdf_annot_border(ctx, widget);
            frame.n = pdf_array_len(ctx, colour);
            if (frame.n > 4)
                frame.n = 0;
            for (i = 0; i < frame.n; ++i)
                frame.color[i] = fz_clamp(pdf_array_get_real(ctx, colour, i), 0, 1);
            if (frame.width > 0)
                inner = fz_expand_rect(outer, -frame.width);
            // The frame the widget names (/MK /BC at its border width) is drawn
            // over the picture's edge, as the window draws it.
            if (frame.width > 0 && (frame.n == 1 || frame.n == 3 || frame.n == 4))
                ky_set_image_appearance_framed(ctx, pdf_annot_page(ctx, widget)->doc, widget, outer, inner, path,
                                               &frame);
            else
                ky_set_image_appearance_fit(ctx, pdf_annot_page(ctx, widget)->doc, widget, inner, path);
        }
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, "rv_set_image_button_image", 4);
        result = -1;
    }
    return result;
}

static int rv_set_image_button_image_of(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const void *data)
{
    (void)doc;
    return rv_set_image_button_image(ctx, widget, data);
}

int rv_set_image_button_image_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                      const char *path)
{
    if (!name)
        return -1;
    return rv_acroform_on_widget(ctx, doc, page, name, NULL, 0, rv_set_image_button_image_of, path,
                                 "rv_set_image_button_image_by_name", 5);
}

int rv_set_image_button_image_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                      const char *path)
{
    return rv_acroform_on_widget(ctx, doc, page, NULL, NULL, number, rv_set_image_button_image_of, path,
                                 "rv_set_image_button_image_by_xref", 5);
}

struct rv_image_button {
    fz_rect rect;
    const char *name;
    const char *tooltip;
    float border_width;
    int border_color;
    const char *path;
};

static void rv_image_button_body(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget,
                                 int created, const void *data)
{
    const struct rv_image_button *button = data;
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    int new_picture = button->path && *button->path;
    pdf_obj *mk;
    (void)doc;
    (void)page;
    rv_acroform_set_name(ctx, obj, button->name);
    pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
    pdf_set_annot_rect(ctx, widget, button->rect);
    mk = rv_acroform_mk(ctx, obj);
    if (button->tooltip) {
        pdf_dict_put_text_string(ctx, mk, PDF_NAME(CA), button->tooltip);
        pdf_dict_put_text_string(ctx, obj, PDF_NAME(TU), button->tooltip);
    }
    if (button->border_width > 0) {
        rv_acroform_set_border(ctx, widget, button->border_width, button->border_color);
    } else {
        pdf_dict_del(ctx, mk, PDF_NAME(BC));
        pdf_set_annot_border(ctx, widget, 0);
    }
    pdf_dict_puts_drop(ctx, mk, "TP", pdf_new_int(ctx, 1));
    if (rv_put_js_action(ctx, obj, PDF_NAME(A), NULL, RV_IMAGE_BUTTON_SCRIPT) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot store the image button's script");
    // Without a new picture, a picture the button shows stays: the engine's
    // appearance would draw a plain button over it.
    if (new_picture || created || !rv_widget_shows_picture(ctx, obj)) {
        pdf_dirty_annot(ctx, widget);
        pdf_update_annot(ctx, widget);
    }
    if (new_picture && rv_set_image_button_image(ctx, widget, button->path) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot set the image button's picture");
}

int rv_write_image_button(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                          const char *tooltip, int number, float border_width, int border_color,
                          const char *path)
{
    const struct rv_image_button button = { rect, name, tooltip, border_width, border_color, path };
    return rv_acroform_write_widget(ctx, doc, page, number, RV_WIDGET_PUSH_BUTTON, name, 0, rv_image_button_body,
                                    &button, "rv_write_image_button", 6);
}
