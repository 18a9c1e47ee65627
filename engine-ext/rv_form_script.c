/*
 * Works on the objects of PDF forms: it reads and writes JavaScript actions, counts and finds
 * widgets, names annotations and paints the selected rows of a list box. Static workers may throw;
 * the entry points around them catch the error and hand back null or -1. rv_widget_ensure_language
 * is the exception and belongs inside a caller's try. Objects and widgets are returned as
 * references that the caller has to drop.
 */
#include "rv_form_script.h"
#include "rv_content_resources.h"
#include "rv_content_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The selection colour of list-box rows.
static const char kSelectionColour[] = "0.600006 0.756866 0.854904 rg\n";

fz_buffer *rv_utf8_to_utf16be_bom(fz_context *ctx, const char *text)
{
    fz_buffer *out = NULL;
    size_t length = text ? strlen(text) : 0;
    fz_var(out);
    fz_try(ctx)
    {
        // One byte of UTF-8 becomes at most two bytes of UTF-16, so this room suffices, mark
        // included.
        out = fz_new_buffer(ctx, 4 * length + 6);
        // The bytes FE FF tell a PDF reader that the text string is UTF-16BE. An empty or null
        // text yields just these two.
        fz_append_byte(ctx, out, 0xFE);
        fz_append_byte(ctx, out, 0xFF);
        rv_content_append_utf16(ctx, out, text ? text : "", length, 0);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        out = NULL;
    }
    return out;
}

// The result is an owned reference in both cases, a kept string or a new one made from a stream,
// so callers drop it the same way. Null means that the action is no JavaScript action or that its
// JS entry is neither a string nor a stream.
static pdf_obj *rv_js_action_text(fz_context *ctx, pdf_obj *action)
{
    pdf_obj *js;
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(JavaScript)))
        return NULL;
    js = pdf_dict_get(ctx, action, PDF_NAME(JS));
    if (pdf_is_string(ctx, js))
        return pdf_keep_obj(ctx, js);
    if (pdf_is_stream(ctx, js)) {
        fz_buffer *buffer = pdf_load_stream(ctx, js);
        pdf_obj *text = NULL;
        fz_try(ctx)
        {
            unsigned char *data;
            size_t length = fz_buffer_storage(ctx, buffer, &data);
            const unsigned char *zero = memchr(data, 0, length);
            text = pdf_new_string(ctx, (const char *)data, zero ? (size_t)(zero - data) : length);
        }
        fz_always(ctx)
            fz_drop_buffer(ctx, buffer);
        fz_catch(ctx)
            fz_rethrow(ctx);
        return text;
    }
    return NULL;
}

pdf_obj *rv_get_js_action_text(fz_context *ctx, pdf_obj *action)
{
    pdf_obj *text = NULL;
    if (!ctx || !action)
        return NULL;
    fz_var(text);
    fz_try(ctx)
        text = rv_js_action_text(ctx, action);
    fz_catch(ctx)
        text = NULL;
    return text;
}

// Stores the script in a stream of its own, as UTF-16BE with a mark, and returns a new indirect
// action that refers to it. Throws on failure, so it must run inside a try.
static pdf_obj *rv_js_action_new(fz_context *ctx, pdf_document *doc, const char *script)
{
    fz_buffer *utf16 = rv_utf8_to_utf16be_bom(ctx, script);
    pdf_obj *stream = NULL;
    pdf_obj *action = NULL;
    if (!utf16)
        fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory for a script");
    fz_var(stream);
    fz_var(action);
    fz_try(ctx)
    {
        stream = pdf_add_stream(ctx, doc, utf16, NULL, 0);
        action = pdf_add_new_dict(ctx, doc, 2);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(JavaScript));
        pdf_dict_put(ctx, action, PDF_NAME(JS), stream);
    }
    fz_always(ctx)
    {
        // The dictionary holds its own reference to the stream, so this one is dropped on success
        // as well.
        pdf_drop_obj(ctx, stream);
        fz_drop_buffer(ctx, utf16);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, action);
        fz_rethrow(ctx);
    }
    return action;
}

pdf_obj *rv_new_js_action(fz_context *ctx, pdf_document *doc, const char *script)
{
    pdf_obj *action = NULL;
    if (!ctx || !doc || !script)
        return NULL;
    fz_var(action);
    fz_try(ctx)
        action = rv_js_action_new(ctx, doc, script);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_new_js_action");
        action = NULL;
    }
    return action;
}

