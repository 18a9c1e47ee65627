/*
 * Decodes a PKCS#7 signature and answers separate questions about it: whether its signers'
 * certificates chain to a trusted one, whether the signed bytes match, who signed, and when its
 * timestamp token says so. Every entry point that takes raw signature bytes decodes them afresh
 * and frees the result before returning, so the calls need no order among themselves. The verifier
 * record hands the first three questions to the engine as callbacks. The only state shared between
 * calls is the trust anchor path, kept under a mutex. Texts handed back are allocated by the
 * engine, never by OpenSSL.
 */
#include "ky_pkcs7_verify.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Trust anchors beside the system's bundle: the path of a PEM file, read again
 * at each check so that a changed file takes effect at once. */
static pthread_mutex_t anchors_lock = PTHREAD_MUTEX_INITIALIZER;
/* Guarded by anchors_lock; an empty string means no extra anchors. */
static char anchors_path[4096];

#define DIGEST_CHUNK 3072
#define SIGALG_LIMIT 128
#define ISSUER_LIMIT 512

void ky_verify_set_trust_anchors(const char *path)
{
	pthread_mutex_lock(&anchors_lock);
	snprintf(anchors_path, sizeof anchors_path, "%s", path ? path : "");
	pthread_mutex_unlock(&anchors_lock);
}

/* Builds a store for one check, which the caller frees. An anchor file that does not load is only
   reported on stderr, and the check goes on with the default paths. */
static X509_STORE *new_trust_store(void)
{
	X509_STORE *store = X509_STORE_new();
	char path[sizeof anchors_path];

	if (!store)
		return NULL;
	X509_STORE_set_default_paths(store);
	pthread_mutex_lock(&anchors_lock);
	/* Copied out under the lock so that the file is read after the lock is released, and a path
	   set meanwhile cannot change the text in use. */
	memcpy(path, anchors_path, sizeof path);
	pthread_mutex_unlock(&anchors_lock);
	if (path[0] && X509_STORE_load_file(store, path) != 1)
		fprintf(stderr, "trust anchors not loaded: %s\n", path);
	ERR_clear_error();
	X509_STORE_set_verify_cb(store, verify_certificate_callback);
	return store;
}

/* The signed-data structure of a signature value; the value may be followed by
 * the zero bytes that pad its reservation. Null when it is none. */
static PKCS7 *decode_signature(const unsigned char *signature, size_t len)
{
	const unsigned char *p = signature;
	PKCS7 *p7;

	if (!signature || len == 0 || len > INT_MAX)
		return NULL;
	/* d2i_PKCS7 reads one DER structure from the front and p is not compared with the end
	   afterwards, which is why trailing padding does no harm. The cast to long is covered by the
	   INT_MAX test above. */
	p7 = d2i_PKCS7(NULL, &p, (long)len);
	/* Callers reach through p7->d.sign without testing it again, so a structure of another type,
	   or one without that part, must not leave here. */
	if (p7 && (!PKCS7_type_is_signed(p7) || !p7->d.sign))
	{
		PKCS7_free(p7);
		p7 = NULL;
	}
	ERR_clear_error();
	return p7;
}

/* The certificate found still belongs to p7: callers must not free it, nor use it after
   PKCS7_free. Null means the signature does not carry the certificate its signer names. */
static X509 *signer_certificate(PKCS7 *p7, PKCS7_SIGNER_INFO *si)
{
	PKCS7_ISSUER_AND_SERIAL *ias = si ? si->issuer_and_serial : NULL;
	if (!ias || !p7->d.sign->cert)
		return NULL;
	return X509_find_by_issuer_and_serial(p7->d.sign->cert, ias->issuer, ias->serial);
}

/* A signer certificate is judged for signing, not by what its key-usage
 * extension allows. */
static void remove_key_usage(X509 *certificate)
{
	int at;
	/* Deleting shifts the later extensions down, so each search starts again from the beginning
	   (-1). X509_delete_ext hands over the removed extension, which has to be freed here. Only the
	   certificate inside the decoded signature changes, not the caller's bytes. */
	while ((at = X509_get_ext_by_NID(certificate, NID_key_usage, -1)) >= 0)
		X509_EXTENSION_free(X509_delete_ext(certificate, at));
}

/* OpenSSL calls this during chain building and checking; returning 1 lets the check go on,
   returning ok (0 by this point) stops it. */
