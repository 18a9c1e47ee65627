/*
 * Writes combo boxes and list boxes through one shared path. The public writers differ in engine
 * type and in how they pass the selection; rv_write_choice packs the arguments into a struct and
 * hands it with a body function to rv_acroform_write_widget, which calls the body back to fill in
 * the widget. Once the context is known to be non-null, the options reference is used up whether
 * or not a widget gets written.
 */
#include "rv_acroform_internal.h"
#include "rv_form_script.h"

#include <stdio.h>

// Carries one writer call's arguments through the frame's untyped data pointer. The pointers are
// borrowed and need to stay valid only until the write returns.
struct rv_choice_field {
    fz_rect rect;
    const char *name;
    const char *tooltip;
    pdf_obj *options;
    const char *const *selected;
    int selected_count;
    float border_width;
    int border_color;
};

static void rv_choice_field_body(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget,
                                 int created, const void *data)
{
    const struct rv_choice_field *field = data;
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    (void)doc;
    (void)page;
    (void)created;
    pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
    rv_acroform_set_name(ctx, obj, field->name);
    rv_acroform_set_tooltip(ctx, obj, field->tooltip, 1);
    pdf_set_annot_rect(ctx, widget, field->rect);
    // The choices go on the field node, which can be an ancestor of the widget when the widget has
    // no name of its own.
    pdf_dict_put(ctx, rv_acroform_field_of(ctx, obj), PDF_NAME(Opt), field->options);
    // A null list leaves the present value alone, whereas a non-null list with count 0 still
    // reaches the setter.
    if (field->selected && field->selected_count >= 0)
        pdf_choice_widget_set_value(ctx, widget, field->selected_count, (const char **)field->selected);
    rv_acroform_set_border(ctx, widget, field->border_width, field->border_color);
    pdf_dict_put_int(ctx, obj, PDF_NAME(F), 4);
    pdf_dirty_annot(ctx, widget);
    pdf_update_annot(ctx, widget);
    // Highlighting follows the update because the update may rebuild the appearance. A negative
    // result is raised as an engine error so that the frame reports it and returns -1.
    if (pdf_widget_type(ctx, widget) == RV_WIDGET_LIST_BOX && rv_highlight_list_box_rows(ctx, widget) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot highlight the selected rows");
}

// Writes a combo or list box and drops the options reference.
static int rv_write_choice(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                           const char *tooltip, int number, int engine_type, pdf_obj *options, int option_count,
                           const char *const *selected, int selected_count, float border_width, int border_color,
                           const char *method)
{
    const struct rv_choice_field field = { rect,     name,           tooltip,      options,
                                           selected, selected_count, border_width, border_color };
    int result = 0;
    if (!ctx)
        return -1;
    // The count only gates the call; the array is written whole. A count of 3 with an object that
    // is no array prints the message and returns 0, not -1.
    if (option_count <= 0 || !pdf_is_array(ctx, options))
        fprintf(stderr, "num_opts <= 0或 optArr == NULL\n");
    else
        result = rv_acroform_write_widget(ctx, doc, page, number, engine_type, name, 1, rv_choice_field_body, &field,
                                          method, engine_type);
    // Reached after a refusal and after a failed write too; the field's dictionary holds its own
    // reference.
    pdf_drop_obj(ctx, options);
    return result;
}

int rv_write_combo_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                       const char *tooltip, int number, pdf_obj *options, int option_count, const char *value,
                       float border_width, int border_color)
{
    const char *selected[1];
    selected[0] = value;
    // A null value becomes a null list with count 0, so the body skips the setter.
    return rv_write_choice(ctx, doc, page, rect, name, tooltip, number, RV_WIDGET_COMBO_BOX, options, option_count,
                           value ? selected : NULL, value ? 1 : 0, border_width, border_color, "rv_write_combo_box");
}

int rv_write_list_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                      const char *tooltip, int number, pdf_obj *options, int option_count,
                      const char *const *selected, int selected_count, float border_width, int border_color)
{
    return rv_write_choice(ctx, doc, page, rect, name, tooltip, number, RV_WIDGET_LIST_BOX, options, option_count,
                           selected, selected_count, border_width, border_color, "rv_write_list_box");
}
