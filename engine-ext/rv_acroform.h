#ifndef RV_ACROFORM_H
#define RV_ACROFORM_H

// Writing form fields into the engine document: every field kind of the form
// designer becomes a widget annotation with its AcroForm field entries, its flags,
// colours, border, tooltip, default appearance, scripts and appearance streams.
//
// Rectangles are in page space: points, origin at the top left of the page as
// displayed, the page's rotation applied; the engine maps them into the page's
// PDF user space. Colours are 0xRRGGBB integers. Texts are UTF-8.
//
// The writers find the widget to update by its object number only: a number of
// 0 or less (a field not written yet) always makes a new widget, so a new field
// never takes over an existing one of the same name. They return the widget's
// object number, 0 when they refuse their input, and -1 when the engine failed
// ("固化报错-文档结构已损坏" on standard error); what was written before the
// failure stays written. No engine error leaves these functions.
//
// All run on the thread that owns the context; the caller holds the document's
// engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The engine's widget kinds (enum pdf_widget_type) under the names the form
// layer uses; distinct from the form model's type codes.
enum {
    RV_WIDGET_PUSH_BUTTON = PDF_WIDGET_TYPE_BUTTON,
    RV_WIDGET_CHECK_BOX = PDF_WIDGET_TYPE_CHECKBOX,
    RV_WIDGET_COMBO_BOX = PDF_WIDGET_TYPE_COMBOBOX,
    RV_WIDGET_LIST_BOX = PDF_WIDGET_TYPE_LISTBOX,
    RV_WIDGET_RADIO_BUTTON = PDF_WIDGET_TYPE_RADIOBUTTON,
    RV_WIDGET_SIGNATURE = PDF_WIDGET_TYPE_SIGNATURE,
    RV_WIDGET_TEXT = PDF_WIDGET_TYPE_TEXT
};

// The form model's type codes.
enum {
    RV_FORM_OTHER = 0,
    RV_FORM_RADIO_BUTTON = 1,
    RV_FORM_TEXT = 2,
    RV_FORM_COMBO_BOX = 3,
    RV_FORM_LIST_BOX = 4,
    RV_FORM_CHECK_BOX = 5,
    RV_FORM_SIGNATURE = 6,
    RV_FORM_PUSH_BUTTON = 7
};

// Text-field format types, as the model's subtype codes.
enum {
    RV_FORMAT_NONE = 0,
    RV_FORMAT_NUMBER = 1,
    RV_FORMAT_PERCENT = 2,
    RV_FORMAT_DATE = 3,
    RV_FORMAT_TIME = 4
};

// The script of an image button's action; readers recognise image buttons by it.
#define RV_IMAGE_BUTTON_SCRIPT "event.target.buttonImportIcon();"

// The script of a script action as UTF-8 (a /JS string or stream, in any of the
// PDF text encodings), or null when the action holds none. A new text. Raises
// engine errors.
char *rv_action_script(fz_context *ctx, pdf_obj *action);

// Whether the widget is an image button: a push button whose action script (/A,
// /AA or the focus action /AA /Fo) holds the image-button script. Raises engine
// errors.
int rv_is_image_button(fz_context *ctx, pdf_annot *widget);

// The first on-state name (other than Off) of the button's normal appearance, or
// null (borrowed from the widget). Raises engine errors.
const char *rv_button_on_state_name(fz_context *ctx, pdf_obj *widget);

// Whether the widget's normal appearance draws a picture: its resources hold
// XObjects. Raises engine errors.
int rv_widget_shows_picture(fz_context *ctx, pdf_obj *widget);

// The engine widget kind a model type is written as (a push button only when it
// is an image button), or 0 for a model that is not written.
int rv_engine_type_for_form_type(int form_type, int image_button);

// The model type of an engine widget kind; 0 for an unknown kind.
int rv_form_type_for_engine_type(int engine_type);

// Writes /FT and /Ff of a field dictionary for an engine widget kind: the kind's
// bits are set and the bits it excludes are cleared, other bits are kept.
// Signatures and text fields keep /Ff as it is. Raises engine errors.
void rv_set_widget_field_type(fz_context *ctx, pdf_obj *field, int engine_type);

// The border style name of a style letter: B, D, I and U give beveled, dashed,
// inset and underline, anything else solid. A borrowed name object.
pdf_obj *rv_border_style_name(const char *style);

// A new widget on the loaded page of the engine kind, named `name` (/T), listed
// in /Root/AcroForm/Fields and printable; a signature also raises the form's
// SigFlags to include 3 (signatures exist, append only). When anything fails the
// half-made widget is removed, SigFlags restored and the error raised. The caller
// drops the widget.
pdf_annot *rv_create_form_widget(fz_context *ctx, pdf_document *doc, pdf_page *page, int engine_type,
                                 const char *name);

// The format script of a text field's format type and format text: number and
// date formats only (null for others). The text of a date format is quoted as a
// script literal unless it is quoted already. A new text, or null.
char *rv_text_format_script(fz_context *ctx, int format_type, const char *format_text);

// A text field (and a date field, which is a text field with a date format).
// value: null leaves /V alone, an empty text empties it. tooltip: null leaves /TU,
// empty removes it. max_len 0 removes /MaxLen. border_width > 0 draws a border
// in border_color. format_type RV_FORMAT_NUMBER or RV_FORMAT_DATE with
// format_text give the format action (a number field without format text gets
// two decimals and thousands separators); a non-empty script replaces that
// action's script. alignment 0, 1, 2 (left, centre, right; others keep /Q).
// text_color < 0 keeps the default appearance, else Helvetica 12 in that colour.
int rv_write_text_field(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                        const char *value, int number, const char *tooltip, int multi_line, int max_len,
                        float border_width, int border_color, int format_type, const char *format_text,
                        const char *script, int alignment, int text_color);

