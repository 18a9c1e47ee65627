#include "kypkcs7signer.h"

#include "kystreamreaderbio.h"
#include "kytimestamptoken.h"
#include "kytsaclient.h"

#include <mupdf/pdf.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <QLoggingCategory>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcSigner, "quillo.signing.pkcs7")

// Engine functions below raise errors with longjmp: nothing in a frame that an
// engine error can leave holds an object with a destructor.

namespace {

constexpr size_t kIdentityFileLimit = 1 << 20;
constexpr size_t kReadChunk = 4096;
constexpr size_t kTsaReplySize = 8000;

// What the signatures made on this thread since the last reset lacked. The
// engine makes them inside the save, on the thread that saves.
thread_local ky_pkcs7_outcome t_outcome = {};

struct OpenSslSigner
{
    pdf_pkcs7_signer base;
    std::atomic<int> refs; // the signer is kept by the engine from any thread
    X509 *certificate;
    EVP_PKEY *key;
    STACK_OF(X509) *chain;
};

OpenSslSigner *fromBase(pdf_pkcs7_signer *signer)
{
    return reinterpret_cast<OpenSslSigner *>(signer);
}

// Old identity files (RC2-40, the long-time Windows default) need OpenSSL 3's legacy
// provider; loading it explicitly means the default provider must be loaded too.
void loadProviders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OSSL_PROVIDER_load(nullptr, "default"))
            qCWarning(lcSigner) << "OpenSSL's default provider could not be loaded";
        if (!OSSL_PROVIDER_load(nullptr, "legacy"))
            qCWarning(lcSigner) << "OpenSSL's legacy provider is missing; RC2-protected identities will not open";
        ERR_clear_error();
    });
}

pdf_pkcs7_signer *keepSigner(fz_context *ctx, pdf_pkcs7_signer *signer)
{
    OpenSslSigner *s = fromBase(signer);
    if (!s)
        return nullptr;
    Q_UNUSED(ctx)
    s->refs.fetch_add(1);
    return signer;
}

void dropSigner(fz_context *ctx, pdf_pkcs7_signer *signer)
{
    OpenSslSigner *s = fromBase(signer);
    if (!s)
        return;
    if (s->refs.fetch_sub(1) != 1)
        return;
    X509_free(s->certificate);
    EVP_PKEY_free(s->key);
    sk_X509_pop_free(s->chain, X509_free);
    fz_free(ctx, s);
}

char *subjectEntry(fz_context *ctx, X509_NAME *name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return nullptr;
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0)
        return nullptr;
    char *text = nullptr;
    fz_try(ctx)
        text = fz_strdup(ctx, reinterpret_cast<const char *>(utf8));
    fz_always(ctx)
        OPENSSL_free(utf8);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return text;
}

// The signer's designated name: the first common name, organisation, unit, e-mail
// address and country of the certificate's subject, each possibly absent.
pdf_pkcs7_distinguished_name *signerDesignatedName(fz_context *ctx, pdf_pkcs7_signer *signer)
{
    OpenSslSigner *s = fromBase(signer);
    X509_NAME *subject = X509_get_subject_name(s->certificate);
    pdf_pkcs7_distinguished_name *dn = fz_malloc_struct(ctx, pdf_pkcs7_distinguished_name);
    fz_try(ctx) {
        dn->cn = subjectEntry(ctx, subject, NID_commonName);
        dn->o = subjectEntry(ctx, subject, NID_organizationName);
        dn->ou = subjectEntry(ctx, subject, NID_organizationalUnitName);
        dn->email = subjectEntry(ctx, subject, NID_pkcs9_emailAddress);
        dn->c = subjectEntry(ctx, subject, NID_countryName);
    }
    fz_catch(ctx) {
        pdf_signature_drop_distinguished_name(ctx, dn);
        fz_rethrow(ctx);
    }
    return dn;
}

size_t maxDigestSize(fz_context *, pdf_pkcs7_signer *)
{
    return KY_SIGNATURE_MAX_SIZE;
}

// Feeds the whole engine stream into the signing chain, read through a segment
// reader in chunks: 0, or -1 when the stream or the chain failed.
int feedStream(fz_context *ctx, fz_stream *in, BIO *chain)
{
    BIO *reader = bio_new_stream_reader(ctx, in);
    if (!reader)
        return -1;
    unsigned char buffer[kReadChunk];
    int result = 0;
    for (;;) {
        const int n = BIO_read(reader, buffer, int(sizeof buffer));
        if (n == 0)
            break;
        if (n < 0 || BIO_write(chain, buffer, n) != n) {
            result = -1;
            break;
        }
    }
    BIO_free(reader);
    return result;
}

