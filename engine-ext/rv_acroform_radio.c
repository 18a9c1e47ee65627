#include "rv_acroform_internal.h"
#include "rv_form_support.h"
#include "rv_page_annots.h"

#include <stdio.h>
#include <string.h>

pdf_obj *rv_find_radio_group(fz_context *ctx, pdf_document *doc, const char *name)
{
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields");
    pdf_obj *found = NULL;
    char *field_name = NULL;
    int i, n = pdf_array_len(ctx, fields);
    if (!name)
        return NULL;
    fz_var(field_name);
    fz_try(ctx)
    {
        for (i = 0; i < n && !found; ++i) {
            pdf_obj *field = pdf_array_get(ctx, fields, i);
            if (!pdf_is_dict(ctx, field) || pdf_field_type(ctx, field) != RV_WIDGET_RADIO_BUTTON)
                continue;
            field_name = pdf_field_name(ctx, field);
            if (!strcmp(field_name, name))
                found = field;
            fz_free(ctx, field_name);
            field_name = NULL;
        }
    }
    fz_catch(ctx)
    {
        fz_free(ctx, field_name);
        fz_rethrow(ctx);
    }
    return found;
}

// The index of the entry of the array with the object number, or -1.
static int rv_index_of_number(fz_context *ctx, pdf_obj *array, int number)
{
    int i, n = pdf_array_len(ctx, array);
    for (i = 0; i < n; ++i)
        if (pdf_to_num(ctx, pdf_array_get(ctx, array, i)) == number)
            return i;
    return -1;
}

pdf_obj *rv_find_parent_field_of_kid(fz_context *ctx, pdf_document *doc, int number)
{
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields");
    int i, n = pdf_array_len(ctx, fields);
    if (number <= 0)
        return NULL;
    for (i = 0; i < n; ++i) {
        pdf_obj *field = pdf_array_get(ctx, fields, i);
        if (rv_index_of_number(ctx, pdf_dict_get(ctx, field, PDF_NAME(Kids)), number) >= 0)
            return field;
    }
    return NULL;
}

// The on-state name of a button, or "" when it has none.
static const char *rv_on_state_text(fz_context *ctx, pdf_obj *button)
{
    const char *name = rv_button_on_state_name(ctx, button);
    return name ? name : "";
}

