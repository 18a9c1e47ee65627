#ifndef RV_CRYPTO_UTILS_H
#define RV_CRYPTO_UTILS_H

// Small cryptographic helpers of the engine-side layer, on OpenSSL. The RSA
// public key they fall back to is configured, never built in: without one set,
// the RSA functions fail.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// MD5 of data into a new 32-byte buffer from OpenSSL's allocator (*out, freed
// with OPENSSL_free), its digest length in *out_len. A failed step prints
// OpenSSL's errors to standard error.
void compute_md5_digest(const unsigned char *data, size_t len, unsigned char **out, unsigned int *out_len);

// SHA-256 of data as 64 lower-case hex digits and a zero byte in out (65 bytes).
char *rv_sha256_hex(const unsigned char *data, size_t len, char *out);

// A 16-character key text made from three texts: the SHA-256 hex digits of
// their concatenation at positions 2, 4 … 32. The caller frees it with free().
char *rv_derive_text_key(const char *a, const char *b, const char *c);

// Base64 of the text's bytes, zero-terminated in out (4 × ceil(n / 3) + 1
// bytes); returns its length.
int rv_base64_encode(const char *text, char *out);

// The public key (PEM) the RSA functions use when given none; null or empty
// unsets it. The text is copied.
void rv_set_builtin_rsa_public_key(const char *pem);

// RSA with PKCS#1 v1.5 padding, block by block: encryption takes blocks of
// (key size - 11) bytes, decryption (the recovery of what the private key
// encrypted) blocks of the key size. out needs room for the whole result
// (encryption: key size per started block). pem null: the configured key.
// The total output length, or -1 on failure.
int rv_rsa_public_encrypt(const unsigned char *data, size_t len, unsigned char *out, const char *pem);
int rv_rsa_public_decrypt(const unsigned char *data, size_t len, unsigned char *out, const char *pem);

// Each pair of hex digits (either case) of the first count characters of hex
// becomes one byte of out.
void hex_to_bytes(const char *hex, unsigned char *out, size_t count);

#ifdef __cplusplus
}
#endif

#endif
