/*
 * Turns the form widgets of one page into an array of plain records that own their texts.
 * get_page_field_infos counts the widgets, allocates one zeroed slot for each and has
 * rv_fill_field_info read the common members first, then those of the widget's kind. Engine errors
 * raised while a record is filled are caught per widget, so a widget that fails costs its own
 * record and not the page; the colour array, format argument and radio value readers answer null
 * instead of raising. Texts lent by the engine are copied before they are stored, because the page
 * is dropped before the records are returned. Half-filled records go through free_field_infos too,
 * so it has to cope with any member still null.
 */
#include "ky_field_info.h"
#include "rv_acroform.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#if defined(__LP64__) || defined(_WIN64)
// The record's layout is shared with the document side; keep its size in view.
_Static_assert(sizeof(field_info) == 168, "field_info must stay 168 bytes");
#endif

// A copy of the text, or null for none or an empty one.
static char *rv_copy_text(fz_context *ctx, const char *text)
{
    // The copy belongs to the record and is freed with it. Turning an empty text into null gives
    // absence a single form.
    return text && *text ? fz_strdup(ctx, text) : NULL;
}

// A colour component kept within 0..1: a damaged file's value outside it
// counts as the nearer end.
static float rv_unit(fz_context *ctx, pdf_obj *array, int i)
{
    const float value = pdf_to_real(ctx, pdf_array_get(ctx, array, i));
    // The first comparison is also false for a NaN, which therefore becomes 0 and never reaches
    // the conversion to int.
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

// 0..1 to 0..255, cut toward zero.
static int rv_channel(fz_context *ctx, pdf_obj *array, int i)
{
    // Cutting matters for the result: 0.5 gives 127.5 and so 127, while rv_appearance_color_text
    // rounds the same value to 128.
    return (int)(rv_unit(ctx, array, i) * 255);
}

char *rv_color_array_text(fz_context *ctx, pdf_obj *array)
{
    int n, r, g, b;
    char *text = NULL;
    if (!ctx || !pdf_is_array(ctx, array))
        return NULL;
    fz_var(text);
    fz_try(ctx)
    {
        // The number of entries alone picks the colour model: one is gray, four are CMYK, three or
        // more than four are read as RGB from the first three. An empty array or one of two
        // entries gives null.
        n = pdf_array_len(ctx, array);
        if (n == 1) {
            r = g = b = rv_channel(ctx, array, 0);
        } else if (n == 4) {
            // CMYK: each colour channel is what its ink and black leave.
            float k = 1 - rv_unit(ctx, array, 3);
            // For [0 0.5 1 0.5] k is 0.5, so red is 127.5, green 63.75 and blue 0, and the text is
            // "127,63,0".
            r = (int)((1 - rv_unit(ctx, array, 0)) * k * 255);
            g = (int)((1 - rv_unit(ctx, array, 1)) * k * 255);
            b = (int)((1 - rv_unit(ctx, array, 2)) * k * 255);
        } else if (n >= 3) {
            r = rv_channel(ctx, array, 0);
            g = rv_channel(ctx, array, 1);
            b = rv_channel(ctx, array, 2);
        } else {
            // A break leaves only the fz_try block, with text still null. A return from here would
            // skip the engine's unwinding of its error stack.
            break;
        }
        text = fz_asprintf(ctx, "%d,%d,%d", r, g, b);
    }
    // The error ends here: a colour that cannot be read is reported as no colour, and the rest of
    // the record still loads.
    fz_catch(ctx)
        text = NULL;
    return text;
}

// The script of the widget's additional action `key` (/AA /F, /AA /K), looked up
// on the widget and then on the fields above it. A new text, or null.
char *rv_field_action_script(fz_context *ctx, pdf_obj *widget, pdf_obj *key)
{
    pdf_obj *node = widget;
    int depth = 0;
    // The nearest node that has the action decides, even if no script can be got from it; the
    // fields above it are not asked then. The bound of 32 nodes, the widget included, ends the
    // walk when a damaged file's /Parent chain loops.
    for (; pdf_is_dict(ctx, node) && depth < 32; node = pdf_dict_get(ctx, node, PDF_NAME(Parent)), ++depth) {
        pdf_obj *action = pdf_dict_get(ctx, pdf_dict_get(ctx, node, PDF_NAME(AA)), key);
        if (action)
            return rv_action_script(ctx, action);
    }
    return NULL;
}

// The text between the first "(" of the script and the first ")" after it.
static char *rv_script_args(fz_context *ctx, const char *script)
{
    const char *open = script ? strchr(script, '(') : NULL;
    const char *close = open ? strchr(open + 1, ')') : NULL;
    char *args;
    if (!close)
        return NULL;
    // The distance from "(" to ")" counts the characters between them plus one, which is the room
    // for the terminator. For "F(2, 0)" the distance is 5: four characters of "2, 0" and the
    // closing zero.
    args = fz_malloc(ctx, (size_t)(close - open));
    memcpy(args, open + 1, (size_t)(close - open - 1));
    args[close - open - 1] = 0;
    return args;
}

char *rv_format_script_args(fz_context *ctx, pdf_annot *widget)
{
    char *script = NULL;
    char *args = NULL;
    if (!ctx || !widget)
        return NULL;
    fz_var(script);
    fz_var(args);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, widget);
        // /K is asked only when /F gives no script at all. An /F script without parentheses still
        // wins, and the result is then null.
        script = rv_field_action_script(ctx, obj, PDF_NAME(F));
        if (!script)
            script = rv_field_action_script(ctx, obj, PDF_NAME(K));
        args = rv_script_args(ctx, script);
    }
    // Only the whole script is freed here; args is a separate copy that passes to the caller.
    fz_always(ctx)
        fz_free(ctx, script);
    fz_catch(ctx)
        args = NULL;
    return args;
}