int verify_certificate_callback(int ok, X509_STORE_CTX *store)
{
	if (ok)
		return ok;
	/* Tested before the switch, so depth outranks the tolerated errors: an expired certificate at
	   depth 5 is accepted, while one at depth 6 ends as "chain too long", which verify_chain
	   reports as an unknown error. */
	if (X509_STORE_CTX_get_error_depth(store) > 5)
	{
		X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_CHAIN_TOO_LONG);
		return ok;
	}
	switch (X509_STORE_CTX_get_error(store))
	{
	case X509_V_ERR_CERT_HAS_EXPIRED:
	case X509_V_ERR_INVALID_PURPOSE:
	case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
		/* The error has to be reset as well as overruled, or it would remain in the context as the
		   outcome of the check. */
		X509_STORE_CTX_set_error(store, X509_V_OK);
		return 1;
	default:
		return ok;
	}
}

/* Checks one certificate against the store. The signature's own certificates serve only as
   material for building the chain; being among them does not make a certificate trusted. */
static pdf_signature_error verify_chain(X509_STORE *store, X509 *certificate, STACK_OF(X509) *certificates)
{
	X509_STORE_CTX *check = X509_STORE_CTX_new();
	pdf_signature_error result = PDF_SIGNATURE_ERROR_OKAY;

	if (!check || !X509_STORE_CTX_init(check, store, certificate, certificates))
	{
		X509_STORE_CTX_free(check);
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	}
	X509_STORE_CTX_set_purpose(check, X509_PURPOSE_SMIME_SIGN);
	/* X509_verify_cert can also answer with a negative number when the check itself could not be
	   carried out, so everything but a positive answer counts as a failure. */
	if (X509_verify_cert(check) <= 0)
	{
		int error = X509_STORE_CTX_get_error(check);
		switch (error)
		{
		case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
			result = PDF_SIGNATURE_ERROR_SELF_SIGNED;
			break;
		case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
			result = PDF_SIGNATURE_ERROR_SELF_SIGNED_IN_CHAIN;
			break;
		/* A chain that ends in no trusted authority is not trusted, which is
		 * more than "some failure". */
		case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
		case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
		case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
		case X509_V_ERR_CERT_UNTRUSTED:
			result = PDF_SIGNATURE_ERROR_NOT_TRUSTED;
			break;
		default:
			fprintf(stderr, "certificate verification failed: %s\n", X509_verify_cert_error_string(error));
			result = PDF_SIGNATURE_ERROR_UNKNOWN;
			break;
		}
	}
	X509_STORE_CTX_free(check);
	return result;
}

pdf_signature_error check_signer_certificate(fz_context *ctx, pdf_pkcs7_verifier *verifier, unsigned char *signature,
                                             size_t len)
{
	pdf_signature_error result = PDF_SIGNATURE_ERROR_OKAY;
	STACK_OF(PKCS7_SIGNER_INFO) *infos;
	X509_STORE *store;
	PKCS7 *p7;
	int i, count;

	(void)ctx;
	(void)verifier;
	if (len > INT_MAX)
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	p7 = decode_signature(signature, len);
	if (!p7)
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	infos = PKCS7_get_signer_info(p7);
	count = infos ? sk_PKCS7_SIGNER_INFO_num(infos) : 0;
	if (count == 0)
	{
		PKCS7_free(p7);
		return PDF_SIGNATURE_ERROR_NO_SIGNATURES;
	}
	store = new_trust_store();
	if (!store)
		result = PDF_SIGNATURE_ERROR_UNKNOWN;
	/* Stops at the first signer that fails, so the result is that signer's error, and OKAY means
	   every signer passed. Without a store the result is already UNKNOWN and the loop does not
	   run. */
	for (i = 0; i < count && result == PDF_SIGNATURE_ERROR_OKAY; i++)
	{
		X509 *certificate = signer_certificate(p7, sk_PKCS7_SIGNER_INFO_value(infos, i));
		if (!certificate)
		{
			result = PDF_SIGNATURE_ERROR_NO_CERTIFICATE;
			break;
		}
		remove_key_usage(certificate);
		result = verify_chain(store, certificate, p7->d.sign->cert);
	}
	X509_STORE_free(store);
	PKCS7_free(p7);
	ERR_clear_error();
	return result;
}

