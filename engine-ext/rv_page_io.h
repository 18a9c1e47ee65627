#ifndef RV_PAGE_IO_H
#define RV_PAGE_IO_H

// Opening source files and writing whole documents for the page operations.
// Every function catches the engine's errors and reports them as results; none
// of them throws. The caller holds the engine lock of any open document it passes.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens a PDF file for copying pages out of it. A file that needs a password
// is authenticated with `password` (none counts as the empty one) and refused
// with -5 when that fails; it is never handed out half-opened. A file that
// cannot be read, is damaged beyond repair or has no pages gives -1. On 0 the
// caller owns *out and drops it with pdf_drop_document.
int rv_open_pdf_file(fz_context *ctx, const char *path, const char *password, pdf_document **out);

// The same for a file already read into memory.
int rv_open_pdf_buffer(fz_context *ctx, fz_buffer *bytes, const char *password, pdf_document **out);

// Saves the whole document to `path` through a temporary file beside it that is
// flushed to disk and renamed over the target, so a failed save leaves no
// partial file and an existing target unchanged. A target that exists keeps its
// permissions and owner. 0 on success, -1 on failure (with a line on standard
// error). The folder is flushed after the rename, so the new name survives a
// crash too. rv_save_document_beside (rv_save_file.h) says more.
int rv_save_document_atomic(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts);

// Flushes the folder that holds `path` to disk, which makes a rename into it
// durable. 0 on success, -1 (errno set) on failure.
int rv_flush_folder_of(const char *path);

#ifdef __cplusplus
}
#endif

#endif
