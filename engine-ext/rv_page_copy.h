#ifndef RV_PAGE_COPY_H
#define RV_PAGE_COPY_H

// Copying pages from one document into another, with their annotations and
// form fields. Used by the merge, insertion, split and extraction functions;
// the functions here throw engine errors and leave catching them to those.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// One copy operation from one source into one target, across any number of
// pages. It remembers the source's field nodes already copied, so widgets of
// one field on several pages keep sharing their parent field in the target.
typedef struct rv_page_copy rv_page_copy;

// Starts a copy operation from `src` into `dst` that grafts through `map`.
rv_page_copy *rv_page_copy_begin(fz_context *ctx, pdf_document *dst, pdf_document *src, pdf_graft_map *map);

// Copies source page `page_from` to index `page_to` of the target (-1 for the
// end). The page gets Contents, Resources, MediaBox, CropBox, BleedBox,
// TrimBox, ArtBox, Rotate and UserUnit, with inherited values made its own,
// and its annotations except links. Replies (IRT) point at the copy of the
// annotation they answer and pop-ups are paired with their parents' copies
// (Parent and Popup); a reply or pop-up whose annotation is not on the page is
// left out. Copied annotations carry no P, and no action that goes to a page
// of the source (it would go to no page of the target). Widgets keep their field tree,
// limited to the widgets copied. A signature covers only the file it was made
// in, so a signed signature field comes as an unsigned one: without its value,
// the appearance the signing drew and its lock, and the fields that lock made
// read-only are editable again. The source is not changed.
void rv_page_copy_page(fz_context *ctx, rv_page_copy *copy, int page_from, int page_to);

// The same for source pages first .. last, in order from index `at` (-1 for the
// end), in time that grows with the pages of both documents, not with their
// product. On an error none of them is in the target's page tree.
void rv_page_copy_pages(fz_context *ctx, rv_page_copy *copy, int first, int last, int at);

// Registers the top-level fields of the copied widgets in the target's
// AcroForm Fields (a name that the target already uses gets "_1", "_2" ...
// appended) and copies the source's default resources and appearance. A page
// of the source that a reference still brought along is then taken out of the
// target with all it brought (ky_forget_stray_pages).
void rv_page_copy_finish(fz_context *ctx, rv_page_copy *copy);

// Releases the operation; safe with null.
void rv_page_copy_end(fz_context *ctx, rv_page_copy *copy);

#ifdef __cplusplus
}
#endif

#endif