// Renames the on-state of a button to `state` in its normal and down appearances
// and in /AS when the button is on. Further on-states are dropped.
static void rv_rename_on_state(fz_context *ctx, pdf_obj *widget, pdf_obj *state)
{
    static const char *const kAppearances[] = { "AP/N", "AP/D" };
    pdf_obj *on = NULL;
    pdf_obj *current;
    size_t a;
    fz_var(on);
    fz_try(ctx)
    {
        for (a = 0; a < sizeof kAppearances / sizeof kAppearances[0]; ++a) {
            pdf_obj *states = pdf_dict_getp(ctx, widget, kAppearances[a]);
            int i;
            if (!pdf_is_dict(ctx, states))
                continue;
            // Backwards, so that deleting keeps the entries still to visit in place;
            // the first on-state is the one kept.
            for (i = pdf_dict_len(ctx, states) - 1; i >= 0; --i) {
                pdf_obj *key = pdf_dict_get_key(ctx, states, i);
                if (pdf_name_eq(ctx, key, PDF_NAME(Off)))
                    continue;
                pdf_drop_obj(ctx, on);
                on = pdf_keep_obj(ctx, pdf_dict_get_val(ctx, states, i));
                pdf_dict_del(ctx, states, key);
            }
            if (on)
                pdf_dict_put(ctx, states, state, on);
            pdf_drop_obj(ctx, on);
            on = NULL;
        }
        current = pdf_dict_get(ctx, widget, PDF_NAME(AS));
        if (current && !pdf_name_eq(ctx, current, PDF_NAME(Off)))
            pdf_dict_put(ctx, widget, PDF_NAME(AS), state);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, on);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Whether the name object is the name text.
static int rv_name_is(fz_context *ctx, pdf_obj *name, const char *text)
{
    return pdf_is_name(ctx, name) && text && !strcmp(pdf_to_name(ctx, name), text);
}

// Whether a kid of the group other than the one at `self` has the on-state `name`.
static int rv_state_taken(fz_context *ctx, pdf_obj *kids, int self, const char *name)
{
    int i, n = pdf_array_len(ctx, kids);
    for (i = 0; i < n; ++i) {
        const char *other = i == self ? NULL : rv_button_on_state_name(ctx, pdf_array_get(ctx, kids, i));
        if (other && !strcmp(other, name))
            return 1;
    }
    return 0;
}

void rv_acroform_name_radio_state(fz_context *ctx, pdf_obj *group, int index)
{
    pdf_obj *kids = pdf_dict_get(ctx, group, PDF_NAME(Kids));
    pdf_obj *state;
    char text[16];
    int number = index;
    if (index < 0 || index >= pdf_array_len(ctx, kids))
        return;
    // Its place among the kids when no other button bears that name, as the
    // export texts of /Opt are found by place; else the first free number.
    fz_snprintf(text, sizeof text, "%d", number);
    if (rv_state_taken(ctx, kids, index, text)) {
        for (number = 0; number < 100000; ++number) {
            fz_snprintf(text, sizeof text, "%d", number);
            if (!rv_state_taken(ctx, kids, index, text))
                break;
        }
    }
    state = pdf_new_name(ctx, text);
    fz_try(ctx)
        rv_rename_on_state(ctx, pdf_array_get(ctx, kids, index), state);
    fz_always(ctx)
        pdf_drop_obj(ctx, state);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void rv_acroform_settle_radio_value(fz_context *ctx, pdf_obj *group)
{
    pdf_obj *kids = pdf_dict_get(ctx, group, PDF_NAME(Kids));
    pdf_obj *value = pdf_dict_get(ctx, group, PDF_NAME(V));
    const char *chosen = NULL;
    int i, n = pdf_array_len(ctx, kids);
    int unison = 0;
    int lit = 0;

    // The group's value stands while a button bears it; else the first
    // button that is on gives it.
    if (pdf_is_name(ctx, value) && !pdf_name_eq(ctx, value, PDF_NAME(Off))
        && rv_state_taken(ctx, kids, -1, pdf_to_name(ctx, value)))
        chosen = pdf_to_name(ctx, value);
    for (i = 0; i < n && !chosen; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        const char *on = rv_button_on_state_name(ctx, kid);
        if (on && rv_name_is(ctx, pdf_dict_get(ctx, kid, PDF_NAME(AS)), on))
            chosen = on;
    }
    if (n > 0)
        unison = (pdf_field_flags(ctx, pdf_array_get(ctx, kids, 0)) & PDF_BTN_FIELD_IS_RADIOS_IN_UNISON) != 0;

    // Buttons of one choice each that share the chosen name: the ones on
    // stay on, or the first of them goes on when none is. In unison all are on.
    for (i = 0; i < n && chosen && !unison && !lit; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        const char *on = rv_button_on_state_name(ctx, kid);
        lit = on && !strcmp(on, chosen) && rv_name_is(ctx, pdf_dict_get(ctx, kid, PDF_NAME(AS)), on);
    }
    for (i = 0; i < n; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        const char *on = rv_button_on_state_name(ctx, kid);
        pdf_obj *as = pdf_dict_get(ctx, kid, PDF_NAME(AS));
        int bears = chosen && on && !strcmp(on, chosen);
        int keep_on = bears && (unison || rv_name_is(ctx, as, on) || !lit);
        if (keep_on) {
            if (!rv_name_is(ctx, as, on))
                pdf_dict_put_name(ctx, kid, PDF_NAME(AS), on);
            lit = 1;
        } else if (!pdf_name_eq(ctx, as, PDF_NAME(Off))) {
            pdf_dict_put(ctx, kid, PDF_NAME(AS), PDF_NAME(Off));
        }
    }
    if (chosen)
        pdf_dict_put_name(ctx, group, PDF_NAME(V), chosen);
    else
        pdf_dict_put(ctx, group, PDF_NAME(V), PDF_NAME(Off));
}

void rv_acroform_remove_kid(fz_context *ctx, pdf_obj *parent, int index)
{
    pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
    pdf_obj *options = pdf_dict_get(ctx, parent, PDF_NAME(Opt));
    int radio = pdf_field_type(ctx, parent) == RV_WIDGET_RADIO_BUTTON;
    if (index < 0 || index >= pdf_array_len(ctx, kids))
        return;
    pdf_array_delete(ctx, kids, index);
    // A radio group's export texts follow its kids; other fields' /Opt are choices.
    if (radio && index < pdf_array_len(ctx, options))
        pdf_array_delete(ctx, options, index);
    // The other buttons keep their on-state names: those are what the
    // group's value and buttons in unison go by.
    if (radio)
        rv_acroform_settle_radio_value(ctx, parent);
}

void rv_acroform_remove_field(fz_context *ctx, pdf_document *doc, pdf_obj *field)
{
    pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
    int number = pdf_to_num(ctx, field);
    int index = rv_index_of_number(ctx, pdf_dict_get(ctx, form, PDF_NAME(Fields)), number);
    if (index >= 0)
        pdf_array_delete(ctx, pdf_dict_get(ctx, form, PDF_NAME(Fields)), index);
    index = rv_index_of_number(ctx, pdf_dict_gets(ctx, form, "CO"), number);
    if (index >= 0)
        pdf_array_delete(ctx, pdf_dict_gets(ctx, form, "CO"), index);
}

// Takes the button out of the group it is a kid of, unless that is `keep`; a
// group left without buttons goes.
static void rv_detach_radio(fz_context *ctx, pdf_document *doc, int number, pdf_obj *keep)
{
    pdf_obj *parent = rv_find_parent_field_of_kid(ctx, doc, number);
    if (!parent || (keep && pdf_to_num(ctx, parent) == pdf_to_num(ctx, keep)))
        return;
    rv_acroform_remove_kid(ctx, parent, rv_index_of_number(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), number));
    if (pdf_array_len(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids))) == 0) {
        int parent_number = pdf_to_num(ctx, parent);
        rv_acroform_remove_field(ctx, doc, parent);
        if (parent_number > 0)
            pdf_delete_object(ctx, doc, parent_number);
    }
}

