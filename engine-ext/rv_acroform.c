/*
 * Creates, finds and changes the widgets of form fields, and translates between the program's form
 * types and the engine's widget types. Writing goes through rv_acroform_write_widget, which loads
 * the page, finds or creates the widget and hands it to a body function. Work on an existing
 * widget goes through rv_acroform_on_widget and an action function. These two catch engine errors,
 * report them on stderr and return -1, while the helpers that change the document let them
 * through. Both also drop the page and widget references they took.
 */
#include "rv_acroform_internal.h"
#include "rv_form_script.h"
#include "rv_form_support.h"
#include "rv_page_annots.h"

#include <stdio.h>
#include <string.h>

// Field-flag bits the engine kinds set and clear.
#define RV_FF_MULTI_LINE 0x1000
#define RV_FF_NO_TOGGLE_TO_OFF 0x4000
#define RV_FF_RADIO 0x8000
#define RV_FF_PUSH_BUTTON 0x10000
#define RV_FF_COMBO 0x20000

// The print flag of annotations.
#define RV_ANNOT_PRINT 4

// Not a full inverse of rv_form_type_for_engine_type: a push button has an engine type here only
// when image_button is set. Without it the result is 0, as for an unknown form type.
int rv_engine_type_for_form_type(int form_type, int image_button)
{
    switch (form_type) {
    case RV_FORM_RADIO_BUTTON:
        return RV_WIDGET_RADIO_BUTTON;
    case RV_FORM_TEXT:
        return RV_WIDGET_TEXT;
    case RV_FORM_COMBO_BOX:
        return RV_WIDGET_COMBO_BOX;
    case RV_FORM_LIST_BOX:
        return RV_WIDGET_LIST_BOX;
    case RV_FORM_CHECK_BOX:
        return RV_WIDGET_CHECK_BOX;
    case RV_FORM_SIGNATURE:
        return RV_WIDGET_SIGNATURE;
    case RV_FORM_PUSH_BUTTON:
        return image_button ? RV_WIDGET_PUSH_BUTTON : 0;
    default:
        return 0;
    }
}

int rv_form_type_for_engine_type(int engine_type)
{
    switch (engine_type) {
    case RV_WIDGET_PUSH_BUTTON:
        return RV_FORM_PUSH_BUTTON;
    case RV_WIDGET_CHECK_BOX:
        return RV_FORM_CHECK_BOX;
    case RV_WIDGET_COMBO_BOX:
        return RV_FORM_COMBO_BOX;
    case RV_WIDGET_LIST_BOX:
        return RV_FORM_LIST_BOX;
    case RV_WIDGET_RADIO_BUTTON:
        return RV_FORM_RADIO_BUTTON;
    case RV_WIDGET_SIGNATURE:
        return RV_FORM_SIGNATURE;
    case RV_WIDGET_TEXT:
        return RV_FORM_TEXT;
    default:
        return RV_FORM_OTHER;
    }
}

// Kinds that share /Btn or /Ch are told apart by flag bits alone, so /FT and /Ff have to change
// together. An unknown type returns before the dictionary is touched.
void rv_set_widget_field_type(fz_context *ctx, pdf_obj *field, int engine_type)
{
    pdf_obj *ft = NULL;
    int set = 0, cleared = 0;
    switch (engine_type) {
    case RV_WIDGET_PUSH_BUTTON:
        ft = PDF_NAME(Btn);
        set = RV_FF_PUSH_BUTTON;
        break;
    case RV_WIDGET_CHECK_BOX:
        ft = PDF_NAME(Btn);
        cleared = RV_FF_RADIO | RV_FF_PUSH_BUTTON;
        break;
    case RV_WIDGET_COMBO_BOX:
        ft = PDF_NAME(Ch);
        set = RV_FF_COMBO;
        break;
    case RV_WIDGET_LIST_BOX:
        ft = PDF_NAME(Ch);
        cleared = RV_FF_COMBO;
        break;
    case RV_WIDGET_RADIO_BUTTON:
        ft = PDF_NAME(Btn);
        set = RV_FF_RADIO | RV_FF_NO_TOGGLE_TO_OFF;
        cleared = RV_FF_PUSH_BUTTON;
        break;
    case RV_WIDGET_SIGNATURE:
        ft = PDF_NAME(Sig);
        break;
    case RV_WIDGET_TEXT:
        ft = PDF_NAME(Tx);
        break;
    default:
        return;
    }
    pdf_dict_put(ctx, field, PDF_NAME(FT), ft);
    if (set || cleared) {
        int old = pdf_dict_get_int(ctx, field, PDF_NAME(Ff));
        // Bits outside the two masks survive. A field with flags 0x10002 made a radio button loses
        // 0x10000 and gains 0xC000, which gives 0xC002. Only the field's own /Ff is read, and a
        // missing one counts as 0.
        pdf_dict_put_int(ctx, field, PDF_NAME(Ff), set | (old & ~cleared));
    }
}

