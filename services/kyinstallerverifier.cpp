/*
 * Checks a file against an expected MD5 text and against a detached public-key signature, in two
 * independent functions that each read the file from its start. A failure to open, read or set up
 * gives false, the same as a mismatch. The OpenSSL objects sit in unique_ptr with their matching
 * free functions, so the early returns release them.
 */
#include "kyinstallerverifier.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace KyInstallerVerifier {

namespace {
constexpr qint64 kChunk = 1 << 20;

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// The BIO reads pem's own memory without copying it, so pem must outlive it. Null when no public
// key can be parsed.
std::unique_ptr<EVP_PKEY, KeyFree> readPublicKey(const QByteArray &pem)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, KeyFree>(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}
} // namespace

bool md5Matches(const QString &path, const QByteArray &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    return hash.result().toHex() == expected;
}

bool signatureValid(const QString &path, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    if (signature.isEmpty() || publicKeyPem.isEmpty())
        return false;
    const auto key = readPublicKey(publicKeyPem);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        // An empty chunk with an error set is a failed read, and the signature must not be judged
        // on part of the file.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return false;
        if (EVP_DigestVerifyUpdate(context.get(), chunk.constData(), size_t(chunk.size())) != 1)
            return false;
    }
    // Compared with 1 because OpenSSL may also return a negative number for an error, which a
    // plain truth test would accept.
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                 size_t(signature.size()))
        == 1;
}

} // namespace KyInstallerVerifier