// The field whose /Kids hold the widget: its /Parent when that lists it, else the
// top-level field that does.
static pdf_obj *rv_group_of(fz_context *ctx, pdf_document *doc, pdf_obj *widget, int *index)
{
    int number = pdf_to_num(ctx, widget);
    pdf_obj *parent = pdf_dict_get(ctx, widget, PDF_NAME(Parent));
    int tries, i, n;
    // The first round tries the widget's own /Parent, the second the field found by searching the
    // form. Both must list the widget in /Kids, since the caller needs its place there and not
    // just the field. A missing parent has no kids, so its round finds nothing.
    for (tries = 0; tries < 2; ++tries) {
        pdf_obj *kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
        n = pdf_array_len(ctx, kids);
        for (i = 0; i < n; ++i) {
            if (pdf_to_num(ctx, pdf_array_get(ctx, kids, i)) == number) {
                *index = i;
                return parent;
            }
        }
        parent = rv_find_parent_field_of_kid(ctx, doc, number);
    }
    return NULL;
}

char *rv_radio_option_value(fz_context *ctx, pdf_document *doc, pdf_annot *widget)
{
    char *value = NULL;
    char *name = NULL;
    if (!ctx || !doc || !widget)
        return NULL;
    fz_var(name);
    fz_var(value);
    fz_try(ctx)
    {
        int index = -1;
        pdf_obj *group = rv_group_of(ctx, doc, pdf_annot_obj(ctx, widget), &index);
        pdf_obj *options = pdf_dict_get(ctx, group, PDF_NAME(Opt));
        // /Opt runs parallel to /Kids, so the widget's place among the kids selects its text: the
        // third kid has index 2 and takes the third entry. When /Opt is missing or shorter than
        // that, value stays null and rv_fill_field_info falls back to the on-state name.
        if (group && index < pdf_array_len(ctx, options)) {
            pdf_obj *option = pdf_array_get(ctx, options, index);
            // An entry may be an array of texts itself; its first element is the one taken.
            if (pdf_is_array(ctx, option))
                option = pdf_array_get(ctx, option, 0);
            name = pdf_field_name(ctx, group);
            printf("fieldName: %s\n", name);
            printf("val string: %s\n", pdf_to_text_string(ctx, option));
            value = fz_strdup(ctx, pdf_to_text_string(ctx, option));
        }
    }
    fz_always(ctx)
        fz_free(ctx, name);
    fz_catch(ctx)
        value = NULL;
    return value;
}