// Takes exactly one letter: null, an empty text, an unknown letter or a longer word such as
// "Dashed" all give S, the solid style. The names are the engine's constants, so there is no
// reference to drop.
pdf_obj *rv_border_style_name(const char *style)
{
    if (style && style[0] && !style[1]) {
        switch (style[0]) {
        case 'B':
            return PDF_NAME(B);
        case 'D':
            return PDF_NAME(D);
        case 'I':
            return PDF_NAME(I);
        case 'U':
            return PDF_NAME(U);
        default:
            break;
        }
    }
    return PDF_NAME(S);
}

// Call it inside fz_catch, before another fz_try can replace the caught message.
void rv_acroform_report_failure(fz_context *ctx, const char *method, int line)
{
    fprintf(stderr, "固化报错-文档结构已损坏:方法:%s---行号:%d\n", method, line);
    fprintf(stderr, "%s: %s\n", method, fz_caught_message(ctx));
}

// Returns a reference the caller drops. The signature flags are read before anything changes, so
// that a failure can put them back. The widget joins the form's field array as the last step, so
// an earlier failure leaves no entry there.
pdf_annot *rv_create_form_widget(fz_context *ctx, pdf_document *doc, pdf_page *page, int engine_type,
                                 const char *name)
{
    pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
    // Without an /AcroForm both look-ups give null, and the flags start from 0.
    pdf_obj *old_flags = pdf_dict_get(ctx, form, PDF_NAME(SigFlags));
    int sig_flags = pdf_to_int(ctx, old_flags);
    int had_flags = old_flags != NULL;
    pdf_annot *widget = rv_page_create_annot_raw(ctx, page, PDF_ANNOT_WIDGET);

    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, widget);
        pdf_dict_put(ctx, obj, PDF_NAME(P), page->obj);
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), RV_ANNOT_PRINT);
        rv_set_widget_field_type(ctx, obj, engine_type);
        pdf_dict_put_text_string(ctx, obj, PDF_NAME(T), name ? name : "");
        // The 3 sets the two lowest bits, SignaturesExist and AppendOnly, and the OR keeps those
        // already there. The put makes missing dictionaries on the path.
        if (engine_type == RV_WIDGET_SIGNATURE)
            pdf_dict_putl_drop(ctx, pdf_trailer(ctx, doc), pdf_new_int(ctx, sig_flags | 3), PDF_NAME(Root),
                               PDF_NAME(AcroForm), PDF_NAME(SigFlags), NULL);
        pdf_array_push(ctx, rv_form_fields_array(ctx, doc), obj);
    }
    fz_catch(ctx)
    {
        // Undo what is undoable; the caller hears the first error.
        char message[256];
        // Copied because a failure inside the nested fz_try would overwrite the message that the
        // throw below passes on.
        fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
        fz_try(ctx)
        {
            pdf_delete_annot(ctx, page, widget);
            if (engine_type == RV_WIDGET_SIGNATURE) {
                // Looked up again, as the put above may have made the /AcroForm after the first
                // look-up found none.
                form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
                if (had_flags)
                    pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), sig_flags);
                else
                    pdf_dict_del(ctx, form, PDF_NAME(SigFlags));
            }
        }
        // Left empty so that a failed undo doesn't hide the first error.
        fz_catch(ctx)
        {
        }
        pdf_drop_annot(ctx, widget);
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", message);
    }
    return widget;
}