pdf_signature_error check_signature_digest(PKCS7 *p7, BIO *stream)
{
	pdf_signature_error result = PDF_SIGNATURE_ERROR_OKAY;
	STACK_OF(PKCS7_SIGNER_INFO) *infos;
	unsigned char buffer[DIGEST_CHUNK];
	BIO *chain;
	int i, count;

	if (!p7 || !stream || !PKCS7_type_is_signed(p7))
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	infos = PKCS7_get_signer_info(p7);
	count = infos ? sk_PKCS7_SIGNER_INFO_num(infos) : 0;
	if (count == 0)
		return PDF_SIGNATURE_ERROR_NO_SIGNATURES;

	/* The reason for a failed signature is read from OpenSSL's error queue further down, so
	   entries left by earlier calls must go first. */
	ERR_clear_error();
	/* Puts a digest filter for each digest algorithm the signature names in front of stream;
	   whatever is read through the chain is hashed on the way. */
	chain = PKCS7_dataInit(p7, stream);
	if (!chain)
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	for (;;)
	{
		/* The bytes themselves are thrown away, as reading is what feeds the digests. An engine
		   stream of 7000 bytes arrives as 3072, 3072 and 856, then 0 ends the loop. It must be
		   read to the end before any signer is checked. */
		int n = BIO_read(chain, buffer, sizeof buffer);
		if (n == 0)
			break;
		if (n < 0)
		{
			result = PDF_SIGNATURE_ERROR_UNKNOWN;
			break;
		}
	}
	/* Skipped when reading failed. A mismatching digest is told apart from other failures by the
	   last reason OpenSSL queued. */
	for (i = 0; i < count && result == PDF_SIGNATURE_ERROR_OKAY; i++)
	{
		PKCS7_SIGNER_INFO *si = sk_PKCS7_SIGNER_INFO_value(infos, i);
		X509 *certificate = signer_certificate(p7, si);
		if (!certificate)
			result = PDF_SIGNATURE_ERROR_NO_CERTIFICATE;
		else if (PKCS7_signatureVerify(chain, p7, si, certificate) <= 0)
			result = ERR_GET_REASON(ERR_peek_last_error()) == PKCS7_R_DIGEST_FAILURE ? PDF_SIGNATURE_ERROR_DIGEST_FAILURE
			                                                                           : PDF_SIGNATURE_ERROR_UNKNOWN;
	}
	/* The chain ends in the caller's stream, which stays the caller's. */
	while (chain && chain != stream)
	{
		/* BIO_pop unlinks one filter and returns the one behind it, so the link must be taken
		   before the filter is freed. */
		BIO *next = BIO_pop(chain);
		BIO_free(chain);
		chain = next;
	}
	ERR_clear_error();
	return result;
}

/* Reading an engine stream through OpenSSL. */
typedef struct
{
	fz_context *ctx;
	fz_stream *stm;
} stream_source;

/* Engine errors are raised by a long jump, which must not cross OpenSSL's own frames. They are
   caught here and turned into -1, which check_signature_digest reports as UNKNOWN; 0 means the end
   of the stream. */
static int stream_source_read(BIO *bio, char *buffer, int len)
{
	stream_source *source = BIO_get_data(bio);
	size_t n = 0;
	int failed = 0;

	if (!source || len <= 0)
		return 0;
	fz_try(source->ctx)
		n = fz_read(source->ctx, source->stm, (unsigned char *)buffer, (size_t)len);
	fz_catch(source->ctx)
		failed = 1;
	return failed ? -1 : (int)n;
}

static long stream_source_ctrl(BIO *bio, int cmd, long num, void *ptr)
{
	(void)bio;
	(void)num;
	(void)ptr;
	/* A flush succeeds because nothing is buffered here; every other request is answered 0. */
	return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

static int stream_source_create(BIO *bio)
{
	/* OpenSSL refuses to read from a BIO that is not marked as initialised. */
	BIO_set_init(bio, 1);
	return 1;
}

static void verifier_drop(fz_context *ctx, pdf_pkcs7_verifier *verifier)
{
	fz_free(ctx, verifier);
}

static pdf_signature_error verifier_check_digest(fz_context *ctx, pdf_pkcs7_verifier *verifier, fz_stream *in,
                                                 unsigned char *signature, size_t len)
{
	pdf_signature_error result = PDF_SIGNATURE_ERROR_UNKNOWN;
	stream_source source;
	BIO_METHOD *method;
	BIO *bio = NULL;
	PKCS7 *p7;

	(void)verifier;
	/* Thrown before anything is allocated, so there is nothing to release.
	   check_signer_certificate answers the same case with an error number instead. */
	if (len > INT_MAX)
		fz_throw(ctx, FZ_ERROR_GENERIC, "Signature length too large");
	p7 = decode_signature(signature, len);
	if (!p7)
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	source.ctx = ctx;
	source.stm = in;
	method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "engine stream");
	if (method && BIO_meth_set_read(method, stream_source_read) && BIO_meth_set_ctrl(method, stream_source_ctrl)
	    && BIO_meth_set_create(method, stream_source_create))
		bio = BIO_new(method);
	if (bio)
	{
		/* source lives on this function's stack, so the BIO must not outlive the call. */
		BIO_set_data(bio, &source);
		result = check_signature_digest(p7, bio);
	}
	/* The BIO goes before the method table it uses. Either may be null if setting up failed, which
	   both calls accept, and result is then still UNKNOWN. */
	BIO_free(bio);
	BIO_meth_free(method);
	PKCS7_free(p7);
	ERR_clear_error();
	return result;
}

