#ifndef RV_SIGN_H
#define RV_SIGN_H

// Signing a signature field found by its object number; see ky_signature.h.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Finds the widget with PDF object number xref on page page_no (from 0), gives it
// the language zh-Hans when it has none and signs it with ky_sign_signature_widget.
// Returns 1 when it was signed, -1 ("未获取到表单对象" on standard error) when the
// page has no such widget; the signing's engine errors pass through.
int rv_sign_widget_by_xref(fz_context *ctx, pdf_document *doc, int page_no, int xref, const char *picture,
                           const char *identity, const char *identity_password, pdf_obj *extra,
                           const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password);

#ifdef __cplusplus
}
#endif

#endif
