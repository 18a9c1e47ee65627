/*
 * Writes text fields and the Acrobat format scripts that go with them. rv_write_text_field packs
 * its arguments into an rv_text_field, and rv_acroform_write_widget takes rv_text_field_body as
 * the callback that applies them to the widget. The body sets the value and properties first, then
 * stores the script, and rebuilds the appearance last. Errors inside the body are thrown onwards,
 * whereas rv_text_format_script prints its own and returns null.
 */
#include "ky_text_field_lines.h"
#include "rv_acroform_internal.h"
#include "rv_form_script.h"

#include <stdio.h>
#include <string.h>

// The number format of a number field written without one: two decimals,
// thousands separated by commas, negative numbers with a minus sign, no currency.
static const char kDefaultNumberArgs[] = "2, 0, 0, 0, \"\", true";
// Carries its own single quotes, so it goes into the script without passing through
// rv_append_quoted.
static const char kDefaultDateFormat[] = "'yyyy-mm-dd'";

// Whether the text is enclosed in one kind of quote, as a script literal is.
static int rv_is_quoted(const char *text)
{
    // The minimum of two keeps a lone quote character from counting as both the opening and the
    // closing one.
    size_t length = strlen(text);
    return length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
}

// Appends the text as a double-quoted script literal.
static void rv_append_quoted(fz_context *ctx, fz_buffer *out, const char *text)
{
    // Quotes and backslashes get a backslash in front, so that they cannot end or alter the
    // literal: d"m becomes "d\"m".
    fz_append_byte(ctx, out, '"');
    for (; *text; ++text) {
        if (*text == '"' || *text == '\\')
            fz_append_byte(ctx, out, '\\');
        fz_append_byte(ctx, out, *text);
    }
    fz_append_byte(ctx, out, '"');
}

// Returns a string the caller frees with fz_free, or null for other format types and on failure.
// Number text is inserted as a ready argument list, while date text becomes one string literal:
// yyyy/mm/dd gives AFDate_FormatEx("yyyy/mm/dd"); and text already in quotes is kept as it is.
char *rv_text_format_script(fz_context *ctx, int format_type, const char *format_text)
{
    fz_buffer *out = NULL;
    char *script = NULL;
    int has_text = format_text && *format_text;
    if (format_type != RV_FORMAT_NUMBER && format_type != RV_FORMAT_DATE)
        return NULL;

    fz_var(out);
    fz_var(script);
    fz_try(ctx)
    {
        out = fz_new_buffer(ctx, 64);
        if (format_type == RV_FORMAT_NUMBER) {
            fz_append_printf(ctx, out, "AFNumber_Format(%s);", has_text ? format_text : kDefaultNumberArgs);
        } else {
            fz_append_string(ctx, out, "AFDate_FormatEx(");
            if (!has_text)
                fz_append_string(ctx, out, kDefaultDateFormat);
            else if (rv_is_quoted(format_text))
                fz_append_string(ctx, out, format_text);
            else
                rv_append_quoted(ctx, out, format_text);
            fz_append_string(ctx, out, ");");
        }
        script = fz_strdup(ctx, fz_string_from_buffer(ctx, out));
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, out);
    fz_catch(ctx)
    {
        fprintf(stderr, "rv_text_format_script: %s\n", fz_caught_message(ctx));
        script = NULL;
    }
    return script;
}

struct rv_text_field {
    fz_rect rect;
    const char *name;
    const char *value;
    const char *tooltip;
    int multi_line;
    int max_len;
    float border_width;
    int border_color;
    int format_type;
    const char *format_text;
    const char *script;
    int alignment;
    int text_color;
};