// Builds the detached signed-data object over the stream; null on failure.
PKCS7 *signStream(fz_context *ctx, OpenSslSigner *s, fz_stream *in)
{
    PKCS7 *p7 = PKCS7_new();
    BIO *chain = nullptr;
    bool ok = p7 && PKCS7_set_type(p7, NID_pkcs7_signed);
    PKCS7_SIGNER_INFO *si = ok ? PKCS7_add_signature(p7, s->certificate, s->key, EVP_sha256()) : nullptr;
    ok = ok && si;
    ok = ok && PKCS7_add_signed_attribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data));
    ok = ok && PKCS7_add_certificate(p7, s->certificate);
    for (int i = 0; ok && i < sk_X509_num(s->chain); ++i)
        ok = PKCS7_add_certificate(p7, sk_X509_value(s->chain, i));
    ok = ok && PKCS7_content_new(p7, NID_pkcs7_data);
    ok = ok && PKCS7_set_detached(p7, 1);
    ok = ok && (chain = PKCS7_dataInit(p7, nullptr)) != nullptr;
    if (ok && in)
        ok = feedStream(ctx, in, chain) == 0;
    ok = ok && PKCS7_dataFinal(p7, chain);
    BIO_free_all(chain);
    if (!ok) {
        unsigned long e = ERR_get_error();
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        qCWarning(lcSigner) << "making the PKCS#7 signature failed:" << text;
        ERR_clear_error();
        PKCS7_free(p7);
        return nullptr;
    }
    return p7;
}

PKCS7_SIGNER_INFO *signerInfo(PKCS7 *p7)
{
    STACK_OF(PKCS7_SIGNER_INFO) *infos = PKCS7_get_signer_info(p7);
    return sk_PKCS7_SIGNER_INFO_num(infos) > 0 ? sk_PKCS7_SIGNER_INFO_value(infos, 0) : nullptr;
}

// Asks the timestamp authority for a token over the signature value and adds it as
// the unsigned attribute id-smime-aa-timeStampToken. A missing or refused token
// leaves the signature without one; that is logged, never fatal.
void addTimestamp(PKCS7 *p7)
{
    PKCS7_SIGNER_INFO *si = signerInfo(p7);
    if (!si || !si->enc_digest)
        return;
    if (!tsa_settings.host[0]) {
        qCWarning(lcSigner) << "no timestamp authority configured; the signature carries no timestamp";
        return;
    }
    unsigned char hash[64] = {};
    SHA256(ASN1_STRING_get0_data(si->enc_digest), size_t(ASN1_STRING_length(si->enc_digest)), hash);

    unsigned char *reply = static_cast<unsigned char *>(std::calloc(kTsaReplySize, 1));
    if (!reply)
        return;
    const int replyLen = getTSAResult(tsa_settings.host, tsa_settings.port, tsa_settings.path, hash, reply,
                                      kTsaReplySize);
    qCDebug(lcSigner) << "getTSAResult length:" << replyLen;
    size_t tokenLen = 0;
    unsigned char *token = replyLen > 0 ? ky_timestamp_token_from_reply(reply, size_t(replyLen), hash, &tokenLen)
                                        : nullptr;
    std::free(reply);
    if (!token) {
        qCWarning(lcSigner) << "no timestamp from the authority; the signature carries no timestamp";
        ++t_outcome.missed_timestamps;
        return;
    }
    ASN1_STRING *value = ASN1_STRING_new();
    if (!value || !ASN1_STRING_set(value, token, int(tokenLen))
        || !PKCS7_add_attribute(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, value)) {
        qCWarning(lcSigner) << "the timestamp token could not be added";
        ++t_outcome.missed_timestamps;
        ASN1_STRING_free(value);
    }
    std::free(token);
}

void removeTimestamp(PKCS7 *p7)
{
    PKCS7_SIGNER_INFO *si = signerInfo(p7);
    if (si && si->unauth_attr) {
        sk_X509_ATTRIBUTE_pop_free(si->unauth_attr, X509_ATTRIBUTE_free);
        si->unauth_attr = nullptr;
    }
}

int derLength(PKCS7 *p7)
{
    const int len = i2d_PKCS7(p7, nullptr);
    return len > 0 ? len : 0;
}

// Signs the byte ranges read from in and writes the DER signature into digest.
// Returns its length, or 0 when no signature fits (the engine then fails the
// save, so a signature is never left as zeros). Without a buffer only the length
// of a signature without a timestamp is returned.
int signerCreateDigest(fz_context *ctx, pdf_pkcs7_signer *signer, fz_stream *in, unsigned char *digest,
                       size_t digest_len)
{
    OpenSslSigner *s = fromBase(signer);
    PKCS7 *p7 = signStream(ctx, s, in);
    if (!p7)
        return 0;
    if (digest)
        addTimestamp(p7);

    int len = derLength(p7);
    if (digest && size_t(len) > digest_len && signerInfo(p7) && signerInfo(p7)->unauth_attr) {
        qCWarning(lcSigner) << "signature with timestamp needs" << len << "bytes, room for" << digest_len
                            << "; the timestamp is left out";
        removeTimestamp(p7);
        ++t_outcome.missed_timestamps;
        len = derLength(p7);
    }
    int result = len;
    if (digest) {
        if (len == 0 || size_t(len) > digest_len) {
            qCWarning(lcSigner) << "p7_len:" << len << "digest len:" << digest_len;
            if (len > 0)
                ++t_outcome.oversized;
            result = 0;
        } else {
            unsigned char *out = digest;
            if (i2d_PKCS7(p7, &out) != len)
                result = 0;
        }
    }
    PKCS7_free(p7);
    qCDebug(lcSigner) << "signer_create_digest end res:" << result;
    return result;
}