// A check box, on when checked.
int rv_write_check_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                       const char *tooltip, int number, int checked, float border_width, int border_color);

// A combo box with the options (an array of text strings; the writer takes the
// reference and drops it) and the chosen value (null leaves the selection).
// border_width > 0 gives it a border in border_color (/BS /W, /MK /BC, drawn
// in its appearance); 0 leaves the border it has. Refuses (0, "num_opts <= 0或
// optArr == NULL") without options.
int rv_write_combo_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                       const char *tooltip, int number, pdf_obj *options, int option_count, const char *value,
                       float border_width, int border_color);

// A list box like the combo box, with `selected_count` selected values (the
// selected rows are shown highlighted, inside the border).
int rv_write_list_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                      const char *tooltip, int number, pdf_obj *options, int option_count,
                      const char *const *selected, int selected_count, float border_width, int border_color);

// An unsigned signature field. It carries no /Lock, so that signing it leaves the
// document's other signature fields signable. tooltip: null leaves /TU.
int rv_write_signature_field(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                             const char *tooltip, int number, float border_width, int border_color);

// An image button: a push button whose action is the image-button script, with
// the picture file (when path is not empty) fitted into it as its appearance.
// tooltip (null leaves it) is its caption and /TU. A border width of 0 removes
// the border.
int rv_write_image_button(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                          const char *tooltip, int number, float border_width, int border_color,
                          const char *path);

// Gives an image button the picture file as its appearance, fitted inside its
// border. 0, or -1 when the widget is missing or no image button.
int rv_set_image_button_image(fz_context *ctx, pdf_annot *widget, const char *path);
int rv_set_image_button_image_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                      const char *path);
int rv_set_image_button_image_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                      const char *path);

// A radio button of the group `name` with the export text `value`. The group is
// a field without a widget of its own, listed in /Root/AcroForm/Fields, whose
// /Kids are the buttons and whose /Opt holds their export texts in kid order. A
// button moved from another group leaves it (with its /Opt entry), and a group
// left empty is removed. Every button has its own on-state, the name of its
// position among the kids, so that turning one on turns the others off in every
// reader. The on/off state of the button is kept.
int rv_write_radio_button(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                          const char *value, int number, float border_width, int border_color);

// Turns the check box or radio button with the object number on (1) or off (0).
// Turning a radio button on turns the other buttons of its group off. 1, or -1
// ("未找到对象" / "表单类型错误" on standard error).
int rv_set_button_state_by_xref(fz_context *ctx, pdf_document *doc, int page, int number, int on);

// The same for the button found by its full field name and, when `state` is
// given, its on-state name.
int rv_set_button_state_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                const char *state, int on);

// The radio group named `name` among the top-level fields (borrowed), or null.
// Raises engine errors.
pdf_obj *rv_find_radio_group(fz_context *ctx, pdf_document *doc, const char *name);

// The top-level field whose /Kids hold the object number (borrowed), or null.
// Raises engine errors.
pdf_obj *rv_find_parent_field_of_kid(fz_context *ctx, pdf_document *doc, int number);

// Removes the field widget with the object number from the page and the form:
// from its parent's /Kids (a radio button with its /Opt entry, the later buttons
// keeping their states), from /Root/AcroForm/Fields, and fields left without kids
// with it; /AcroForm goes when no field is left, the page's /Annots when no
// annotation is left. 1 when removed, 0 when the page has no such widget, -1.
int rv_delete_form_field(fz_context *ctx, pdf_document *doc, int page, int number);

// Fields made without a form model, named after what the document holds: text
// fields "t<n>" and image buttons "b<n>" (n: the form's widgets + 1), signature
// fields "Signature<n>" (n: its signature fields + 1). Check and combo boxes need
// a name and a tooltip ("请设置fieldName和tips"). Results as for the writers.
int rv_new_text_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, int max_len, int multi_line,
                       float border_width, int border_color);
int rv_new_image_button_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *caption,
                               float border_width, int border_color);
int rv_new_signature_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float border_width,
                            int border_color);
int rv_new_check_box_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                            const char *tooltip, float border_width, int border_color);
int rv_new_combo_box_widget(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                            const char *tooltip, const char *const *options, int option_count, const char *value);

// A new radio button added to the group `name` (made when missing).
int rv_add_radio_button_simple(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                               const char *value, float border_width, int border_color);

// A new button appended to the radio group with the object number: the kid
// gets a white background, the border colour and its export text at the end of
// the group's /Opt. The group must be a radio group listed in
// /Root/AcroForm/Fields ("不存在单选按钮容器" otherwise). Returns the
// button's object number, or -1.
int rv_add_radio_kid(fz_context *ctx, pdf_document *doc, int page, int group, fz_rect rect, const char *value,
                     float border_width, int border_color);

// Sets the value of the text field found by full name or object number and
// redraws it. 1, or -1 ("未获取到表单对象" / "未找到对象").
int rv_set_text_value_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name, const char *value);
int rv_set_text_value_by_xref(fz_context *ctx, pdf_document *doc, int page, int number, const char *value);

/* How many fields a form's tree may hold for the engine to walk it. */
#define RV_FIELD_TREE_STEPS 100000

/* Whether the tree of the form field `field` belongs to (from its topmost
   parent down) is no deeper than 32 levels and no larger than
   RV_FIELD_TREE_STEPS: the engine's own walks of a group have no bound. May
   throw. */
int rv_field_tree_is_bounded(fz_context *ctx, pdf_obj *field);

#ifdef __cplusplus
}
#endif

#endif