// /Rotate turns the page clockwise and /MK /R turns the widget's contents counterclockwise, so
// equal angles cancel and the contents read upright. The page's angle may come from a parent node.
// It is brought into 0 to 359 first: -90 becomes 270 and 450 becomes 90. On an unturned page
// nothing is written.
void rv_acroform_turn_with_page(fz_context *ctx, pdf_page *page, pdf_obj *widget)
{
    int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Rotate))) % 360;
    if (rotate < 0)
        rotate += 360;
    if (rotate == 0)
        return;
    pdf_dict_put_int(ctx, widget, PDF_NAME(Rotate), rotate);
    pdf_dict_put_int(ctx, rv_acroform_mk(ctx, widget), PDF_NAME(R), rotate);
}

// A number that isn't on this page falls through to a new widget, just as 0 does, so the caller
// has to take the number of the result. For a widget that is found, the type, name and turn are
// not applied. created tells the two cases apart.
pdf_annot *rv_acroform_find_or_create(fz_context *ctx, pdf_document *doc, pdf_page *page, int number,
                                      int engine_type, const char *name, int turn_with_page, int *created)
{
    pdf_annot *widget;
    *created = 0;
    if (number > 0) {
        // The page owns the widgets in its list. The match is kept once more, so that the caller
        // drops a found widget just as it drops a new one.
        for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == number)
                return pdf_keep_annot(ctx, widget);
    }
    widget = rv_create_form_widget(ctx, doc, page, engine_type, name);
    *created = 1;
    if (turn_with_page) {
        fz_try(ctx)
            rv_acroform_turn_with_page(ctx, page, pdf_annot_obj(ctx, widget));
        fz_catch(ctx)
        {
            pdf_drop_annot(ctx, widget);
            fz_rethrow(ctx);
        }
    }
    return widget;
}

/* Whether the field tree below `node` stays within 32 levels and
   RV_FIELD_TREE_STEPS fields: the engine walks a group's /Kids without a
   bound, so a damaged form whose kids list their own parent would take it
   round without end. */
static int rv_field_kids_are_bounded(fz_context *ctx, pdf_obj *node, int depth, int *steps)
{
    // depth follows one path, while steps is shared by the whole walk. Both are needed: with two
    // kids that each point back at their parent, the depth limit alone would still allow about
    // 2^32 visits.
    pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    int i, n;
    if (depth > 32 || ++*steps > RV_FIELD_TREE_STEPS)
        return 0;
    n = pdf_array_len(ctx, kids);
    for (i = 0; i < n; ++i) {
        pdf_obj *kid = pdf_array_get(ctx, kids, i);
        if (pdf_is_dict(ctx, kid) && !rv_field_kids_are_bounded(ctx, kid, depth + 1, steps))
            return 0;
    }
    return 1;
}

// Climbs to the top of the group first, since the walk has to cover the siblings and not just what
// lies below the given field. A chain of 32 parents passes and a 33rd fails, which also ends a
// loop of /Parent links.
int rv_field_tree_is_bounded(fz_context *ctx, pdf_obj *field)
{
    pdf_obj *top = field;
    int up, steps = 0;
    for (up = 0; pdf_is_dict(ctx, pdf_dict_get(ctx, top, PDF_NAME(Parent))); ++up) {
        if (up >= 32)
            return 0;
        top = pdf_dict_get(ctx, top, PDF_NAME(Parent));
    }
    return rv_field_kids_are_bounded(ctx, top, 0, &steps);
}

// A widget without /T, such as one option of a radio group, belongs to the nearest ancestor that
// has one. When none turns up within 32 steps, the widget itself is the answer. The result is
// borrowed.
pdf_obj *rv_acroform_field_of(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *node = widget;
    int depth = 0;
    while (node && !pdf_dict_get(ctx, node, PDF_NAME(T)) && depth++ < 32)
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    return pdf_is_dict(ctx, node) && pdf_dict_get(ctx, node, PDF_NAME(T)) ? node : widget;
}