// With key1 alone the action sits directly in dict, as under A. With key2, key1 names a dictionary
// of actions, as AA does, and key2 the entry in it. A null script deletes the entry. The result is
// 0 on success, also when there was nothing to change, and -1 on failure.
int rv_put_js_action(fz_context *ctx, pdf_obj *dict, pdf_obj *key1, pdf_obj *key2,
                     const char *script)
{
    pdf_obj *current = NULL;
    pdf_obj *action = NULL;
    int result = 0;
    if (!ctx || !pdf_is_dict(ctx, dict) || !key1)
        return -1;

    fz_var(current);
    fz_var(action);
    fz_try(ctx)
    {
        pdf_obj *holder = pdf_dict_get(ctx, dict, key1);
        if (!script) {
            if (key2) {
                // Only the inner entry goes; the surrounding dictionary stays, even when this
                // leaves it empty.
                if (pdf_is_dict(ctx, holder))
                    pdf_dict_del(ctx, holder, key2);
            } else {
                pdf_dict_del(ctx, dict, key1);
            }
        } else {
            // When key2 is given but key1 holds no dictionary, existing becomes that other value,
            // which yields no script text, and a new action is made below.
            pdf_obj *existing = key2 && pdf_is_dict(ctx, holder) ? pdf_dict_get(ctx, holder, key2) : holder;
            size_t length = strlen(script);
            current = rv_js_action_text(ctx, existing);
            // The stored bytes are compared with the script's bytes as they are. If they match,
            // the document is left untouched and no new objects are added.
            if (!current || pdf_to_str_len(ctx, current) != length
                || memcmp(pdf_to_str_buf(ctx, current), script, length) != 0) {
                action = rv_js_action_new(ctx, pdf_get_bound_document(ctx, dict), script);
                if (key2) {
                    // A missing holder, or one of another type, is replaced by a new dictionary
                    // before the action goes in.
                    if (!pdf_is_dict(ctx, holder))
                        holder = pdf_dict_put_dict(ctx, dict, key1, 1);
                    pdf_dict_put(ctx, holder, key2, action);
                } else {
                    pdf_dict_put(ctx, dict, key1, action);
                }
            }
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, action);
        pdf_drop_obj(ctx, current);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_put_js_action");
        result = -1;
    }
    return result;
}

// Counts widgets below a field. Each field object is counted once: a damaged
// form can list one kids array under many fields, each level doubling the
// walk; the marks of the fields on the way down guard against loops.
// How many fields the count looks at, at most.
enum { RV_COUNT_STEPS = 100000 };

static int rv_count_widgets_below(fz_context *ctx, pdf_obj *field, pdf_mark_bits *seen, int *steps)
{
    pdf_obj *kids, *type;
    int count = 0;
    int i, n;
    if (!pdf_is_dict(ctx, field) || pdf_mark_bits_set(ctx, seen, field))
        return 0;
    // The counter is shared by the whole walk and not kept per branch: the 100001st field throws,
    // and the public count then reports -1.
    if (++*steps > RV_COUNT_STEPS)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the form lists more fields than it holds");
    // Marking stands before the try, so that the always block removes only a mark set by this
    // call.
    if (pdf_mark_obj(ctx, field))
        return 0;
    fz_try(ctx)
    {
        // Type is optional in an annotation, so its absence is accepted but a different type is
        // not. An object that is field and widget in one counts itself and then its kids.
        type = pdf_dict_get(ctx, field, PDF_NAME(Type));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, field, PDF_NAME(Subtype)), PDF_NAME(Widget))
            && (!type || pdf_name_eq(ctx, type, PDF_NAME(Annot))))
            ++count;
        kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
        n = pdf_array_len(ctx, kids);
        for (i = 0; i < n; ++i)
            count += rv_count_widgets_below(ctx, pdf_array_get(ctx, kids, i), seen, steps);
    }
    fz_always(ctx)
        pdf_unmark_obj(ctx, field);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return count;
}

