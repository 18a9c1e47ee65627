#ifndef KY_SIGNATURE_FIELDS_H
#define KY_SIGNATURE_FIELDS_H

// Signature fields made, signed and cleared in one call, and two small
// engine-side helpers. The caller holds the document's engine lock; the
// functions raise the engine's errors.

#include "ky_font_subset.h"

#include <mupdf/pdf.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes a new signature field "Signature<n>" (n: the number of signature
// fields + 1) at rect (page space) on page page_no and signs it as
// ky_sign_signature_widget does, picture laid into the new field.
void ky_sign_new_signature(fz_context *ctx, pdf_document *doc, const char *picture, const char *identity,
                           const char *identity_password, int page_no, fz_rect rect, pdf_obj *extra,
                           const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password);

// Takes the signature off a widget: its Locked flag and value go, and it gets
// the layered appearance of an unsigned field again.
void ky_clear_signature(fz_context *ctx, pdf_annot *widget);

// Turns a check box on (its on-state as AS and V) or off (Off); the document's
// calculations run again.
void rv_set_check_state(fz_context *ctx, pdf_document *doc, pdf_obj *field, int on);

// The finished subset of a font subsetting session; see ky_font_subset.h.
const unsigned char *rv_font_subset_to_memory(font_subset_session *session, unsigned *length);

// A record of three zeroed 8-byte words, freed with free().
typedef struct rv_zeroed_record
{
	int64_t words[3];
} rv_zeroed_record;
rv_zeroed_record *rv_new_zeroed_record(void);

#ifdef __cplusplus
}
#endif

#endif