static pdf_pkcs7_distinguished_name *verifier_get_signatory(fz_context *ctx, pdf_pkcs7_verifier *verifier,
                                                            unsigned char *signature, size_t len)
{
	ky_designated_name *details = ky_signature_signer_details(ctx, signature, len);
	pdf_pkcs7_distinguished_name *dn = NULL;

	(void)verifier;
	if (!details)
		return NULL;
	fz_try(ctx)
	{
		dn = fz_malloc_struct(ctx, pdf_pkcs7_distinguished_name);
		dn->cn = details->cn;
		dn->o = details->o;
		dn->ou = details->ou;
		dn->email = details->email;
		dn->c = details->c;
		/* The five texts now belong to dn. Clearing them keeps the drop below from freeing them;
		   if the allocation of dn raised, they are still in details and are freed with it. */
		details->cn = details->o = details->ou = details->email = details->c = NULL;
	}
	fz_always(ctx)
		ky_drop_designated_name(ctx, details);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return dn;
}

pdf_pkcs7_verifier *pkcs7_openssl_new_verifier(fz_context *ctx)
{
	pdf_pkcs7_verifier *verifier = fz_malloc_struct(ctx, pdf_pkcs7_verifier);
	verifier->drop = verifier_drop;
	verifier->check_certificate = check_signer_certificate;
	verifier->check_digest = verifier_check_digest;
	verifier->get_signatory = verifier_get_signatory;
	return verifier;
}

/* A copy of at most limit - 1 bytes of text, made by the engine's allocator. */
static char *copy_text(fz_context *ctx, const char *text, size_t limit)
{
	size_t n = text ? strlen(text) : 0;
	char *copy;
	if (!text)
		return NULL;
	/* A limit of 0 keeps the whole text. With SIGALG_LIMIT, a name of 200 bytes is cut to 127,
	   leaving one byte for the closing zero. */
	if (limit && n >= limit)
		n = limit - 1;
	copy = fz_malloc(ctx, n + 1);
	memcpy(copy, text, n);
	copy[n] = 0;
	return copy;
}

/* Takes the first entry of that kind in the name, or gives null when there is none. The UTF-8 text
   comes from OpenSSL's allocator, so it is copied and then released even if the copy raises. */
static char *name_entry(fz_context *ctx, X509_NAME *name, int nid, size_t limit)
{
	int index = X509_NAME_get_index_by_NID(name, nid, -1);
	unsigned char *utf8 = NULL;
	char *text = NULL;

	if (index < 0 || ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index))) < 0)
		return NULL;
	fz_try(ctx)
		text = copy_text(ctx, (const char *)utf8, limit);
	fz_always(ctx)
		OPENSSL_free(utf8);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return text;
}

/* A serial number of 255 gives "FF". Null when OpenSSL cannot convert it. */
static char *serial_hex(fz_context *ctx, const ASN1_INTEGER *serial)
{
	BIGNUM *bn = ASN1_INTEGER_to_BN(serial, NULL);
	char *hex = bn ? BN_bn2hex(bn) : NULL;
	char *text = NULL;

	BN_free(bn);
	if (!hex)
		return NULL;
	fz_try(ctx)
		text = copy_text(ctx, hex, 0);
	fz_always(ctx)
		OPENSSL_free(hex);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return text;
}

static int asn1_seconds(const ASN1_TIME *time, int64_t *seconds)
{
	struct tm tm;
	memset(&tm, 0, sizeof tm);
	/* The null test matters: ASN1_TIME_to_tm takes a null time to mean the current time. On
	   failure *seconds is left alone. timegm reads the fields as UTC, so 2 January 1970, 00:00:00
	   gives 86400 in any local time zone. */
	if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
		return 0;
	*seconds = (int64_t)timegm(&tm);
	return 1;
}

static char *seconds_text(fz_context *ctx, const ASN1_TIME *time)
{
	/* Enough for any 64-bit number, which takes at most 20 characters with its sign. */
	char text[32];
	int64_t seconds;
	if (!asn1_seconds(time, &seconds))
		return NULL;
	snprintf(text, sizeof text, "%lld", (long long)seconds);
	return copy_text(ctx, text, 0);
}

