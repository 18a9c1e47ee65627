#ifndef KYPKCS7SIGNER_H
#define KYPKCS7SIGNER_H

// The signer behind the engine's signing machinery: an identity (certificate,
// private key and the chain that came with them) that makes a detached PKCS#7
// signature with SHA-256 over the byte ranges of a saved file and adds the
// timestamp authority's token as an unsigned attribute. The engine calls its
// operations from inside pdf_save_document, on the thread that saves.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct pdf_pkcs7_signer pdf_pkcs7_signer;

// Bytes reserved for a signature in /Contents (written as twice as many hex digits).
#define KY_SIGNATURE_MAX_SIZE 8000

// Reads a PKCS#12 identity file protected by password into a signer with one
// reference, which the caller drops with pdf_drop_signer. Raises the engine's
// error "Can't open pfx file: %s", "Invalid pfx file: %s", "Failed to obtain
// public key" (also for a wrong password) or "Failed to obtain certificate".
pdf_pkcs7_signer *pkcs7_openssl_read_pfx(fz_context *ctx, const char *pfile, const char *pw);

// The same from the bytes of a PKCS#12 structure; name appears in error texts.
pdf_pkcs7_signer *ky_pkcs7_signer_from_memory(fz_context *ctx, const unsigned char *data, size_t len,
                                              const char *pw, const char *name);

// The length of the DER signature the signer makes over no data, without a
// timestamp: what its create_digest gives without stream or buffer. 0 when it
// cannot sign.
int signer_size_probe(fz_context *ctx, pdf_pkcs7_signer *signer);

// What the signatures made on the calling thread since the last reset lacked:
// timestamps asked for that did not come (no answer, a refused or unusable
// token, or no room left for one), and signatures larger than their room
// (those are not written: the engine fails the save).
typedef struct ky_pkcs7_outcome
{
	int missed_timestamps;
	int oversized;
} ky_pkcs7_outcome;

void ky_pkcs7_reset_outcome(void);
ky_pkcs7_outcome ky_pkcs7_last_outcome(void);

#ifdef __cplusplus
}
#endif

#endif
