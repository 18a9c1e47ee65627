#ifndef KY_PAGE_OBJECTS_H
#define KY_PAGE_OBJECTS_H

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills pages[0..count-1] with the page objects in page order, found in one
// walk of the page tree (borrowed, as pdf_lookup_page_obj gives them). Returns
// 1 when the walk found exactly count pages, 0 otherwise (a damaged tree, a
// loop, an engine error), and the caller then falls back to the engine's own
// look-up. The engine's page map (pdf_load_page_tree) is not used: in this
// version every look-up through it keeps a reference to the page object that
// is never given back, so the objects outlive their document. A look-up of
// each page from the root instead walks a flat tree once per page.
int ky_collect_page_objects(fz_context *ctx, pdf_document *pdf, pdf_obj **pages, int count);

// Whether obj is a node of the page tree rather than a page.
int ky_is_page_tree_node(fz_context *ctx, pdf_obj *obj);

// The engine's own look-up of page needle (the same steps down the nodes'
// /Count), giving up after budget entries of /Kids: a tree whose counts lie
// can send the engine's look-up round for as long as the lie allows, or round
// a loop its marks do not catch. Returns the page object (borrowed) or null
// when the look-up fails or runs out of steps; *steps (when given) gets the
// entries it examined.
pdf_obj *ky_lookup_page_bounded(fz_context *ctx, pdf_document *pdf, int needle, int budget, int *steps);

// Whether that look-up finds a page. The entries it steps over are let go as
// it goes (see ky_object_cache.h): in a tree of one node listing every page,
// the way to the last page parses all of them. Never call it while a borrowed
// object of the document is still in use.
int ky_page_found_bounded(fz_context *ctx, pdf_document *pdf, int needle, int budget);

// Walks /Kids from the root with an explicit stack and returns the number of
// pages the tree really holds, at most limit, whatever its /Count claims; -1 on
// an engine error. A tree node met a second time (a loop, or a node listed
// twice, which would multiply the pages below it) adds nothing, and nor does
// one nested too deep, nor does a null entry; every other entry that is not
// a node counts as a page. When
// pages is given, it gets the page objects in order (borrowed). *sound (when
// given) tells whether the engine's own look-up sees the same pages: no node
// met twice or left out, every node's /Count true, the root without a
// /Parent and every other node's the node listing it, no more than limit pages.
int ky_walk_page_tree(fz_context *ctx, pdf_document *pdf, int limit, pdf_obj **pages, int *sound);

// The same without the pages, letting parsed objects go as it walks, so that
// it never holds every page of a long document at once. Never call it while a
// borrowed object of the document is still in use.
int ky_walk_page_tree_letting_go(fz_context *ctx, pdf_document *pdf, int limit, int *sound);

// Makes the tree one node listing the first limit pages the walk above finds,
// each page given what it inherited from the nodes it hung under, so that
// every later look-up is one step. Returns the number of pages, -1 on an
// engine error (the tree's /Kids are then as they were).
// A page listed more than once becomes a copy of its own each further time,
// at most one copy for every KY_BYTES_PER_LISTED_PAGE bytes of the file (a
// reference in /Kids takes at least that many), all numbered in one growth
// of the cross-reference table.
enum { KY_BYTES_PER_LISTED_PAGE = 6 };
int ky_flatten_page_tree(fz_context *ctx, pdf_document *pdf, int limit);

#ifdef __cplusplus
}
#endif

#endif
