#ifndef RV_FORM_SCRIPT_H
#define RV_FORM_SCRIPT_H

// Script actions of form fields, widget lookups, unique annotation names and
// the highlighted rows of list boxes.
//
// A script action is an indirect dictionary {/S /JavaScript, /JS stream} whose
// stream holds the script as UTF-16BE after the byte-order mark FE FF.
//
// Every function catches the engine's errors and returns null or -1 on one.
// The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stores the script (UTF-8) as a new action under dict/key1, or under
// dict/key1/key2 when key2 is given (dictionaries on the way are created). An
// action whose text equals the script already is left in place. A null script
// removes key2 from dict/key1, or key1 when there is no key2. 0, or -1.
int rv_put_js_action(fz_context *ctx, pdf_obj *dict, pdf_obj *key1, pdf_obj *key2,
                     const char *script);

// The script of a JavaScript action as a string object (a new reference): its
// /JS string, or the bytes of its /JS stream up to the first zero byte. Null for
// anything else.
pdf_obj *rv_get_js_action_text(fz_context *ctx, pdf_obj *action);

// A new indirect JavaScript action holding the script (UTF-8); the caller drops
// the reference. Null on an error.
pdf_obj *rv_new_js_action(fz_context *ctx, pdf_document *doc, const char *script);

// The UTF-8 text as UTF-16BE after FE FF, without a terminating zero; bytes that
// start no character are skipped. A new buffer, or null on an error.
fz_buffer *rv_utf8_to_utf16be_bom(fz_context *ctx, const char *text);

// The number of widget annotations in the tree of /Root/AcroForm/Fields, or -1.
int rv_count_form_widgets(fz_context *ctx, pdf_document *doc);

// Gives the widget the language zh-Hans, for the text the engine draws in it,
// when it names none. Its appearance stays as it is. Raises engine errors.
void rv_widget_ensure_language(fz_context *ctx, pdf_annot *widget);

// The first widget of the loaded page whose full field name is `name` (a new
// reference), given the language zh-Hans when it has none. Null when none.
pdf_annot *rv_find_widget_by_name(fz_context *ctx, pdf_page *page, const char *name);

// The widget of the loaded page with the object number (a new reference), given
// the language zh-Hans when it has none. Null when none.
pdf_annot *rv_find_widget_by_xref(fz_context *ctx, pdf_page *page, int number);

// Names the annotation (/NM) "fitz-<stem><n>" with the smallest n from 0 that no
// annotation of its page uses. 0, or -1.
int rv_add_annot_unique_id(fz_context *ctx, pdf_annot *annot, const char *stem);

// A new array of the /NM texts of the page's annotations, or null on an error.
pdf_obj *rv_collect_annot_ids(fz_context *ctx, pdf_page *page);

// After the engine has drawn a list box's appearance, fills the rows of its
// selected values with the selection colour (light blue) behind the text, as
// readers show a selection. Other widgets and list boxes without a selection or
// options are left alone. 1 when rows were highlighted, 0 when none, -1 on an
// error.
int rv_highlight_list_box_rows(fz_context *ctx, pdf_annot *widget);

// Splits the text at every delimiter into new strings (the caller releases them
// with rv_free_split). A delimiter at the end gives no empty last piece; two in a
// row give an empty piece. Returns the number of pieces, or -1 (out of memory).
int rv_split_string(fz_context *ctx, const char *text, char delimiter, char ***pieces);
void rv_free_split(fz_context *ctx, char **pieces, int count);

#ifdef __cplusplus
}
#endif

#endif