// name is the full, dotted name, but /T holds just the last part. Under a parent named "form1",
// "form1.city" is stored as "city". A name that doesn't start with the parent's is stored whole.
// Null or empty changes nothing.
void rv_acroform_set_name(fz_context *ctx, pdf_obj *widget, const char *name)
{
    char *current = NULL;
    char *prefix = NULL;
    if (!name || !*name)
        return;
    fz_var(current);
    fz_var(prefix);
    fz_try(ctx)
    {
        current = pdf_field_name(ctx, widget);
        if (strcmp(current, name) != 0) {
            // The name goes on the node that carries /T, so renaming one option of a radio group
            // renames the group.
            pdf_obj *node = rv_acroform_field_of(ctx, widget);
            pdf_obj *parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
            const char *partial = name;
            size_t length;
            if (parent) {
                prefix = pdf_field_name(ctx, parent);
                length = strlen(prefix);
                // The dot has to follow the prefix directly, or "form10" would count as lying
                // under "form1".
                if (length && !strncmp(name, prefix, length) && name[length] == '.')
                    partial = name + length + 1;
            }
            pdf_dict_put_text_string(ctx, node, PDF_NAME(T), partial);
        }
    }
    fz_always(ctx)
    {
        fz_free(ctx, prefix);
        fz_free(ctx, current);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Null leaves the tooltip alone. An empty text removes it when remove_empty is set and is
// otherwise stored as an empty string.
void rv_acroform_set_tooltip(fz_context *ctx, pdf_obj *widget, const char *tooltip, int remove_empty)
{
    if (!tooltip)
        return;
    if (!*tooltip && remove_empty)
        pdf_dict_del(ctx, widget, PDF_NAME(TU));
    else
        pdf_dict_put_text_string(ctx, widget, PDF_NAME(TU), tooltip);
}

// Anything but a dictionary under /MK is replaced by a new one. The 4 is its initial capacity, not
// a limit. The widget owns the result, so callers don't drop it.
pdf_obj *rv_acroform_mk(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *mk = pdf_dict_get(ctx, widget, PDF_NAME(MK));
    if (!pdf_is_dict(ctx, mk))
        mk = pdf_dict_put_dict(ctx, widget, PDF_NAME(MK), 4);
    return mk;
}

// color is 0xRRGGBB and higher bits are ignored: 0xFF8000 is stored as 1, about 0.502 and 0.
void rv_acroform_put_rgb(fz_context *ctx, pdf_obj *dict, pdf_obj *key, int color)
{
    pdf_obj *array = pdf_dict_put_array(ctx, dict, key, 3);
    pdf_array_push_real(ctx, array, ((color >> 16) & 0xFF) / 255.0);
    pdf_array_push_real(ctx, array, ((color >> 8) & 0xFF) / 255.0);
    pdf_array_push_real(ctx, array, (color & 0xFF) / 255.0);
}

// A width of 0, below 0 or NaN leaves both the old width and the old colour in place.
void rv_acroform_set_border(fz_context *ctx, pdf_annot *widget, float width, int color)
{
    if (!(width > 0))
        return;
    pdf_set_annot_border(ctx, widget, width);
    rv_acroform_put_rgb(ctx, rv_acroform_mk(ctx, pdf_annot_obj(ctx, widget)), PDF_NAME(BC), color);
}

// The script may be a string or a stream. The caller frees the text with fz_free, and null means
// the action holds no script.
char *rv_action_script(fz_context *ctx, pdf_obj *action)
{
    pdf_obj *js;
    if (!pdf_is_dict(ctx, action))
        return NULL;
    js = pdf_dict_get(ctx, action, PDF_NAME(JS));
    if (!pdf_is_string(ctx, js) && !pdf_is_stream(ctx, js))
        return NULL;
    return pdf_load_stream_or_string_as_utf8(ctx, js);
}

// Whether the script of the action contains the text.
static int rv_action_script_has(fz_context *ctx, pdf_obj *action, const char *text)
{
    char *script = rv_action_script(ctx, action);
    int found = script && strstr(script, text) != NULL;
    fz_free(ctx, script);
    return found;
}

// Told by the marker in its script, not by its look. /AA is tried as an action in its own right
// and also through its /Fo entry, the one for gaining focus.
int rv_is_image_button(fz_context *ctx, pdf_annot *widget)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    if (pdf_widget_type(ctx, widget) != RV_WIDGET_PUSH_BUTTON)
        return 0;
    return rv_action_script_has(ctx, pdf_dict_get(ctx, obj, PDF_NAME(A)), RV_IMAGE_BUTTON_SCRIPT)
        || rv_action_script_has(ctx, pdf_dict_get(ctx, obj, PDF_NAME(AA)), RV_IMAGE_BUTTON_SCRIPT)
        || rv_action_script_has(ctx, pdf_dict_getp(ctx, obj, "AA/Fo"), RV_IMAGE_BUTTON_SCRIPT);
}

// Asks just for a dictionary of XObjects in the stream's resources. It doesn't check that one is
// an image or that the content draws it.
int rv_widget_shows_picture(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *normal = pdf_dict_getp(ctx, widget, "AP/N");
    return pdf_is_stream(ctx, normal) && pdf_is_dict(ctx, pdf_dict_getp(ctx, normal, "Resources/XObject"));
}

// body fills in the widget and may throw, since it runs inside the fz_try here. method and line
// serve the failure report alone.
int rv_acroform_write_widget(fz_context *ctx, pdf_document *doc, int page_no, int number, int engine_type,
                             const char *name, int turn_with_page, rv_acroform_body *body, const void *data,
                             const char *method, int line)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc)
        return -1;

    fz_var(page);
    fz_var(widget);
    fz_var(result);
    fz_try(ctx)
    {
        int created;
        page = pdf_load_page(ctx, doc, page_no);
        widget = rv_acroform_find_or_create(ctx, doc, page, number, engine_type, name, turn_with_page, &created);
        body(ctx, doc, page, widget, created, data);
        // The object number is what a later call passes as number to reach the same widget.
        result = pdf_to_num(ctx, pdf_annot_obj(ctx, widget));
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, method, line);
        result = -1;
    }
    return result;
}

