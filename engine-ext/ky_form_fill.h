#ifndef KY_FORM_FILL_H
#define KY_FORM_FILL_H

// Filling text fields through the engine: the field's own keystroke and
// validation actions decide whether a typed value is taken, and its format
// action says how it is shown. Those actions are the document's scripts, so
// the engine runs scripts only for a document whose every field script is a
// plain call of the built-in format functions (AFNumber_Format(2,0,0,0,"",true)
// and the like) and that has no document-level scripts: anything else could
// run without bound on the GUI thread. The caller holds the document's engine
// lock; every engine error becomes a result.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct pdf_annot pdf_annot;
typedef struct pdf_document pdf_document;

// 1 when a script text is one or more plain calls of functions named AF...,
// whose arguments are numbers, names and simple string literals; else 0.
int ky_form_script_is_plain(const char *script);

// 1 when the document has no document-level scripts and every field's
// keystroke, format, validation and calculation script is plain or one of the
// trusted texts (the program's own checks); 0 otherwise (and on an error). The
// fields are those the form lists, those it calculates, and those of every
// widget on the pages with their parents, listed or not.
int ky_form_scripts_are_plain(fz_context *ctx, pdf_document *doc, const char *const *trusted, int trusted_count);

// Sets the text field's value as typed: its keystroke actions (while typing and
// on commit) and its validation action run when the engine runs scripts. 1 when
// the value was taken, 0 when an action refused it (the field keeps its value),
// -1 on an error.
int ky_form_set_text_value(fz_context *ctx, pdf_annot *widget, const char *value);

// Puts the field back to its default and then gives it value without running
// any action. 0, or -1 on an error.
int ky_form_restore_text_value(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const char *value);

// 1 when the field's format action is the percent format, else 0.
int ky_form_format_is_percent(fz_context *ctx, pdf_annot *widget);

#ifdef __cplusplus
}
#endif

#endif
