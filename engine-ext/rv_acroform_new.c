/*
 * Offers shorter calls on top of the full field writers, filling in defaults and, for text, image
 * button and signature widgets, a generated name. The radio calls pass object number 0, so the
 * writer makes a new button instead of reusing one. Two further calls change the value of an
 * existing text field; they differ only in how the widget is looked up and share one action run by
 * rv_acroform_on_widget.
 */
#include "rv_acroform_internal.h"
#include "rv_form_script.h"

#include <stdio.h>

// "<stem><n + 1>" for the count n, or -1 when it cannot be counted.
static int rv_generated_name(char *name, size_t size, const char *stem, int count)
{
    if (count < 0)
        return -1;
    // A count of 4 with stem "t" gives "t5". The callers' 32-byte buffers suffice: "Signature",
    // ten digits and the terminator take 20.
    snprintf(name, size, "%s%d", stem, count + 1);
    return 0;
}

int rv_new_text_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, int max_len, int multi_line,
                       float border_width, int border_color)
{
    char name[32];
    // The pointer tests come first, so the widgets are counted only with a usable context and
    // document. A negative count ends the call before anything is written.
    if (!ctx || !doc || rv_generated_name(name, sizeof name, "t", rv_count_form_widgets(ctx, doc)) < 0)
        return -1;
    return rv_write_text_field(ctx, doc, page, rect, name, NULL, 0, NULL, multi_line, max_len, border_width,
                               border_color, RV_FORMAT_NONE, NULL, NULL, -1, -1);
}

int rv_new_image_button_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *caption,
                               float border_width, int border_color)
{
    char name[32];
    if (!ctx || !doc || rv_generated_name(name, sizeof name, "b", rv_count_form_widgets(ctx, doc)) < 0)
        return -1;
    return rv_write_image_button(ctx, doc, page, rect, name, caption, 0, border_width, border_color, NULL);
}

int rv_new_signature_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float border_width,
                            int border_color)
{
    char name[32];
    int count = -1;
    if (!ctx || !doc)
        return -1;
    fz_var(count);
    // The engine's count can raise an error, which must not escape to the caller; it becomes -1
    // and is turned away by rv_generated_name like any other failed count.
    fz_try(ctx)
        count = pdf_count_signatures(ctx, doc);
    fz_catch(ctx)
        count = -1;
    if (rv_generated_name(name, sizeof name, "Signature", count) < 0)
        return -1;
    return rv_write_signature_field(ctx, doc, page, rect, name, NULL, 0, border_width, border_color);
}

int rv_new_check_box_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                            const char *tooltip, float border_width, int border_color)
{
    // The name must hold text, but the tooltip may be empty as long as it is not null.
    if (!name || !*name || !tooltip) {
        fprintf(stderr, "请设置fieldName和tips\n");
        return -1;
    }
    return rv_write_check_box(ctx, doc, page, rect, name, tooltip, 0, 0, border_width, border_color);
}

int rv_new_combo_box_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                            const char *tooltip, const char *const *options, int option_count, const char *value)
{
    pdf_obj *array = NULL;
    int i;
    if (!name || !*name || !tooltip) {
        fprintf(stderr, "请设置fieldName和tips\n");
        return -1;
    }
    if (option_count <= 0 || !options) {
        fprintf(stderr, "num_opts <= 0或 opts == NULL\n");
        return -1;
    }
    // Tested before the array exists, because rv_write_choice returns on a null context without
    // dropping the options.
    if (!ctx || !doc)
        return -1;
    fz_var(array);
    fz_try(ctx)
    {
        array = pdf_new_array(ctx, doc, option_count);
        // A null entry is stored as an empty text, so the later choices keep their positions and
        // the array length equals option_count.
        for (i = 0; i < option_count; ++i)
            pdf_array_push_text_string(ctx, array, options[i] ? options[i] : "");
    }
    fz_catch(ctx)
    {
        // Nothing else has taken the array yet, so it is dropped here. On success the combo box
        // writer drops it, and this function must not.
        pdf_drop_obj(ctx, array);
        return -1;
    }
    // A border width of 0 makes rv_acroform_set_border write nothing.
    return rv_write_combo_box(ctx, doc, page, rect, name, tooltip, 0, array, option_count, value, 0, 0);
}