// The first widget of the page with the full name and, when state is given, that
// on-state; given the language zh-Hans when it has none. A new reference, or null.
static pdf_annot *rv_find_widget_by_name_state(fz_context *ctx, pdf_page *page, const char *name,
                                               const char *state)
{
    pdf_annot *widget;
    char *field_name = NULL;
    pdf_annot *found = NULL;
    fz_var(field_name);
    fz_try(ctx)
    {
        for (widget = pdf_first_widget(ctx, page); widget && !found; widget = pdf_next_widget(ctx, widget)) {
            pdf_obj *obj = pdf_annot_obj(ctx, widget);
            field_name = pdf_field_name(ctx, obj);
            // A widget without an on-state compares as an empty text here, so it can't match a
            // state that has a name.
            if (!strcmp(field_name, name)
                && (!state || !strcmp(pdf_to_name(ctx, pdf_button_field_on_state(ctx, obj)), state)))
                found = widget;
            fz_free(ctx, field_name);
            // Cleared after each free, so that an error in a later round doesn't free the same
            // name again in the catch.
            field_name = NULL;
        }
        if (found)
            rv_widget_ensure_language(ctx, found);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, field_name);
        fz_rethrow(ctx);
    }
    return found ? pdf_keep_annot(ctx, found) : NULL;
}

// A name, when given, decides the search, and number is then ignored. state narrows a search by
// name to one button of a group. Finding no widget is no engine error: it prints a line and
// returns -1, the value a failure also gives. Otherwise the action's own result is passed on.
int rv_acroform_on_widget(fz_context *ctx, pdf_document *doc, int page_no, const char *name, const char *state,
                          int number, rv_acroform_action *action, const void *data, const char *method, int line)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc)
        return -1;
    fz_var(page);
    fz_var(widget);
    fz_var(result);
    fz_try(ctx)
    {
        page = pdf_load_page(ctx, doc, page_no);
        widget = name ? rv_find_widget_by_name_state(ctx, page, name, state) : rv_find_widget_by_xref(ctx, page, number);
        if (widget)
            result = action(ctx, doc, widget, data);
        else if (name)
            fprintf(stderr, "未获取到表单对象\n");
        else
            fprintf(stderr, "未找到对象:%d\n", number);
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, method, line);
        result = -1;
    }
    return result;
}

// The first key other than Off wins, so states /Off and /Yes give "Yes". The text belongs to the
// name object: use it while the dictionary stands, and don't free it.
const char *rv_button_on_state_name(fz_context *ctx, pdf_obj *widget)
{
    pdf_obj *states = pdf_dict_getp(ctx, widget, "AP/N");
    int i, n = pdf_dict_len(ctx, states);
    for (i = 0; i < n; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, states, i);
        if (pdf_is_name(ctx, key) && !pdf_name_eq(ctx, key, PDF_NAME(Off)))
            return pdf_to_name(ctx, key);
    }
    return NULL;
}
