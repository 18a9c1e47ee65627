#ifndef RV_ACROFORM_INTERNAL_H
#define RV_ACROFORM_INTERNAL_H

// What the form-field writers share. Unlike the public writers, these raise the
// engine's errors; they run inside a writer's fz_try.

#include "rv_acroform.h"

#ifdef __cplusplus
extern "C" {
#endif

// Reports a writer's failure on standard error with its name and place.
void rv_acroform_report_failure(fz_context *ctx, const char *method, int line);

// The widget of the loaded page with the object number when number > 0 and the
// page has it; otherwise a new widget of the engine kind named `name`, turned
// with the page when `turn_with_page` is set. *created tells which. The caller
// drops the widget.
pdf_annot *rv_acroform_find_or_create(fz_context *ctx, pdf_document *doc, pdf_page *page, int number,
                                      int engine_type, const char *name, int turn_with_page, int *created);

// Gives the field of the widget the full name `name` (nothing for an empty one):
// the nearest node holding a partial name takes what follows its parent's full
// name, so a widget below a named parent keeps its place in the tree.
void rv_acroform_set_name(fz_context *ctx, pdf_obj *widget, const char *name);

// The field node of a widget: the widget itself when it has a name, else the
// nearest ancestor that has one (the widget when none has).
pdf_obj *rv_acroform_field_of(fz_context *ctx, pdf_obj *widget);

// /TU: null keeps it; an empty text removes it when remove_empty is set, else
// writes it empty.
void rv_acroform_set_tooltip(fz_context *ctx, pdf_obj *widget, const char *tooltip, int remove_empty);

// Writes the page's rotation as the widget's /Rotate and /MK /R (nothing for an
// upright page).
void rv_acroform_turn_with_page(fz_context *ctx, pdf_page *page, pdf_obj *widget);

// Puts [r g b] (each channel / 255) for 0xRRGGBB under dict/key.
void rv_acroform_put_rgb(fz_context *ctx, pdf_obj *dict, pdf_obj *key, int color);

// A border of the width in the colour (MK/BC) when width > 0; nothing otherwise.
void rv_acroform_set_border(fz_context *ctx, pdf_annot *widget, float width, int color);

// /MK of the widget, created when missing (borrowed).
pdf_obj *rv_acroform_mk(fz_context *ctx, pdf_obj *widget);

// Gives the button at the index of the radio group's kids an on-state name no
// other button of the group bears: its position ("0", "1", ...) when free.
void rv_acroform_name_radio_state(fz_context *ctx, pdf_obj *group, int index);

// Makes the radio group's value and its buttons' /AS agree: the value stays
// while a button bears it, else the first button that is on gives it (Off
// when none is); the buttons bearing it are on (all of them in unison), the
// others off. No on-state is renamed.
void rv_acroform_settle_radio_value(fz_context *ctx, pdf_obj *group);

// Removes the kid at the index from the parent field; a radio group also loses
// the export text at that index, and its value and states are settled.
void rv_acroform_remove_kid(fz_context *ctx, pdf_obj *parent, int index);

// Takes the field out of /Root/AcroForm/Fields and the calculation order /CO.
void rv_acroform_remove_field(fz_context *ctx, pdf_document *doc, pdf_obj *field);

// What a writer does to its widget, with the writer's own arguments in `data`.
// `created` tells whether the widget is new. Raises engine errors.
typedef void(rv_acroform_body)(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget, int created,
                               const void *data);

// The frame of the writers: loads the page, finds the widget with the object
// number or makes one (rv_acroform_find_or_create), runs the body and returns
// the widget's object number; an engine error is reported under the method's
// name and place and gives -1.
int rv_acroform_write_widget(fz_context *ctx, pdf_document *doc, int page_no, int number, int engine_type,
                             const char *name, int turn_with_page, rv_acroform_body *body, const void *data,
                             const char *method, int line);

// What is done to a widget found by rv_acroform_on_widget; returns the result.
typedef int(rv_acroform_action)(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const void *data);

// Runs the action on the widget of the page found by full name (and on-state,
// when `state` is given) or, without a name, by object number. A missing widget
// gives -1 with "未获取到表单对象" or "未找到对象:<number>"; an engine error
// gives -1 reported under the method's name.
int rv_acroform_on_widget(fz_context *ctx, pdf_document *doc, int page_no, const char *name, const char *state,
                          int number, rv_acroform_action *action, const void *data, const char *method, int line);

#ifdef __cplusplus
}
#endif

#endif