int rv_count_form_widgets(fz_context *ctx, pdf_document *doc)
{
    pdf_mark_bits *seen = NULL;
    int count = 0;
    if (!ctx || !doc)
        return -1;
    fz_var(count);
    fz_var(seen);
    fz_try(ctx)
    {
        // The walk follows the form's field tree and not the pages, so a widget listed only by a
        // page is not counted. Without a form the array length is 0 and so is the result.
        pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields");
        int n = pdf_array_len(ctx, fields);
        int i, steps = 0;
        seen = pdf_new_mark_bits(ctx, doc);
        for (i = 0; i < n; ++i)
            count += rv_count_widgets_below(ctx, pdf_array_get(ctx, fields, i), seen, &steps);
    }
    fz_always(ctx)
        pdf_drop_mark_bits(ctx, seen);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_count_form_widgets");
        count = -1;
    }
    return count;
}

void rv_widget_ensure_language(fz_context *ctx, pdf_annot *widget)
{
    // Eight bytes hold the tag written here: "zh-Hans" has seven characters and a zero byte.
    char text[8];
    if (pdf_annot_language(ctx, widget) != FZ_LANG_UNSET)
        return;
    // Only /Lang is written. The engine's own setter also asks for the widget
    // to be drawn anew, and the next update of any annotation would then
    // replace a form's own drawing of a check box or radio button by the
    // engine's.
    pdf_dict_put_text_string(ctx, pdf_annot_obj(ctx, widget), PDF_NAME(Lang),
                             fz_string_from_text_language(text, FZ_LANG_zh_Hans));
}

// Compares by name when one is given, otherwise by object number; the first match on the page
// wins. Finding a widget can also change it, since a missing language is filled in. The caller
// drops the returned reference.
static pdf_annot *rv_find_widget(fz_context *ctx, pdf_page *page, const char *name, int number)
{
    pdf_annot *found = NULL;
    char *fieldName = NULL;
    if (!ctx || !page)
        return NULL;
    fz_var(found);
    fz_var(fieldName);
    fz_try(ctx)
    {
        pdf_annot *widget;
        for (widget = pdf_first_widget(ctx, page); widget && !found; widget = pdf_next_widget(ctx, widget)) {
            pdf_obj *obj = pdf_annot_obj(ctx, widget);
            if (name) {
                // Each name is a fresh allocation, freed before the next widget is looked at. The
                // pointer is then cleared so that the catch cannot free it again.
                fieldName = pdf_field_name(ctx, obj);
                if (fieldName && !strcmp(fieldName, name))
                    found = widget;
                fz_free(ctx, fieldName);
                fieldName = NULL;
            } else if (pdf_to_num(ctx, obj) == number) {
                found = widget;
            }
        }
        if (found)
            rv_widget_ensure_language(ctx, found);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, fieldName);
        rv_content_report_error(ctx, "rv_find_widget");
        found = NULL;
    }
    // The reference is taken only after the try has ended, so the error path has none to release.
    return found ? pdf_keep_annot(ctx, found) : NULL;
}

pdf_annot *rv_find_widget_by_name(fz_context *ctx, pdf_page *page, const char *name)
{
    return name ? rv_find_widget(ctx, page, name, 0) : NULL;
}

pdf_annot *rv_find_widget_by_xref(fz_context *ctx, pdf_page *page, int number)
{
    // Number 0 is refused because a direct object reports 0 too and would match by mistake.
    return number > 0 ? rv_find_widget(ctx, page, NULL, number) : NULL;
}

// Collects the NM strings in page order; annotations without one are passed over. The array takes
// its own references, and the caller drops the array.
static pdf_obj *rv_annot_ids(fz_context *ctx, pdf_page *page)
{
    pdf_obj *ids = pdf_new_array(ctx, page->doc, 8);
    fz_try(ctx)
    {
        pdf_annot *annot;
        for (annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot)) {
            pdf_obj *nm = pdf_dict_gets(ctx, pdf_annot_obj(ctx, annot), "NM");
            if (pdf_is_string(ctx, nm))
                pdf_array_push(ctx, ids, nm);
        }
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, ids);
        fz_rethrow(ctx);
    }
    return ids;
}

pdf_obj *rv_collect_annot_ids(fz_context *ctx, pdf_page *page)
{
    pdf_obj *ids = NULL;
    if (!ctx || !page)
        return NULL;
    // A page without such names gives an empty array; null stands for an error or a missing
    // argument.
    fz_var(ids);
    fz_try(ctx)
        ids = rv_annot_ids(ctx, page);
    fz_catch(ctx)
        ids = NULL;
    return ids;
}

static int rv_array_has_text(fz_context *ctx, pdf_obj *array, const char *text)
{
    int i, n = pdf_array_len(ctx, array);
    for (i = 0; i < n; ++i)
        if (!strcmp(pdf_to_text_string(ctx, pdf_array_get(ctx, array, i)), text))
            return 1;
    return 0;
}

