/*
 * Adds fields to the AcroForm field list, selects values in choice widgets and reads colour texts,
 * with no state shared between these jobs. The public setters differ in how they name the widget
 * and pass the values, and all end in rv_choice_set, which loads the page, finds the widget, sets
 * the values, redraws it and releases both again.
 */
#include "rv_form_support.h"
#include "rv_content_resources.h"
#include "rv_form_script.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

pdf_obj *rv_form_fields_array(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *trailer = pdf_trailer(ctx, doc);
    pdf_obj *fields = pdf_dict_getp(ctx, trailer, "Root/AcroForm/Fields");
    if (!pdf_is_array(ctx, fields)) {
        // Anything that is not an array counts as missing and is replaced. pdf_dict_putl_drop
        // gives up the new reference, so the array is fetched again from the trailer to return a
        // borrowed one.
        fields = pdf_new_array(ctx, doc, 4);
        pdf_dict_putl_drop(ctx, trailer, fields, PDF_NAME(Root), PDF_NAME(AcroForm), PDF_NAME(Fields), NULL);
        fields = pdf_dict_getp(ctx, trailer, "Root/AcroForm/Fields");
    }
    return fields;
}

pdf_obj *rv_add_to_acroform_fields(fz_context *ctx, pdf_document *doc, pdf_obj *field)
{
    pdf_obj *ref = NULL;
    if (!ctx || !doc || !field)
        return NULL;
    fz_var(ref);
    fz_try(ctx)
    {
        // The list keeps its own reference to the new indirect object, apart from the one
        // returned. If the push fails, the latter is dropped here.
        ref = pdf_add_object(ctx, doc, field);
        pdf_array_push(ctx, rv_form_fields_array(ctx, doc), ref);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_add_to_acroform_fields");
        pdf_drop_obj(ctx, ref);
        ref = NULL;
    }
    return ref;
}

static int rv_choice_set(fz_context *ctx, pdf_document *doc, int page, const char *name, int number,
                         const char *const *values, int count)
{
    pdf_page *loaded = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc || count < 0 || (count > 0 && !values))
        return -1;

    fz_var(loaded);
    fz_var(widget);
    fz_var(result);
    fz_try(ctx)
    {
        loaded = pdf_load_page(ctx, doc, page);
        widget = name ? rv_find_widget_by_name(ctx, loaded, name) : rv_find_widget_by_xref(ctx, loaded, number);
        if (!widget) {
            fprintf(stderr, "未获取到表单对象\n");
        } else {
            pdf_choice_widget_set_value(ctx, widget, count, (const char **)values);
            // The highlight is painted into the appearance just drawn, so it comes last. Its
            // result is ignored: the values are set even when no row was highlighted.
            pdf_update_annot(ctx, widget);
            rv_highlight_list_box_rows(ctx, widget);
            result = 1;
        }
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_choice_set_value");
        result = -1;
    }
    return result;
}

int rv_choice_set_value_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                const char *value)
{
    const char *values[1];
    values[0] = value;
    if (!name || !value)
        return -1;
    return rv_choice_set(ctx, doc, page, name, 0, values, 1);
}

int rv_choice_set_value_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                const char *value)
{
    const char *values[1];
    values[0] = value;
    if (!value)
        return -1;
    return rv_choice_set(ctx, doc, page, NULL, number, values, 1);
}

int rv_choice_set_values_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                 const char *const *values, int count)
{
    // A null name must stop here, since rv_choice_set would take it as a lookup of object number
    // 0.
    if (!name)
        return -1;
    return rv_choice_set(ctx, doc, page, name, 0, values, count);
}

int rv_choice_set_values_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                 const char *const *values, int count)
{
    return rv_choice_set(ctx, doc, page, NULL, number, values, count);
}

// One decimal part of a colour text; 0 when it does not read as a whole number.
static int rv_colour_part(const char *begin, const char *end)
{
    char digits[16];
    char *stop;
    long value;
    size_t length;
    while (begin < end && isspace((unsigned char)*begin))
        ++begin;
    while (end > begin && isspace((unsigned char)end[-1]))
        --end;
    length = (size_t)(end - begin);
    // The buffer holds 15 characters and the zero; a longer part counts as 0 instead of being
    // clamped to 255.
    if (length == 0 || length >= sizeof digits)
        return 0;
    memcpy(digits, begin, length);
    digits[length] = 0;
    value = strtol(digits, &stop, 10);
    // Text left over after the number voids the part: "12a" and "1 2" give 0.
    if (*stop)
        return 0;
    return value < 0 ? 0 : value > 255 ? 255 : (int)value;
}

int rv_parse_rgb_text(const char *text, int *red, int *green, int *blue)
{
    const char *commas[2];
    const char *p;
    int found = 0;
    if (!text || !*text)
        return 0;
    for (p = text; *p; ++p) {
        if (*p != ',')
            continue;
        if (found == 2)
            return 0;
        commas[found++] = p;
    }
    // Nothing is written before the commas are counted, so a return of 0 leaves the outputs
    // untouched. p now stands on the terminating zero, the end of the third part: "10, 300,x"
    // gives 10, 255 and 0.
    if (found != 2)
        return 0;
    if (red)
        *red = rv_colour_part(text, commas[0]);
    if (green)
        *green = rv_colour_part(commas[0] + 1, commas[1]);
    if (blue)
        *blue = rv_colour_part(commas[1] + 1, p);
    return 1;
}