// "x0,y0,width,height" with two decimals, whatever the C locale says.
static char *rv_rect_text(fz_context *ctx, fz_rect rect)
{
    const float parts[4] = { rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0 };
    char text[128];
    size_t used = 0;
    int i;
    for (i = 0; i < 4; ++i) {
        // Whole hundredths are printed as two integers, so no decimal point comes from the locale.
        // The sign is written apart because the integer part can be zero: -0.25 becomes -25, then
        // "-", 0 and 25, giving "-0.25".
        long hundredths = lroundf(parts[i] * 100);
        unsigned long whole = (unsigned long)labs(hundredths);
        used += (size_t)snprintf(text + used, sizeof text - used, "%s%s%lu.%02lu", i ? "," : "",
                                 hundredths < 0 ? "-" : "", whole / 100, whole % 100);
        // snprintf returns the length it wanted, not what it wrote, so used could pass the end of
        // the buffer. Stopping here keeps the remaining size from wrapping round to a huge value.
        if (used >= sizeof text)
            break;
    }
    return fz_strdup(ctx, text);
}

// The colour of the default appearance as "r,g,b" from 0 to 255, rounded.
static char *rv_appearance_color_text(fz_context *ctx, int n, const float colour[4])
{
    // An appearance without a colour (n is 0) keeps these zeros and comes out as black, "0,0,0".
    // CMYK 0, 1, 1, 0 gives "255,0,0".
    float rgb[3] = { 0, 0, 0 };
    if (n == 1) {
        rgb[0] = rgb[1] = rgb[2] = colour[0];
    } else if (n == 3) {
        memcpy(rgb, colour, sizeof rgb);
    } else if (n == 4) {
        int i;
        for (i = 0; i < 3; ++i)
            rgb[i] = (1 - colour[i]) * (1 - colour[3]);
    }
    return fz_asprintf(ctx, "%d,%d,%d", (int)lroundf(rgb[0] * 255), (int)lroundf(rgb[1] * 255),
                       (int)lroundf(rgb[2] * 255));
}

// Copies of the choice widget's export texts (options) or chosen values.
static char **rv_choice_texts(fz_context *ctx, pdf_annot *widget, int chosen, int *count)
{
    const char **borrowed = NULL;
    char **texts = NULL;
    // Called with a null array, the engine only counts; the second call below fills an array of
    // that size. An error here passes straight to the caller, with nothing allocated yet.
    int i, n = chosen ? pdf_choice_widget_value(ctx, widget, NULL) : pdf_choice_widget_options(ctx, widget, 1, NULL);
    *count = n > 0 ? n : 0;
    if (n <= 0)
        return NULL;
    fz_var(borrowed);
    fz_var(texts);
    fz_var(i);
    fz_try(ctx)
    {
        // Only this array of pointers is ours. The texts it points to stay with the engine, which
        // is why each one is copied and the array alone is freed.
        borrowed = fz_malloc_array(ctx, n, const char *);
        if (chosen)
            pdf_choice_widget_value(ctx, widget, borrowed);
        else
            pdf_choice_widget_options(ctx, widget, 1, borrowed);
        // The zeroed list lets the cleanup below walk all n slots: if the third of three copies
        // fails, two texts are freed and the third slot is still null.
        texts = fz_calloc(ctx, (size_t)n, sizeof *texts);
        for (i = 0; i < n; ++i)
            texts[i] = fz_strdup(ctx, borrowed[i] ? borrowed[i] : "");
    }
    fz_always(ctx)
        fz_free(ctx, borrowed);
    fz_catch(ctx)
    {
        if (texts)
            for (i = 0; i < n; ++i)
                fz_free(ctx, texts[i]);
        fz_free(ctx, texts);
        fz_rethrow(ctx);
    }
    return texts;
}

// The engine's kind of the widget; unknown when its field type is none of the
// four, which the engine would take for a push button.
static int rv_widget_kind(fz_context *ctx, pdf_annot *widget)
{
    pdf_obj *ft = pdf_dict_get_inheritable(ctx, pdf_annot_obj(ctx, widget), PDF_NAME(FT));
    if (!pdf_name_eq(ctx, ft, PDF_NAME(Btn)) && !pdf_name_eq(ctx, ft, PDF_NAME(Tx))
        && !pdf_name_eq(ctx, ft, PDF_NAME(Ch)) && !pdf_name_eq(ctx, ft, PDF_NAME(Sig)))
        return PDF_WIDGET_TYPE_UNKNOWN;
    return pdf_widget_type(ctx, widget);
}

