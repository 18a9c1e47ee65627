/*
 * Opens a PKCS#12 file with its password and copies out what its certificate says. The read goes
 * from raw bytes to a decoded container, then through the password check to key and certificate,
 * and stops at the first step that fails. Failures leave through fail(), which sets the message
 * and empties OpenSSL's error queue, while smart pointers free what was decoded so far.
 */
#include "kysigningcertificate.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace {

// 1048576 bytes; a file of exactly this size is still read. The size is checked before readAll(),
// so a large file picked by mistake is not loaded into memory.
constexpr qint64 kIdentityFileLimit = 1 << 20;

// One deleter for all the OpenSSL types here: the pointer's type picks the overload. The stack is
// freed together with the certificates in it.
struct OpenSslFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(PKCS12 *p) const { PKCS12_free(p); }
    void operator()(STACK_OF(X509) *p) const { sk_X509_pop_free(p, X509_free); }
};

// Identity files protected the old Windows way (RC2-40) open only with
// OpenSSL 3's legacy provider, which needs the default one loaded beside it.
void loadProviders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        // A legacy provider that is not installed is no failure here; its error must not linger in
        // the queue.
        ERR_clear_error();
    });
}

// Takes the first entry of the given kind, since the search starts at -1. An absent or
// unconvertible entry gives a null string.
QString nameEntry(X509_NAME *name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return QString();
    unsigned char *utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (len < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), len);
    // OpenSSL allocated this buffer; fromUtf8() has already made its own copy.
    OPENSSL_free(utf8);
    return text;
}

QDateTime asnTime(const ASN1_TIME *time)
{
    struct tm tm = {};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QDateTime();
    // struct tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 is January
    // 2025. ASN1_TIME_to_tm yields GMT, hence UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    ERR_clear_error();
    return false;
}

} // namespace

bool KySigningCertificate::read(const QString &path, const QString &password, KySigningCertificate *out,
                                QString *error)
{
    loadProviders();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法读取证书文件：%1").arg(path));
    if (file.size() > kIdentityFileLimit)
        return fail(error, QStringLiteral("这不是可用的证书文件 (PKCS#12)"));
    const QByteArray bytes = file.readAll();
    // d2i_PKCS12 moves the pointer it is given, so it gets this separate one.
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    std::unique_ptr<PKCS12, OpenSslFree> p12(d2i_PKCS12(nullptr, &in, long(bytes.size())));
    if (!p12)
        return fail(error, QStringLiteral("这不是可用的证书文件 (PKCS#12)"));

    const QByteArray pass = password.toUtf8();
    // A file without an integrity check is taken as it is; one with a check
    // tells a wrong password apart from a damaged file.
    if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), pass.constData(), int(pass.size())) != 1)
        return fail(error, QStringLiteral("证书密码不正确"));

    EVP_PKEY *rawKey = nullptr;
    X509 *rawCertificate = nullptr;
    STACK_OF(X509) *rawChain = nullptr;
    if (PKCS12_parse(p12.get(), pass.constData(), &rawKey, &rawCertificate, &rawChain) != 1)
        return fail(error, QStringLiteral("证书密码不正确，或证书文件已损坏"));
    // Owners are attached only after success: a failed PKCS12_parse frees its own results.
    std::unique_ptr<EVP_PKEY, OpenSslFree> key(rawKey);
    std::unique_ptr<X509, OpenSslFree> certificate(rawCertificate);
    std::unique_ptr<STACK_OF(X509), OpenSslFree> chain(rawChain);
    if (!key)
        return fail(error, QStringLiteral("证书文件中没有私钥，不能用来签名"));
    // PKCS12_parse keeps only a certificate that matches the key.
    if (!certificate)
        return fail(error, QStringLiteral("证书文件中没有与私钥对应的证书"));

    // A caller that only wants the check may pass null. On failure, *out keeps its old values.
    if (out) {
        // Both names belong to the certificate and must not be freed.
        X509_NAME *subject = X509_get_subject_name(certificate.get());
        X509_NAME *issuer = X509_get_issuer_name(certificate.get());
        out->commonName = nameEntry(subject, NID_commonName);
        out->organisation = nameEntry(subject, NID_organizationName);
        out->issuer = nameEntry(issuer, NID_commonName);
        if (out->issuer.isEmpty())
            out->issuer = nameEntry(issuer, NID_organizationName);
        out->validFrom = asnTime(X509_get0_notBefore(certificate.get()));
        out->validTo = asnTime(X509_get0_notAfter(certificate.get()));
        // Self-signed means here that subject and issuer carry the same name.
        out->selfSigned = X509_NAME_cmp(subject, issuer) == 0;
    }
    ERR_clear_error();
    return true;
}
