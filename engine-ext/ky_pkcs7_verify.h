#ifndef KY_PKCS7_VERIFY_H
#define KY_PKCS7_VERIFY_H

// Checking a detached PKCS#7 signature with OpenSSL: the signer's certificate
// against the trust store (the system's CA bundle plus the trust anchors named
// by ky_verify_set_trust_anchors), and the signed digest against the signed
// bytes. Results are the engine's signature error numbers (pdf_signature_error:
// 0 good ... 7 any other failure). Callable from any thread; each call makes
// its own OpenSSL objects.

#include <mupdf/pdf.h>

#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

// A certificate's names and facts, all texts (each may be null): the subject's
// common name, organisation, unit, e-mail address and country; the serial number
// in hexadecimal, the signature algorithm's name, the issuer's common name, and
// the validity start and end as decimal seconds since 1970.
typedef struct ky_designated_name
{
	char *cn;
	char *o;
	char *ou;
	char *email;
	char *c;
	char *serial;
	char *sigalg;
	char *issuer;
	char *not_before;
	char *not_after;
} ky_designated_name;

// A file of PEM certificates trusted beside the system's bundle; null or empty
// for none. The path is copied; it is read at each certificate check.
void ky_verify_set_trust_anchors(const char *path);

// The engine's verifier record with OpenSSL behind it; dropped with pdf_drop_verifier.
pdf_pkcs7_verifier *pkcs7_openssl_new_verifier(fz_context *ctx);

// The signer certificates of the signature (DER PKCS#7) against the trust store.
pdf_signature_error check_signer_certificate(fz_context *ctx, pdf_pkcs7_verifier *verifier, unsigned char *signature,
                                             size_t len);

// The chain check's callback: accepts an expired certificate, an invalid
// purpose and a key usage without certificate signing; a failure deeper than 5
// becomes "certificate chain too long".
int verify_certificate_callback(int ok, X509_STORE_CTX *store);

// Reads stream (the signed bytes) through the signature's digests and checks
// every signer against them: 0, 1 without signers, 3 when a digest does not
// match, 7 on any other failure.
pdf_signature_error check_signature_digest(PKCS7 *p7, BIO *stream);

// The details of certificate; released with ky_drop_designated_name.
ky_designated_name *ky_certificate_details(fz_context *ctx, X509 *certificate);
// The details of the first signer's certificate of a DER PKCS#7 signature;
// null when it carries none.
ky_designated_name *ky_signature_signer_details(fz_context *ctx, const unsigned char *signature, size_t len);
void ky_drop_designated_name(fz_context *ctx, ky_designated_name *dn);

// The time of the signature's timestamp token (as seconds since 1970 in *when);
// 0 when it carries none that decodes, else 1.
int ky_signature_timestamp(const unsigned char *signature, size_t len, int64_t *when);

#ifdef __cplusplus
}
#endif

#endif