// A new radio group named `name`, listed in /Root/AcroForm/Fields (borrowed).
static pdf_obj *rv_new_radio_group(fz_context *ctx, pdf_document *doc, const char *name)
{
    pdf_obj *group = pdf_new_dict(ctx, doc, 6);
    pdf_obj *ref = NULL;
    fz_var(ref);
    fz_try(ctx)
    {
        pdf_dict_put_text_string(ctx, group, PDF_NAME(Lang), "zh-Hans");
        pdf_dict_put_array(ctx, group, PDF_NAME(Kids), 2);
        pdf_dict_put_array(ctx, group, PDF_NAME(Opt), 2);
        rv_set_widget_field_type(ctx, group, RV_WIDGET_RADIO_BUTTON);
        pdf_dict_put_text_string(ctx, group, PDF_NAME(T), name);
        ref = rv_add_to_acroform_fields(ctx, doc, group);
        if (!ref)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot list the radio group");
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, group);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    // The fields array holds the reference now.
    return rv_find_radio_group(ctx, doc, name);
}

// The button's widget: the one of the page with the object number, or a new one.
static pdf_annot *rv_place_radio_widget(fz_context *ctx, pdf_page *page, int number, fz_rect rect,
                                        float border_width, int border_color)
{
    pdf_annot *widget = NULL;
    pdf_obj *obj;
    if (number > 0) {
        for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == number)
                break;
    }
    if (widget) {
        fprintf(stderr, "找到相同objNum的radioBox: %d\n", number);
        widget = pdf_keep_annot(ctx, widget);
    } else {
        widget = rv_page_create_annot_raw(ctx, page, PDF_ANNOT_WIDGET);
    }
    fz_try(ctx)
    {
        obj = pdf_annot_obj(ctx, widget);
        pdf_dict_put(ctx, obj, PDF_NAME(P), page->obj);
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), 4);
        pdf_dict_put(ctx, obj, PDF_NAME(FT), PDF_NAME(Btn));
        // The group's flags: with them every reader keeps one button of the group on.
        pdf_dict_put_int(ctx, obj, PDF_NAME(Ff), PDF_BTN_FIELD_IS_RADIO | PDF_BTN_FIELD_IS_NO_TOGGLE_TO_OFF);
        // A button is a widget of its group, not a field of its own.
        pdf_dict_del(ctx, obj, PDF_NAME(T));
        pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
        pdf_set_annot_rect(ctx, widget, rect);
        if (border_width >= 0)
            pdf_set_annot_border(ctx, widget, border_width);
        rv_acroform_put_rgb(ctx, rv_acroform_mk(ctx, obj), PDF_NAME(BG), 0xFFFFFF);
        rv_acroform_put_rgb(ctx, rv_acroform_mk(ctx, obj), PDF_NAME(BC), border_color);
        if (!pdf_dict_get(ctx, obj, PDF_NAME(AS)))
            pdf_dict_put(ctx, obj, PDF_NAME(AS), PDF_NAME(Off));
    }
    fz_catch(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_rethrow(ctx);
    }
    return widget;
}

