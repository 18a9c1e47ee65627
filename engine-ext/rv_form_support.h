#ifndef RV_FORM_SUPPORT_H
#define RV_FORM_SUPPORT_H

// Small support functions of the form layer: registering fields in the
// document's field list, setting the selected values of choice widgets, and
// reading the colour text of a widget record.
//
// Functions returning a status catch the engine's errors; rv_form_fields_array
// raises them (for use inside another writer's fz_try).
// The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The array /Root/AcroForm/Fields, created with the dictionaries on the way when
// missing. Borrowed. Raises engine errors.
pdf_obj *rv_form_fields_array(fz_context *ctx, pdf_document *doc);

// Adds the field dictionary to the document as a new indirect object and appends
// its reference to /Root/AcroForm/Fields. Returns the reference (a new one, for
// the caller to drop), or null on an error.
pdf_obj *rv_add_to_acroform_fields(fz_context *ctx, pdf_document *doc, pdf_obj *field);

// Selects the value(s) of the choice widget of the page found by its full field
// name or by its object number, and rebuilds its appearance (a list box shows its
// selected rows highlighted). 1, or -1 when no widget matches or on an error
// ("未获取到表单对象" on standard error when none matches).
int rv_choice_set_value_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                const char *value);
int rv_choice_set_value_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                const char *value);
int rv_choice_set_values_by_name(fz_context *ctx, pdf_document *doc, int page, const char *name,
                                 const char *const *values, int count);
int rv_choice_set_values_by_xref(fz_context *ctx, pdf_document *doc, int page, int number,
                                 const char *const *values, int count);

// Reads "R,G,B" (three decimal numbers separated by commas; a part that does not
// read counts as 0) into red, green and blue. 1 for three parts, 0 for no text or
// another number of parts (the colour is then transparent). Plain C, no engine.
int rv_parse_rgb_text(const char *text, int *red, int *green, int *blue);

#ifdef __cplusplus
}
#endif

#endif
