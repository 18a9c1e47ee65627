/*
 * Wraps OpenSSL for digests, Base64 and RSA, and turns hex digits into bytes. The only shared
 * state is one configured public key text, guarded by a mutex and read again on each RSA call that
 * brings no key, so a new setting applies from the next call. Both RSA directions run through one
 * block loop.
 */
#include "rv_crypto_utils.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void compute_md5_digest(const unsigned char *data, size_t len, unsigned char **out, unsigned int *out_len)
{
	EVP_MD_CTX *md = EVP_MD_CTX_new();

	*out = OPENSSL_zalloc(32);
	*out_len = 0;
	if (!md)
		ERR_print_errors_fp(stderr);
	if (EVP_DigestInit_ex(md, EVP_md5(), NULL) != 1)
		ERR_print_errors_fp(stderr);
	if (EVP_DigestUpdate(md, data, len) != 1)
		ERR_print_errors_fp(stderr);
	if (!*out || EVP_DigestFinal_ex(md, *out, out_len) != 1)
		ERR_print_errors_fp(stderr);
	EVP_MD_CTX_free(md);
}

char *rv_sha256_hex(const unsigned char *data, size_t len, char *out)
{
	unsigned char hash[EVP_MAX_MD_SIZE];
	unsigned int n = 0, i;

	out[0] = 0;
	if (EVP_Digest(data, len, hash, &n, EVP_sha256(), NULL) != 1 || n != 32)
		return out;
	/* Each call writes two digits and a zero byte, which the next pair overwrites; the last zero
	   lands at out[64]. */
	for (i = 0; i < n; i++)
		snprintf(out + 2 * i, 3, "%02x", hash[i]);
	return out;
}

char *rv_derive_text_key(const char *a, const char *b, const char *c)
{
	size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0, lc = c ? strlen(c) : 0;
	char *joined = malloc(la + lb + lc + 1);
	char *key = malloc(17);
	char hex[65];
	int i;

	if (!joined || !key)
	{
		free(joined);
		free(key);
		return NULL;
	}
	memcpy(joined, a ? a : "", la);
	memcpy(joined + la, b ? b : "", lb);
	memcpy(joined + la + lb, c ? c : "", lc);
	rv_sha256_hex((const unsigned char *)joined, la + lb + lc, hex);
	free(joined);
	/* These are the high digits of hash bytes 1 to 16: i = 0 takes hex[2] and i = 15 takes
	   hex[32]. */
	for (i = 0; i < 16; i++)
		key[i] = hex[2 + 2 * i];
	key[16] = 0;
	return key;
}

int rv_base64_encode(const char *text, char *out)
{
	return EVP_EncodeBlock((unsigned char *)out, (const unsigned char *)text, text ? (int)strlen(text) : 0);
}

static pthread_mutex_t key_lock = PTHREAD_MUTEX_INITIALIZER;
static char *builtin_key;

void rv_set_builtin_rsa_public_key(const char *pem)
{
	char *copy = pem && *pem ? strdup(pem) : NULL;
	pthread_mutex_lock(&key_lock);
	free(builtin_key);
	builtin_key = copy;
	pthread_mutex_unlock(&key_lock);
}

/* The public key in pem, or the configured one; null when there is none. */
static EVP_PKEY *load_public_key(const char *pem)
{
	EVP_PKEY *key = NULL;
	BIO *bio = NULL;

	/* Held until the key is parsed, because the BIO reads builtin_key in place and a setter on
	   another thread would free it. */
	pthread_mutex_lock(&key_lock);
	if (!pem)
		pem = builtin_key;
	if (pem)
		bio = BIO_new_mem_buf(pem, -1);
	if (bio)
		key = PEM_read_bio_PUBKEY(bio, NULL, NULL, NULL);
	pthread_mutex_unlock(&key_lock);
	BIO_free(bio);
	/* Another key type, such as an EC key, is refused, since the block loop relies on RSA padding. */
	if (key && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
	{
		EVP_PKEY_free(key);
		key = NULL;
	}
	ERR_clear_error();
	return key;
}

static int rsa_blocks(const unsigned char *data, size_t len, unsigned char *out, const char *pem, int encrypt)
{
	EVP_PKEY *key = load_public_key(pem);
	EVP_PKEY_CTX *pctx = key ? EVP_PKEY_CTX_new(key, NULL) : NULL;
	int size = key ? EVP_PKEY_get_size(key) : 0;
	/* The padding takes at least 11 bytes. A 2048-bit key has size 256, so encryption takes 245
	   bytes at a time, and 300 bytes make two blocks and 512 bytes of output. */
	int block = encrypt ? size - 11 : size;
	int ok = pctx && block > 0 && (encrypt ? EVP_PKEY_encrypt_init(pctx) : EVP_PKEY_verify_recover_init(pctx)) == 1
		&& EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
	size_t done = 0;
	long long total = 0;

	while (ok && done < len)
	{
		size_t in = len - done < (size_t)block ? len - done : (size_t)block;
		/* Goes in as the room for this block and comes back as the bytes produced. */
		size_t written = (size_t)size;
		if (!encrypt && in != (size_t)block)
			ok = 0;
		else if (encrypt)
			ok = EVP_PKEY_encrypt(pctx, out + total, &written, data + done, in) == 1;
		else
			ok = EVP_PKEY_verify_recover(pctx, out + total, &written, data + done, in) == 1;
		done += in;
		total += (long long)written;
		/* The total has to fit the int that is returned. */
		if (total > 0x7fffffff)
			ok = 0;
	}
	EVP_PKEY_CTX_free(pctx);
	EVP_PKEY_free(key);
	ERR_clear_error();
	return ok ? (int)total : -1;
}

int rv_rsa_public_encrypt(const unsigned char *data, size_t len, unsigned char *out, const char *pem)
{
	return rsa_blocks(data, len, out, pem, 1);
}

int rv_rsa_public_decrypt(const unsigned char *data, size_t len, unsigned char *out, const char *pem)
{
	return rsa_blocks(data, len, out, pem, 0);
}

static int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return 0;
}

void hex_to_bytes(const char *hex, unsigned char *out, size_t count)
{
	/* count is in digits, not bytes: 6 digits fill 3 bytes, and an odd last digit is left out. */
	size_t i;
	for (i = 0; i + 1 < count; i += 2)
		out[i / 2] = (unsigned char)(hex_value(hex[i]) << 4 | hex_value(hex[i + 1]));
}