int rv_add_annot_unique_id(fz_context *ctx, pdf_annot *annot, const char *stem)
{
    pdf_obj *ids = NULL;
    int result = 0;
    if (!ctx || !annot || !stem)
        return -1;
    fz_var(ids);
    fz_try(ctx)
    {
        char name[256];
        int n = 0;
        ids = rv_annot_ids(ctx, pdf_annot_page(ctx, annot));
        // Counts up from 0 until the name is free on this page: with fitz-A0 and fitz-A1 present,
        // the stem A gives fitz-A2.
        do
            fz_snprintf(name, sizeof name, "%s-%s%d", "fitz", stem, n++);
        while (rv_array_has_text(ctx, ids, name));
        pdf_dict_puts_drop(ctx, pdf_annot_obj(ctx, annot), "NM", pdf_new_text_string(ctx, name));
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, ids);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_add_annot_unique_id");
        result = -1;
    }
    return result;
}

// Appends the rectangles of the selected rows to the buffer; returns how many.
// The engine lays the rows out from the top of the inner box, one every
// size x 1.116, each line's baseline at the bottom of its step; a row's band is
// moved down by 0.3 x size so that it holds the letters with their descenders.
static int rv_selected_rows(fz_context *ctx, pdf_annot *widget, fz_buffer *rows, float width,
                            float height)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    const char **exports = NULL;
    const char **selected = NULL;
    const char *fontName = NULL;
    float colour[4];
    float size = 0;
    int colours = 0;
    int optionCount, selectedCount, top, i, j;
    int count = 0;
    float border = pdf_annot_border(ctx, widget);
    float step, band;

    pdf_parse_default_appearance(ctx, pdf_to_str_buf(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(DA))),
                                 &fontName, &size, &colours, colour);
    // Size 0 in a default appearance asks for automatic sizing, and 12 is used for it. That gives
    // a step of 13.392 and a band shift of 3.6.
    if (size <= 0)
        size = 12;
    step = size * 1.116f;
    band = 0.3f * size;

    // Called without an array, both functions only count, so that the arrays below can be
    // allocated to fit. The flag 1 asks for export values, which are what the selection is
    // compared with.
    optionCount = pdf_choice_widget_options(ctx, widget, 1, NULL);
    selectedCount = pdf_choice_widget_value(ctx, widget, NULL);
    if (optionCount <= 0 || selectedCount <= 0)
        return 0;
    fz_var(exports);
    fz_var(selected);
    fz_try(ctx)
    {
        exports = fz_malloc_array(ctx, optionCount, const char *);
        selected = fz_malloc_array(ctx, selectedCount, const char *);
        pdf_choice_widget_options(ctx, widget, 1, exports);
        pdf_choice_widget_value(ctx, widget, selected);
        // TI is the first option shown when the list is scrolled. An index outside the options
        // counts as 0.
        top = pdf_dict_get_int(ctx, obj, PDF_NAME(TI));
        if (top < 0 || top >= optionCount)
            top = 0;
        for (i = top; i < optionCount; ++i) {
            int row = i - top + 1;
            // Rows are numbered from 1 and y grows upwards: at height 100, border 1 and size 12
            // the first row starts at 100 - 2 - 13.392 - 3.6 = 81.008.
            float y = height - 2 * border - row * step - band;
            if (y + step < border)
                break; // below the visible box
            for (j = 0; j < selectedCount; ++j) {
                if (exports[i] && selected[j] && !strcmp(exports[i], selected[j])) {
                    // The colour is set once, before the first rectangle, and nothing is written
                    // when no row matches.
                    if (count == 0)
                        fz_append_string(ctx, rows, kSelectionColour);
                    fz_append_printf(ctx, rows, "%g %g %g %g re\nf\n", border, y, width - 2 * border, step);
                    ++count;
                    // Leaves the inner loop, so that a value selected twice still fills its row
                    // once.
                    break;
                }
            }
        }
        // Back to black, so that text which sets no colour of its own is not drawn in the
        // selection colour.
        if (count)
            fz_append_string(ctx, rows, "0 g\n");
    }
    fz_always(ctx)
    {
        // Only the pointer arrays are freed; the strings in them belong to the document.
        fz_free(ctx, exports);
        fz_free(ctx, selected);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return count;
}