// Fills the record of one widget; the record is zeroed and, on an error, holds
// what was filled so far.
static void rv_fill_field_info(fz_context *ctx, pdf_document *doc, pdf_annot *widget, field_info *info)
{
    // Each text goes into the record as soon as it exists, so when a later call raises an error
    // the caller can release everything read so far through the record.
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    pdf_obj *mk = pdf_dict_get(ctx, obj, PDF_NAME(MK));
    pdf_obj *as;
    const char *font = NULL;
    float colour[4] = { 0, 0, 0, 0 };
    int colours = 0;
    char *name;

    info->obj_num = pdf_to_num(ctx, obj);
    info->border_width = pdf_annot_border(ctx, widget);
    name = pdf_field_name(ctx, obj);
    if (name && !*name) {
        fz_free(ctx, name);
        name = NULL;
    }
    info->field_name = name;
    info->fill_color = rv_color_array_text(ctx, pdf_dict_get(ctx, mk, PDF_NAME(BG)));
    info->border_color = rv_color_array_text(ctx, pdf_dict_get(ctx, mk, PDF_NAME(BC)));
    info->rect_text = rv_rect_text(ctx, pdf_bound_widget(ctx, widget));
    pdf_annot_default_appearance(ctx, widget, &font, &info->font_size, &colours, colour);
    info->text_color = rv_appearance_color_text(ctx, colours, colour);
    info->value = rv_copy_text(ctx, pdf_field_value(ctx, obj));
    info->tooltip = rv_copy_text(ctx, pdf_to_text_string(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(TU))));
    info->read_only = (pdf_field_flags(ctx, obj) & PDF_FIELD_IS_READ_ONLY) != 0;

    // A widget without /AS is off; reading leaves it without one.
    as = pdf_dict_get(ctx, obj, PDF_NAME(AS));
    switch (rv_widget_kind(ctx, widget)) {
    case PDF_WIDGET_TYPE_BUTTON:
        info->type = RV_FORM_PUSH_BUTTON;
        info->has_image = rv_widget_shows_picture(ctx, obj);
        info->text_format = rv_is_image_button(ctx, widget);
        break;
    case PDF_WIDGET_TYPE_CHECKBOX:
        info->type = RV_FORM_CHECK_BOX;
        // Any state name other than Off means on. The test for null is needed because a missing
        // /AS is not equal to Off either and would count as checked.
        info->checked = as && !pdf_name_eq(ctx, as, PDF_NAME(Off));
        break;
    case PDF_WIDGET_TYPE_COMBOBOX:
    case PDF_WIDGET_TYPE_LISTBOX:
        info->type = pdf_widget_type(ctx, widget) == PDF_WIDGET_TYPE_LISTBOX ? RV_FORM_LIST_BOX : RV_FORM_COMBO_BOX;
        info->multi_select = pdf_choice_widget_is_multiselect(ctx, widget);
        info->options = rv_choice_texts(ctx, widget, 0, &info->option_count);
        // A combo box reports only how many values are chosen. Its selected_values stays null
        // beside a count that may be above zero, so test the list before walking it.
        if (info->type == RV_FORM_LIST_BOX)
            info->selected_values = rv_choice_texts(ctx, widget, 1, &info->selected_count);
        else
            info->selected_count = pdf_choice_widget_value(ctx, widget, NULL);
        break;
    case PDF_WIDGET_TYPE_RADIOBUTTON:
        info->type = RV_FORM_RADIO_BUTTON;
        // The field's value read above gives way to this button's own text. rv_radio_option_value
        // returns null instead of raising, so the member is overwritten at once and does not keep
        // pointing at the freed text if the fallback copy fails.
        fz_free(ctx, info->value);
        info->value = rv_radio_option_value(ctx, doc, widget);
        if (!info->value)
            info->value = rv_copy_text(ctx, rv_button_on_state_name(ctx, obj));
        info->checked = as && !pdf_name_eq(ctx, as, PDF_NAME(Off));
        break;
    case PDF_WIDGET_TYPE_SIGNATURE:
        info->type = RV_FORM_SIGNATURE;
        info->is_signed = pdf_widget_is_signed(ctx, widget);
        break;
    case PDF_WIDGET_TYPE_TEXT:
        info->type = RV_FORM_TEXT;
        info->multiline = (pdf_field_flags(ctx, obj) & PDF_TX_FIELD_IS_MULTILINE) != 0;
        info->max_len = pdf_text_widget_max_len(ctx, widget);
        info->format_args = rv_format_script_args(ctx, widget);
        info->format_script = rv_field_action_script(ctx, obj, PDF_NAME(F));
        info->text_format = pdf_text_widget_format(ctx, widget);
        break;
    // A widget of unknown kind still gets a record, with the common members only.
    default:
        info->type = RV_FORM_OTHER;
        break;
    }
}

