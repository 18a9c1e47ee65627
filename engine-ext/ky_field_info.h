#ifndef KY_FIELD_INFO_H
#define KY_FIELD_INFO_H

// Reading the form widgets of a page into plain records, so that the document
// learns a field's kind, name, place, colours, value, options, flags and format
// without touching engine objects. Reading changes nothing in the document.
//
// Every function catches the engine's errors; the caller holds the document's
// engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// One widget of a page. Texts are UTF-8, owned by the record (released by
// free_field_infos); null where the widget has none or its kind has no such
// member. Members a kind does not fill carry no meaning for it.
typedef struct field_info {
    int type;               // the form model's type code: 0 unknown, 1 radio, 2 text, 3 combo,
                            // 4 list, 5 check box, 6 signature, 7 push button
    int page;               // page index from 0
    int obj_num;            // object number of the widget annotation
    float page_width;       // right edge of the page bounds (page space)
    float page_height;      // bottom edge of the page bounds
    char *rect_text;        // the widget's rectangle in page space, "x0,y0,width,height"
    char *field_name;       // full field name
    float font_size;        // font size of the default appearance
    char *text_color;       // colour of the default appearance, "r,g,b" from 0 to 255
    char *fill_color;       // background colour /MK /BG, "r,g,b"
    int checked;            // check box and radio button: on
    char *value;            // the field's value; a radio button's own export text
    int multiline;          // text field: multi-line
    int text_format;        // text field: 0 none, 1 number, 2 special, 3 date, 4 time;
                            // push button: 1 for an image button
    int multi_select;       // combo and list box: several values may be chosen
    int selected_count;     // combo and list box: how many values are chosen
    int is_signed;          // signature field: carries a signature
    int has_image;          // push button: its appearance draws a picture
    int option_count;       // combo and list box: how many options
    int max_len;            // text field: maximum length, 0 for none
    char *format_args;      // text field: the arguments of its format script
    char **options;         // combo and list box: option_count export texts
    char **selected_values; // list box: selected_count chosen texts
    char *tooltip;          // /TU, inherited from the parents
    char *format_script;    // text field: the whole format script
    float border_width;     // border width
    int read_only;          // the field's own or inherited /Ff has the read-only bit 1
                            // (in the space the alignment leaves before border_color)
    char *border_color;     // border colour /MK /BC, "r,g,b"
} field_info;

// Reads the widgets of the page (index from 0) into a new array of records,
// stored in *infos; returns their number. A page without widgets, or one that
// cannot be read, gives 0 and a null array. The caller releases the records
// with free_field_infos and the array with fz_free.
int get_page_field_infos(fz_context *ctx, pdf_document *doc, int page, field_info **infos);

// Releases what the count records hold (not the array itself).
void free_field_infos(fz_context *ctx, field_info *infos, int count);

// The text between the parentheses of the widget's format script (/AA /F, else
// the keystroke script /AA /K): a new text, or null when there is none.
char *rv_format_script_args(fz_context *ctx, pdf_annot *widget);

// The script of the additional action `key` (/AA /F, /AA /K ...) of the widget
// object, looked up on it and then on the fields above it: a new text the
// caller frees with fz_free, or null. Raises the engine's errors.
char *rv_field_action_script(fz_context *ctx, pdf_obj *widget, pdf_obj *key);

// A colour array as "r,g,b" (each entry times 255, cut toward zero): a gray
// entry repeats, three or more entries give the first three. A new text, or null
// for anything else.
char *rv_color_array_text(fz_context *ctx, pdf_obj *array);

// The export text of a radio button: the entry of its group's /Opt at its place
// among the group's kids, else its on-state name. A new text, or null.
char *rv_radio_option_value(fz_context *ctx, pdf_document *doc, pdf_annot *widget);

#ifdef __cplusplus
}
#endif

#endif