struct Identity
{
    X509 *certificate = nullptr;
    EVP_PKEY *key = nullptr;
    STACK_OF(X509) *chain = nullptr;
};

// Unpacks a PKCS#12 structure; returns null or the text of the engine error to
// raise, followed by the identity's name when *named is set.
const char *readIdentity(const unsigned char *data, size_t len, const char *pw, Identity *identity, bool *named)
{
    loadProviders();
    ERR_clear_error();
    *named = true;
    if (!data || len == 0 || len > 0x7fffffff)
        return "Invalid pfx file: ";
    const unsigned char *p = data;
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(len));
    if (!p12)
        return "Invalid pfx file: ";
    *named = false;
    const char *error = nullptr;
    // PKCS12_parse keeps the key and certificate that belong together.
    if (!PKCS12_parse(p12, pw ? pw : "", &identity->key, &identity->certificate, &identity->chain))
        error = "Failed to obtain public key";
    else if (!identity->key)
        error = "Failed to obtain public key";
    else if (!identity->certificate)
        error = "Failed to obtain certificate";
    PKCS12_free(p12);
    ERR_clear_error();
    if (error) {
        X509_free(identity->certificate);
        EVP_PKEY_free(identity->key);
        sk_X509_pop_free(identity->chain, X509_free);
        *identity = Identity();
    }
    return error;
}

} // namespace

extern "C" void ky_pkcs7_reset_outcome(void)
{
    t_outcome = ky_pkcs7_outcome{};
}

extern "C" ky_pkcs7_outcome ky_pkcs7_last_outcome(void)
{
    return t_outcome;
}

extern "C" pdf_pkcs7_signer *ky_pkcs7_signer_from_memory(fz_context *ctx, const unsigned char *data, size_t len,
                                                         const char *pw, const char *name)
{
    Identity identity;
    bool named = false;
    const char *error = readIdentity(data, len, pw, &identity, &named);
    if (error)
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s%s", error, named && name ? name : "");

    OpenSslSigner *s = nullptr;
    fz_try(ctx)
        s = fz_malloc_struct(ctx, OpenSslSigner);
    fz_catch(ctx) {
        X509_free(identity.certificate);
        EVP_PKEY_free(identity.key);
        sk_X509_pop_free(identity.chain, X509_free);
        fz_rethrow(ctx);
    }
    s->base.keep = keepSigner;
    s->base.drop = dropSigner;
    s->base.get_signing_name = signerDesignatedName;
    s->base.max_digest_size = maxDigestSize;
    s->base.create_digest = signerCreateDigest;
    s->refs.store(1);
    s->certificate = identity.certificate;
    s->key = identity.key;
    s->chain = identity.chain;
    return &s->base;
}

extern "C" pdf_pkcs7_signer *pkcs7_openssl_read_pfx(fz_context *ctx, const char *pfile, const char *pw)
{
    FILE *file = pfile ? std::fopen(pfile, "rb") : nullptr;
    if (!file)
        fz_throw(ctx, FZ_ERROR_GENERIC, "Can't open pfx file: %s", pfile ? pfile : "");
    unsigned char *data = static_cast<unsigned char *>(std::malloc(kIdentityFileLimit));
    const size_t len = data ? std::fread(data, 1, kIdentityFileLimit, file) : 0;
    const bool tooLarge = len == kIdentityFileLimit;
    std::fclose(file);
    if (!data || tooLarge) {
        std::free(data);
        fz_throw(ctx, FZ_ERROR_GENERIC, "Invalid pfx file: %s", pfile);
    }

    pdf_pkcs7_signer *signer = nullptr;
    fz_try(ctx)
        signer = ky_pkcs7_signer_from_memory(ctx, data, len, pw, pfile);
    fz_always(ctx) {
        OPENSSL_cleanse(data, len);
        std::free(data);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return signer;
}

extern "C" int signer_size_probe(fz_context *ctx, pdf_pkcs7_signer *signer)
{
    if (!signer || !signer->create_digest)
        return 0;
    return signer->create_digest(ctx, signer, nullptr, nullptr, 0);
}