int rv_write_radio_button(fz_context *ctx, pdf_document *doc, int page_no, fz_rect rect, const char *name,
                          const char *value, int number, float border_width, int border_color)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc || !name)
        return -1;

    fz_var(page);
    fz_var(widget);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *group, *kids, *options, *obj;
        int position, joined;

        page = pdf_load_page(ctx, doc, page_no);
        group = rv_find_radio_group(ctx, doc, name);
        rv_detach_radio(ctx, doc, number, group);
        if (!group) {
            fprintf(stderr, "不存在单选按钮容器，创建新的单选按钮容器\n");
            group = rv_new_radio_group(ctx, doc, name);
        }
        widget = rv_place_radio_widget(ctx, page, number, rect, border_width, border_color);
        obj = pdf_annot_obj(ctx, widget);

        kids = pdf_dict_get(ctx, group, PDF_NAME(Kids));
        if (!pdf_is_array(ctx, kids))
            kids = pdf_dict_put_array(ctx, group, PDF_NAME(Kids), 2);
        position = rv_index_of_number(ctx, kids, pdf_to_num(ctx, obj));
        joined = position < 0;
        if (joined) {
            position = pdf_array_len(ctx, kids);
            pdf_array_push(ctx, kids, obj);
            if (pdf_to_num(ctx, obj) != number)
                rv_acroform_turn_with_page(ctx, page, obj);
        }

        options = pdf_dict_get(ctx, group, PDF_NAME(Opt));
        if (!pdf_is_array(ctx, options))
            options = pdf_dict_put_array(ctx, group, PDF_NAME(Opt), 2);
        // Buttons without an export text so far keep the one their on-state gave.
        while (pdf_array_len(ctx, options) < pdf_array_len(ctx, kids))
            pdf_array_push_text_string(ctx, options,
                                       rv_on_state_text(ctx, pdf_array_get(ctx, kids, pdf_array_len(ctx, options))));
        while (pdf_array_len(ctx, options) > pdf_array_len(ctx, kids))
            pdf_array_delete(ctx, options, pdf_array_len(ctx, options) - 1);
        pdf_array_put_drop(ctx, options, position, pdf_new_text_string(ctx, value ? value : ""));

        pdf_dict_put(ctx, obj, PDF_NAME(Parent), group);
        // A button that was a field of its own is one no longer.
        rv_acroform_remove_field(ctx, doc, obj);
        pdf_dirty_annot(ctx, widget);
        pdf_update_annot(ctx, widget);
        // A button new to the group gets an on-state of its own; the others
        // keep theirs.
        if (joined)
            rv_acroform_name_radio_state(ctx, group, position);
        rv_acroform_settle_radio_value(ctx, group);
        result = pdf_to_num(ctx, obj);
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, "rv_write_radio_button", 8);
        result = -1;
    }
    return result;
}
