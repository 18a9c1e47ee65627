#ifndef KY_SIGNATURE_H
#define KY_SIGNATURE_H

// Signing signature fields inside the engine. A signed field gets the layered
// appearance, a value dictionary whose /Contents is reserved and filled with a
// detached PKCS#7 signature when the document is saved (the engine completes every
// unsaved signature in pdf_save_document and calls the signer then), and the
// extra entries (Reason, Name, Location, ContactInfo) given by the caller.
// Every function raises the engine's error on failure; the caller holds the
// document's engine lock.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Signs widget with signer: locks the fields the signature locks, gives a visible
// widget the layered appearance (its signer must have a common name: "Certificate
// has no common name"), writes the value dictionary with the entries of extra (may
// be null) and sets the AcroForm's SigFlags to include 3.
void ky_sign_signature(fz_context *ctx, pdf_annot *widget, pdf_pkcs7_signer *signer, pdf_obj *extra);

// The extra entries of a signature value: Reason, and the organisation as Name,
// Location and ContactInfo, as PDF text strings. The caller drops the dictionary.
pdf_obj *ky_new_signature_extras(fz_context *ctx, pdf_document *doc, const char *reason, const char *organisation);

// A new unsigned signature field named name on page, at rect in page space, listed
// in the AcroForm's Fields. Unlike the engine's own creator it carries no /Lock, so
// that signing it does not make the document's other signature fields read-only.
// The caller drops the returned widget.
pdf_annot *ky_create_signature_widget(fz_context *ctx, pdf_document *doc, pdf_page *page, const char *name,
                                      fz_rect rect);

// Signs one widget of page page_no (from 0) with the identity file and its
// password; picture, when not null, becomes its appearance, fitted into the
// widget. The timestamp authority's host, port and path are stored for the save
// (null or 0 keep the stored value). doc_password is checked when the document
// needs one, without touching the open document's keys: a wrong one stops the
// signing with "cannot authenticate password". The widget stays owned by its page.
void ky_sign_signature_widget(fz_context *ctx, pdf_document *doc, const char *picture, const char *identity,
                              const char *identity_password, int page_no, pdf_annot *widget, pdf_obj *extra,
                              const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password);

#ifdef __cplusplus
}
#endif

#endif