ky_designated_name *ky_certificate_details(fz_context *ctx, X509 *certificate)
{
	ky_designated_name *dn;

	if (!certificate)
		return NULL;
	/* The record starts zeroed, so if a later copy raises, the drop in the catch block frees the
	   texts made so far and meets null in the rest. */
	dn = fz_malloc_struct(ctx, ky_designated_name);
	fz_try(ctx)
	{
		X509_NAME *subject = X509_get_subject_name(certificate);
		int nid = X509_get_signature_nid(certificate);

		dn->cn = name_entry(ctx, subject, NID_commonName, 0);
		dn->o = name_entry(ctx, subject, NID_organizationName, 0);
		dn->ou = name_entry(ctx, subject, NID_organizationalUnitName, 0);
		dn->email = name_entry(ctx, subject, NID_pkcs9_emailAddress, 0);
		dn->c = name_entry(ctx, subject, NID_countryName, 0);
		dn->serial = serial_hex(ctx, X509_get0_serialNumber(certificate));
		dn->sigalg = copy_text(ctx, nid != NID_undef ? OBJ_nid2ln(nid) : NULL, SIGALG_LIMIT);
		dn->issuer = name_entry(ctx, X509_get_issuer_name(certificate), NID_commonName, ISSUER_LIMIT);
		dn->not_before = seconds_text(ctx, X509_get0_notBefore(certificate));
		dn->not_after = seconds_text(ctx, X509_get0_notAfter(certificate));
	}
	fz_catch(ctx)
	{
		ky_drop_designated_name(ctx, dn);
		fz_rethrow(ctx);
	}
	return dn;
}

ky_designated_name *ky_signature_signer_details(fz_context *ctx, const unsigned char *signature, size_t len)
{
	PKCS7 *p7 = decode_signature(signature, len);
	STACK_OF(PKCS7_SIGNER_INFO) *infos = p7 ? PKCS7_get_signer_info(p7) : NULL;
	/* Borrowed from p7, so p7 is freed only after the details have been copied. With no signature,
	   signer or certificate this is null, and so is the result. */
	X509 *certificate = infos && sk_PKCS7_SIGNER_INFO_num(infos) > 0
		? signer_certificate(p7, sk_PKCS7_SIGNER_INFO_value(infos, 0))
		: NULL;
	ky_designated_name *dn = NULL;

	fz_try(ctx)
		dn = ky_certificate_details(ctx, certificate);
	fz_always(ctx)
		PKCS7_free(p7);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return dn;
}

void ky_drop_designated_name(fz_context *ctx, ky_designated_name *dn)
{
	if (!dn)
		return;
	fz_free(ctx, dn->cn);
	fz_free(ctx, dn->o);
	fz_free(ctx, dn->ou);
	fz_free(ctx, dn->email);
	fz_free(ctx, dn->c);
	fz_free(ctx, dn->serial);
	fz_free(ctx, dn->sigalg);
	fz_free(ctx, dn->issuer);
	fz_free(ctx, dn->not_before);
	fz_free(ctx, dn->not_after);
	fz_free(ctx, dn);
}

/* The token is itself a PKCS#7 structure, held in an attribute of the first signer, and its
   content carries the time. Each step yields null if the one before it did, and *when is written
   only if 1 is returned. */
int ky_signature_timestamp(const unsigned char *signature, size_t len, int64_t *when)
{
	PKCS7 *p7 = decode_signature(signature, len);
	STACK_OF(PKCS7_SIGNER_INFO) *infos = p7 ? PKCS7_get_signer_info(p7) : NULL;
	PKCS7_SIGNER_INFO *si = infos && sk_PKCS7_SIGNER_INFO_num(infos) > 0 ? sk_PKCS7_SIGNER_INFO_value(infos, 0) : NULL;
	ASN1_TYPE *attribute = si ? PKCS7_get_attribute(si, NID_id_smime_aa_timeStampToken) : NULL;
	PKCS7 *token = NULL;
	TS_TST_INFO *info = NULL;
	int found = 0;

	if (attribute && attribute->type == V_ASN1_SEQUENCE)
	{
		const unsigned char *p = ASN1_STRING_get0_data(attribute->value.sequence);
		token = d2i_PKCS7(NULL, &p, ASN1_STRING_length(attribute->value.sequence));
		info = token ? PKCS7_to_TS_TST_INFO(token) : NULL;
		found = info && asn1_seconds(TS_TST_INFO_get_time(info), when);
	}
	/* info is a decoded structure of its own, not a part of token, so each needs its own free; all
	   three calls accept null. */
	TS_TST_INFO_free(info);
	PKCS7_free(token);
	PKCS7_free(p7);
	ERR_clear_error();
	return found;
}
