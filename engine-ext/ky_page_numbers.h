#ifndef KY_PAGE_NUMBERS_H
#define KY_PAGE_NUMBERS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

// The object numbers of the document's pages, in the order of its page tree,
// read in one walk from the root: afterwards any page is found by its number
// at once, where a look-up through a tree of one node listing every page
// steps over every page before it. Objects the walk parsed are let go as it
// goes (see ky_object_cache.h), so it holds no more than a bounded part of a
// long document at once; call it only on a document nobody else holds a
// borrowed object of. A node met twice, a page that is no numbered object or
// an engine error ends the walk with -1, and so does stop (when given) once
// it returns non-zero: it is asked every so many entries. Otherwise *numbers
// gets an array (freed with fz_free) of the count returned, at most limit.
typedef int (*ky_walk_stop)(void *opaque);
int ky_page_numbers(fz_context *ctx, fz_document *doc, int limit, int **numbers, ky_walk_stop stop, void *opaque);

// The stamp kinds (KY_STAMP_WATERMARK, KY_STAMP_HEADER_FOOTER) of wanted
// that the contents of the pages numbers[0..count-1] hold, each page read by
// its number; what was parsed is let go when it adds up. Never raises.
int ky_find_stamps_numbered(fz_context *ctx, fz_document *doc, const int *numbers, int count, int wanted);

#ifdef __cplusplus
}
#endif

#endif
