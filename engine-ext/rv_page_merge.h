#ifndef RV_PAGE_MERGE_H
#define RV_PAGE_MERGE_H

// Pages copied between documents: insertion of another document, merging files,
// splitting and extracting. Page indexes are 0-based. Copied pages keep their
// annotations (without links; notes with their replies and pop-ups) and their
// form fields, which are registered in the target's form; signed signature
// fields come unsigned. Sources are never changed.
//
// The rv_ functions catch every engine error and report it as their result; the
// caller holds the engine lock of the open documents it passes.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies source page `page_from` to the end of `dst` (page_merge) or to index
// `page_to` (page_merge_at), grafting through `map`, and registers the page's
// form fields in `dst`. Engine errors are passed on to the caller.
void page_merge(fz_context *ctx, pdf_document *dst, pdf_document *src, int page_from, pdf_graft_map *map);
void page_merge_at(fz_context *ctx, pdf_document *dst, pdf_document *src, int page_from, int page_to, pdf_graft_map *map);

// Copies source pages first .. last into `dst`, the first of them at `index`
// (0 .. page count of dst). All or nothing: when a page cannot be copied the
// pages already inserted are taken out again. 0 on success; -1 when last is
// less than first, a page or the index is out of range, or the engine fails.
int rv_insert_pages_from_doc(fz_context *ctx, pdf_document *dst, pdf_document *src, int first, int last, int index);

// Merges the files (UTF-8 paths, in order) into a new document at `output`.
// passwords may be null, as may each entry: a file that needs a password and
// does not get the right one stops the merge with -5. -1 without an output
// path, for a count of 0 or less, a file that cannot be read or copied, or a
// failed save. The output is written through a temporary file, so nothing is
// left at `output` unless the result is 0.
int rv_merge_documents(fz_context *ctx, const char *const *paths, int count, const char *output, const char *const *passwords);

// Saves pages first .. last of `doc` as a new file at `path`. -1 when first is
// negative, last is less than first or beyond the last page, or the save
// fails; else 0.
int rv_extract_pages(fz_context *ctx, pdf_document *doc, int first, int last, const char *path);

// Splits `doc` into files of `pages_per_file` pages each (the last one takes
// the rest), named prefix + "-" + k + ".pdf" for k from 1; prefix null or
// empty means "Split". Returns the number of files written, or -1 when
// pages_per_file is 0 or less or a file could not be written.
int rv_split_document(fz_context *ctx, pdf_document *doc, int pages_per_file, const char *prefix);

#ifdef __cplusplus
}
#endif

#endif