// Returns 1 when rows were painted, 0 when there was nothing to paint (another widget type, no
// appearance stream, no selection, no clip) and -1 on error. It edits the stored appearance in
// place, so a second call on the same appearance inserts the rectangles again; call it once for
// each newly made one.
int rv_highlight_list_box_rows(fz_context *ctx, pdf_annot *widget)
{
    fz_buffer *old = NULL;
    fz_buffer *rows = NULL;
    fz_buffer *updated = NULL;
    int result = 0;
    if (!ctx || !widget)
        return -1;

    fz_var(old);
    fz_var(rows);
    fz_var(updated);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, widget);
        pdf_obj *normal = pdf_dict_getp(ctx, obj, "AP/N");
        if (pdf_widget_type(ctx, widget) == PDF_WIDGET_TYPE_LISTBOX && pdf_is_stream(ctx, normal)) {
            fz_rect box = pdf_dict_get_rect(ctx, normal, PDF_NAME(BBox));
            unsigned char *data;
            size_t length;
            const char *clip;
            rows = fz_new_buffer(ctx, 256);
            old = pdf_load_stream(ctx, normal);
            length = fz_buffer_storage(ctx, old, &data);
            // The rows go right after the clip to the inner box, under the text.
            clip = fz_memmem(data, length, "W\nn\n", 4);
            if (clip && rv_selected_rows(ctx, widget, rows, box.x1 - box.x0, box.y1 - box.y0) > 0) {
                // The four bytes of the clip operators stay in the first part, so the clip is in
                // force when the rectangles are painted.
                size_t split = (size_t)((const unsigned char *)clip - data) + 4;
                updated = fz_new_buffer(ctx, length + rows->len);
                fz_append_data(ctx, updated, data, split);
                fz_append_buffer(ctx, updated, rows);
                fz_append_data(ctx, updated, data + split, length - split);
                // The stream was decoded on loading, and the final 0 tells MuPDF that the new data
                // is not compressed.
                pdf_update_stream(ctx, pdf_get_bound_document(ctx, obj), normal, updated, 0);
                result = 1;
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, updated);
        fz_drop_buffer(ctx, rows);
        fz_drop_buffer(ctx, old);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_highlight_list_box_rows");
        result = -1;
    }
    return result;
}

// Cuts at each delimiter and keeps empty pieces in between: "a,,b," split at commas gives "a", ""
// and "b". A null or empty text gives 0 and leaves *pieces null; a failed allocation gives -1. The
// caller releases the result with rv_free_split.
int rv_split_string(fz_context *ctx, const char *text, char delimiter, char ***pieces)
{
    char **out = NULL;
    int count = 0;
    int capacity = 0;
    const char *start;
    const char *p;
    if (!pieces)
        return -1;
    *pieces = NULL;
    if (!text)
        return 0;
    start = text;
    for (p = text;; ++p) {
        // The closing zero byte is treated like a delimiter, so the last piece is stored by the
        // same steps.
        if (*p == delimiter || *p == 0) {
            char *piece;
            if (*p == 0 && p == start && (count > 0 || p == text))
                break; // a text ending with the delimiter gives no empty last piece
            if (count == capacity) {
                int grown = capacity ? capacity * 2 : 8;
                // Kept in a separate pointer, because a failed reallocation leaves the old array
                // alive and the cleanup still needs it.
                char **bigger = fz_realloc_no_throw(ctx, out, (size_t)grown * sizeof *out);
                if (!bigger)
                    goto out_of_memory;
                out = bigger;
                capacity = grown;
            }
            piece = fz_malloc_no_throw(ctx, (size_t)(p - start) + 1);
            if (!piece)
                goto out_of_memory;
            memcpy(piece, start, (size_t)(p - start));
            piece[p - start] = 0;
            out[count++] = piece;
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    *pieces = out;
    return count;

out_of_memory:
    fprintf(stderr, "内存分配失败\n");
    // count covers just the pieces already stored, so the cleanup touches no unset slot.
    rv_free_split(ctx, out, count);
    return -1;
}

// Needs the count that rv_split_string returned, since the array has no end mark. Null is
// accepted, which covers an empty result.
void rv_free_split(fz_context *ctx, char **pieces, int count)
{
    int i;
    if (!pieces)
        return;
    for (i = 0; i < count; ++i)
        fz_free(ctx, pieces[i]);
    fz_free(ctx, pieces);
}
