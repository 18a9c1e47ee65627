#ifndef KY_XREF_H
#define KY_XREF_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;
typedef struct pdf_obj pdf_obj;

// Merges the subsections of each cross-reference section that has many into
// one table covering them all. A file updated in place with objects from all
// over it (every page turned, thousands of fields filled) gets a section of
// thousands of small subsections, and the engine walks them in turn on every
// look-up of an object of that section: reading its page tree or outline then
// takes seconds. Entries between the merged subsections stay unset, so that
// their look-ups go on to the older sections as before; a section whose
// subsections lie far apart for the entries they hold (a file can claim any
// object numbers) stays as it is. Call it right after
// the document is opened, before any change. Returns the number of sections
// merged; without memory for a table its section stays as it was.
int ky_xref_merge_subsections(fz_context *ctx, pdf_document *doc);

// Puts under key in dict a reference of its own to the object target refers
// to (target itself when it is not a reference). The engine counts the holders
// of an object in 16 bits: one reference object held by every page of a long
// document (their /Parent, a font all pages use), and again by each copy of
// their dictionaries, passes 32767 holders, stops counting and is never freed.
void ky_dict_put_own_ref(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *target);

#ifdef __cplusplus
}
#endif

#endif
