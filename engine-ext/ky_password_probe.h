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

#ifdef __cplusplus
}
#endif

#endif