int get_page_field_infos(fz_context *ctx, pdf_document *doc, int page_no, field_info **out)
{
    pdf_page *page = NULL;
    field_info *infos = NULL;
    int count = 0;
    int filled = 0;
    if (!out)
        return 0;
    *out = NULL;
    if (!ctx || !doc)
        return 0;

    fz_var(page);
    fz_var(infos);
    fz_var(filled);
    fz_try(ctx)
    {
        pdf_annot *widget;
        fz_rect bounds;
        page = pdf_load_page(ctx, doc, page_no);
        bounds = pdf_bound_page(ctx, page);
        for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
            ++count;
        if (count == 0)
            break;
        // The array is sized by the first pass. If the memory is refused the call does not raise,
        // and the page gives 0 records.
        infos = fz_calloc_no_throw(ctx, (size_t)count, sizeof *infos);
        if (!infos)
            break;
        // filled moves on only after a complete record. A widget that fails has its slot released,
        // zeroed and used again for the next one, so the records returned are contiguous, and the
        // array may have more slots than the number returned.
        for (widget = pdf_first_widget(ctx, page); widget && filled < count; widget = pdf_next_widget(ctx, widget)) {
            field_info *info = &infos[filled];
            info->page = page_no;
            info->page_width = bounds.x1;
            info->page_height = bounds.y1;
            // A widget that does not read is left out; the others still load.
            fz_try(ctx)
            {
                rv_fill_field_info(ctx, doc, widget, info);
                ++filled;
            }
            fz_catch(ctx)
            {
                fprintf(stderr, "get_page_field_infos: widget %d: %s\n", pdf_to_num(ctx, pdf_annot_obj(ctx, widget)),
                        fz_caught_message(ctx));
                // Zeroing after the release also clears counts and flags, which the next widget to
                // use this slot might not set.
                free_field_infos(ctx, info, 1);
                memset(info, 0, sizeof *info);
            }
        }
    }
    fz_always(ctx)
        fz_drop_page(ctx, (fz_page *)page);
    fz_catch(ctx)
    {
        fprintf(stderr, "get_page_field_infos: %s\n", fz_caught_message(ctx));
        // Reached for errors outside the filling of a single widget, such as a page that cannot be
        // loaded; infos may still be null here, which free_field_infos accepts.
        free_field_infos(ctx, infos, filled);
        fz_free(ctx, infos);
        infos = NULL;
        filled = 0;
    }
    // When no widget could be read the array is freed here, so a result of 0 comes with a null
    // array and leaves the caller nothing to release.
    if (filled == 0) {
        fz_free(ctx, infos);
        infos = NULL;
    }
    *out = infos;
    return filled;
}

// Releases a list of count texts and the list.
static void rv_free_texts(fz_context *ctx, char **texts, int count)
{
    int i;
    // A count above zero can stand beside a null list, for a combo box's chosen values or after
    // rv_choice_texts failed, so the list is tested and not the count.
    if (!texts)
        return;
    for (i = 0; i < count; ++i)
        fz_free(ctx, texts[i]);
    fz_free(ctx, texts);
}

void free_field_infos(fz_context *ctx, field_info *infos, int count)
{
    int i;
    if (!ctx || !infos)
        return;
    for (i = 0; i < count; ++i) {
        field_info *info = &infos[i];
        fz_free(ctx, info->rect_text);
        fz_free(ctx, info->field_name);
        fz_free(ctx, info->text_color);
        fz_free(ctx, info->fill_color);
        fz_free(ctx, info->value);
        fz_free(ctx, info->format_args);
        rv_free_texts(ctx, info->options, info->option_count);
        rv_free_texts(ctx, info->selected_values, info->selected_count);
        fz_free(ctx, info->tooltip);
        fz_free(ctx, info->format_script);
        fz_free(ctx, info->border_color);
        // Clearing the pointers means that a second release of the same records frees nothing
        // twice. A new text member in field_info has to be added both to the frees above and to
        // these lines.
        info->rect_text = info->field_name = info->text_color = info->fill_color = NULL;
        info->value = info->format_args = info->tooltip = info->format_script = info->border_color = NULL;
        info->options = info->selected_values = NULL;
    }
}
