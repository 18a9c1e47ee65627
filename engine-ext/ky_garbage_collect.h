#ifndef KY_GARBAGE_COLLECT_H
#define KY_GARBAGE_COLLECT_H

// Rewriting a document's file without its unused objects. A document with
// signature fields is never rewritten: a full rewrite would break its
// signatures. The new file is written beside the old one, gets the old file's
// permission bits and owner and replaces it by a rename (rv_save_file.h), so a
// failure at any point leaves the original as it was.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Rewrites path from the open document doc (password opens it when it needs
// one). 1 when rewritten, 0 when the document has signature fields, -1 on
// failure (a wrong password: engine warning "cannot authenticate password: %s").
int ky_garbage_collect(fz_context *ctx, pdf_document *doc, const char *path, const char *password);

// The same for the document in the file at path, opened for the rewrite.
int ky_garbage_collect_file(fz_context *ctx, const char *path, const char *password);

#ifdef __cplusplus
}
#endif

#endif
