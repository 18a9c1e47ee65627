#ifndef KY_SIGNATURE_VERIFY_H
#define KY_SIGNATURE_VERIFY_H

// Verifying the signatures of a document's signature fields: the bytes a
// signature covers, its digest over them and its certificate. A window is the
// byte ranges of the next signature of the document (two ranges): with one,
// this signature's bytes end where its own revision ends; without one they run
// to the end of the file, so a later change to the file shows. The caller
// holds the document's engine lock; functions raise the engine's errors where
// they say so.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// The field's /V /ByteRange as (offset, length) pairs into ranges (room for
// all of them), or only counted when ranges is null. Raises "offset of
// signature byte range outside of file" for a negative offset and "length of
// signature byte range negative" for a negative length.
int ky_signature_byte_range(fz_context *ctx, pdf_obj *field, fz_range *ranges);

// The document's file restricted to the signature's ranges, the second range
// cut as the window says; null ("no byte range found" on standard error) when
// the field has none. The caller drops the stream.
fz_stream *ky_open_signed_ranges(fz_context *ctx, pdf_document *doc, pdf_obj *field, const fz_range *window);

// The digest check of the field's signature over its bytes: 3 when the
// signature or its ranges are missing, else the verifier's answer.
pdf_signature_error ky_check_signature_digest(fz_context *ctx, pdf_pkcs7_verifier *verifier, pdf_document *doc,
                                              pdf_obj *field, const fz_range *window);

// Checks the field's signature, reporting on standard output: the certificate
// result × 16 in *status, plus 1 when the digest check failed or could not be
// made. Returns the digest result; 7 for an unsigned field.
pdf_signature_error ky_verify_signature(fz_context *ctx, pdf_document *doc, pdf_obj *field,
                                        pdf_pkcs7_verifier *verifier, const fz_range *window, int *status);

#ifdef __cplusplus
}
#endif

#endif
