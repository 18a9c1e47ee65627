#ifndef KY_PAGE_LEFTOVERS_H
#define KY_PAGE_LEFTOVERS_H

// What stays of pages that left a document's page tree. A page deleted from
// the tree is still named by its form fields' widgets, by links, outline
// entries and named destinations that go to it, by the document's opening
// view, by the structure tree; each of them keeps the whole page, with its
// content and its filled fields, in every file written afterwards. The same
// holds for pages of another document that a copy brought along through a
// reference (a button that goes to another page of its file).

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Takes out of `doc` every reference to the `count` page objects in `gone`,
// which are no longer in its page tree, and to their annotations:
// - the widgets of those pages leave the form's field tree; a field left
//   without widgets goes too (and leaves the calculation order), a field
//   with widgets on other pages keeps them and its value, and a group of
//   buttons whose chosen button went is left with none chosen;
// - named destinations of those pages go;
// - links, outline entries, actions and the opening view that go to one of
//   those pages lose that destination (the entry or the link stays, going
//   nowhere);
// - any other reference to them (a structure element's page, a reply or a
//   pop-up on a page kept that names a note of a page gone) goes from its
//   dictionary or becomes null in its array.
// A rewrite with garbage collection then writes nothing of those pages. The
// caller holds the document's engine lock. Never throws; what it could not
// mend on a damaged document is reported on standard error and left.
void ky_forget_pages(fz_context *ctx, pdf_document *doc, pdf_obj **gone, int count);

// After a copy of pages into `doc`: the page objects numbered `first_num` or
// higher (made since its object table had that length) that are not in its
// page tree, pages of the source a reference brought along, are forgotten as
// above, and the objects numbered from `first_num` on that nothing reaches
// any more (the pages and all they brought) are deleted, so that neither a
// rewrite nor an appended update writes them. The caller holds the document's
// engine lock. Never throws.
void ky_forget_stray_pages(fz_context *ctx, pdf_document *doc, int first_num);

#ifdef __cplusplus
}
#endif

#endif