static void rv_text_field_body(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget, int created,
                               const void *data)
{
    const struct rv_text_field *field = data;
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    char *format_script = NULL;
    int flags;
    (void)page;
    (void)created;

    pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
    rv_acroform_set_name(ctx, obj, field->name);
    if (field->value) {
        // Setting a value walks the field's tree, so a tree without an end is refused first. The
        // final 1 passed to pdf_set_field_value keeps the field's own trigger scripts from
        // running.
        if (!rv_field_tree_is_bounded(ctx, obj))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the field's tree has no end");
        pdf_set_field_value(ctx, doc, rv_acroform_field_of(ctx, obj), field->value, 1);
    }
    rv_acroform_set_tooltip(ctx, obj, field->tooltip, 1);
    pdf_set_annot_rect(ctx, widget, field->rect);

    if (field->max_len > 0)
        pdf_dict_put_int(ctx, obj, PDF_NAME(MaxLen), field->max_len);
    else
        pdf_dict_del(ctx, obj, PDF_NAME(MaxLen));
    flags = pdf_dict_get_int(ctx, obj, PDF_NAME(Ff));
    // Changes the multiline bit alone and keeps the other flags. A zero result is written just to
    // overwrite an existing /Ff, so a field without flags does not gain an entry.
    flags = field->multi_line ? flags | PDF_TX_FIELD_IS_MULTILINE : flags & ~PDF_TX_FIELD_IS_MULTILINE;
    if (flags || pdf_dict_get(ctx, obj, PDF_NAME(Ff)))
        pdf_dict_put_int(ctx, obj, PDF_NAME(Ff), flags);

    rv_acroform_set_border(ctx, widget, field->border_width, field->border_color);
    // Values outside 0 to 2 leave /Q as it was, and a negative text colour likewise leaves the
    // default appearance alone.
    if (field->alignment >= 0 && field->alignment <= 2)
        pdf_dict_put_int(ctx, obj, PDF_NAME(Q), field->alignment);
    if (field->text_color >= 0) {
        float colour[3];
        // Unpacks 0xRRGGBB into the 0 to 1 range: 0xFF8000 gives 1.0, about 0.502, and 0.
        colour[0] = ((field->text_color >> 16) & 0xFF) / 255.0f;
        colour[1] = ((field->text_color >> 8) & 0xFF) / 255.0f;
        colour[2] = (field->text_color & 0xFF) / 255.0f;
        pdf_set_annot_default_appearance(ctx, widget, "Helv", 12, 3, colour);
    }

    format_script = rv_text_format_script(ctx, field->format_type, field->format_text);
    fz_try(ctx)
    {
        // A non-empty script from the caller wins over the generated one. With neither, the /AA
        // entry is not touched, so an existing format action stays.
        const char *script = field->script && *field->script ? field->script : format_script;
        fprintf(stderr, "rv_write_text_field: format type %d, script %s\n", field->format_type,
                script ? script : "(none)");
        // Thrown inside the fz_try so that format_script is freed before the error travels on.
        if (script && rv_put_js_action(ctx, obj, PDF_NAME(AA), PDF_NAME(F), script) < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot store the format script");
    }
    fz_always(ctx)
        fz_free(ctx, format_script);
    fz_catch(ctx)
        fz_rethrow(ctx);

    pdf_dirty_annot(ctx, widget);
    pdf_update_annot(ctx, widget);
    // Follows pdf_update_annot because that call rebuilds the appearance and could replace
    // anything drawn earlier.
    ky_text_field_draw_lines(ctx, widget);
    ky_text_field_give_cjk_widths(ctx, widget);
}

int rv_write_text_field(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                        const char *value, int number, const char *tooltip, int multi_line, int max_len,
                        float border_width, int border_color, int format_type, const char *format_text,
                        const char *script, int alignment, int text_color)
{
    const struct rv_text_field field = { rect,        name,         value,       tooltip,     multi_line,
                                         max_len,     border_width, border_color, format_type, format_text,
                                         script,      alignment,    text_color };
    return rv_acroform_write_widget(ctx, doc, page, number, RV_WIDGET_TEXT, name, 1, rv_text_field_body, &field,
                                    "rv_write_text_field", 1);
}
