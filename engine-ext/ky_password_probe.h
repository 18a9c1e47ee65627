#ifndef KY_PASSWORD_PROBE_H
#define KY_PASSWORD_PROBE_H

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether password opens the document (any document that needs none: 1). It is
// tried on a fresh copy of the document's encryption state, so a wrong password
// leaves the open document's keys as they were. Raises the engine's error.
int ky_password_opens(fz_context *ctx, pdf_document *doc, const char *password);

// What the engine's authentication answers for password (1 for a document
// that needs none; 2, 4 or 6 when it opens the document as its user, its
// owner or both; 0 when it does not), worked out on a fresh copy of the
// document's encryption state alike. Raises the engine's error.
int ky_password_code(fz_context *ctx, pdf_document *doc, const char *password);

#ifdef __cplusplus
}
#endif

#endif
