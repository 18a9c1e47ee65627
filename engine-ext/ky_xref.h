#ifndef KY_XREF_H
#define KY_XREF_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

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

#ifdef __cplusplus
}
#endif

#endif