// Joins the first radio group listed under the name, or creates one when there is none. The value
// becomes the button's export text, empty for null, while its on-state gets a separate name.
// Returns the button's object number or -1.
int rv_add_radio_button_simple(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                               const char *value, float border_width, int border_color)
{
    // A new button is in no group yet, so nothing is taken out of one.
    return rv_write_radio_button(ctx, doc, page, rect, name, value, 0, border_width, border_color);
}

// Adds a button to the group with the given object number. The radio writer finds groups by name,
// so the number is turned into a full name and looked up again to prove that the name leads back
// to the same group.
int rv_add_radio_kid(fz_context *ctx, pdf_document *doc, int page, int group, fz_rect rect, const char *value,
                     float border_width, int border_color)
{
    pdf_obj *ref = NULL;
    char *name = NULL;
    int listed = 0;
    int result;
    if (!ctx || !doc || group <= 0)
        return -1;
    fz_var(ref);
    fz_var(name);
    fz_var(listed);
    fz_try(ctx)
    {
        pdf_obj *found;
        // Object numbers in use lie below the table's length, so a larger one is refused before a
        // reference to it is made.
        if (group >= pdf_xref_len(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d does not exist", group);
        ref = pdf_new_indirect(ctx, doc, group, 0);
        name = pdf_field_name(ctx, ref);
        found = rv_find_radio_group(ctx, doc, name);
        // With groups 20 and 25 sharing a name and 20 listed first, a request for 25 finds 20 and
        // is refused; otherwise the button would land in the wrong group.
        listed = found && pdf_to_num(ctx, found) == group;
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, ref);
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, "rv_add_radio_kid", 1);
        fz_free(ctx, name);
        return -1;
    }
    if (!listed) {
        fprintf(stderr, "不存在单选按钮容器:%d\n", group);
        fz_free(ctx, name);
        return -1;
    }
    // Found by its name, the group is the first radio group of that name.
    result = rv_write_radio_button(ctx, doc, page, rect, name, value, 0, border_width, border_color);
    // The name is owned here and must outlive the writer call, which searches by it.
    fz_free(ctx, name);
    return result;
}

// Sets the text field's value to the text in data and redraws it; -1 for a
// widget of another kind.
static int rv_set_text_value(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const void *data)
{
    if (pdf_widget_type(ctx, widget) != RV_WIDGET_TEXT) {
        fprintf(stderr, "表单类型错误:%d\n", pdf_widget_type(ctx, widget));
        return -1;
    }
    // The engine marks the field's kids changed without a bound.
    if (!rv_field_tree_is_bounded(ctx, pdf_annot_obj(ctx, widget)))
        fz_throw(ctx, FZ_ERROR_GENERIC, "the field's tree has no end");
    // The value belongs to the field node, possibly an ancestor of this widget. The final argument
    // makes the engine ignore trigger events, so the field's validation script is not run.
    pdf_set_field_value(ctx, doc, rv_acroform_field_of(ctx, pdf_annot_obj(ctx, widget)), data, 1);
    pdf_update_annot(ctx, widget);
    return 1;
}

int rv_set_text_value_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name, const char *value)
{
    // The value travels as the action's untyped data and is used there as text, so null is stopped
    // here; an empty string goes through.
    if (!name || !value)
        return -1;
    return rv_acroform_on_widget(ctx, doc, page, name, NULL, 0, rv_set_text_value, value,
                                 "rv_set_text_value_by_name", 10);
}

int rv_set_text_value_by_xref(fz_context *ctx, pdf_document *doc, int page, int number, const char *value)
{
    if (!value)
        return -1;
    // The null name makes the lookup go by object number.
    return rv_acroform_on_widget(ctx, doc, page, NULL, NULL, number, rv_set_text_value, value,
                                 "rv_set_text_value_by_xref", 10);
}
