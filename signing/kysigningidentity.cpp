/*
 * Decides which PKCS#12 file signs and which password opens it. configuredFile() is the switch:
 * when it is empty, path() and password() deal with the per-user identity, otherwise with the
 * user's file. path() may create or re-encrypt the per-user file and store a new secret for it, so
 * call it before password(); a password fetched earlier may no longer fit. A stored kOwnSecret
 * stands for a file that is protected by it, and path() keeps the two in step.
 */
#include "kysigningidentity.h"

#include "kycredentialstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcIdentity, "quillo.signing.identity")

namespace {

// Identity files of earlier versions were protected with the value of this
// setting, whose default was built in. It is still read, to open such files
// once, and moves to the credential store.
const QLatin1String kPasswordSetting("signing/identityPassword");
const char kDefaultPassword[] = "Tq1fHl9aGr2cNw0h";
// Credential-store entries: the random password of the per-user identity, and
// the password the user set for an identity file of their own.
const QLatin1String kOwnSecret("signing-identity-own");
const QLatin1String kUserSecret("signing-identity-password");
const QLatin1String kFileSetting("signing/identityFile");
constexpr int kKeyBits = 2048;
constexpr long kValidDays = 3650;

struct OpenSslFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(PKCS12 *p) const { PKCS12_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
template<typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

// The certificate is both issuer and subject in the context, as it signs itself. The value "hash"
// is computed from its public key, so the key must be set before. X509_add_ext stores a copy,
// which is why the local extension is freed here.
bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
    OpenSslPtr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &v3, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1);
}

// Builds and signs the certificate in one chain that stops at the first failure and then yields
// null. The order matters: the subject is filled before it is copied as issuer, and the signature
// comes last because it covers all the other fields.
OpenSslPtr<X509> selfSignedCertificate(EVP_PKEY *key, const QByteArray &commonName)
{
    OpenSslPtr<X509> certificate(X509_new());
    if (!certificate)
        return nullptr;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return nullptr;
    // BN_bin2bn reads the highest byte first, so this clears the top bit of the whole number: 0xf3
    // becomes 0x73.
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // Writes straight into the certificate's own serial field, so only the BIGNUM is left to free.
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(certificate.get()));
    BN_free(bn);

    X509_NAME *name = X509_get_subject_name(certificate.get());
    // Version 2 is how X.509 encodes v3, which extensions require. The end of validity is 3650 *
    // 24 * 3600 = 315360000 seconds from now, which fits even a 32-bit long.
    const bool ok = serialSet && X509_set_version(certificate.get(), 2)
        && X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0)
        && X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600)
        && X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>(commonName.constData()),
                                      int(commonName.size()), -1, 0)
        && X509_set_issuer_name(certificate.get(), name) && X509_set_pubkey(certificate.get(), key)
        && addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation")
        && addExtension(certificate.get(), NID_subject_key_identifier, "hash")
        && X509_sign(certificate.get(), key, EVP_sha256()) > 0;
    return ok ? std::move(certificate) : nullptr;
}

// Returns an empty string so that path() can report and return in one statement; create() ignores
// the result and returns false itself.
QString setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return QString();
}

QString legacyPassword()
{
    return QSettings().value(kPasswordSetting, QString::fromLatin1(kDefaultPassword)).toString();
}

// 32 random characters from the key generator of OpenSSL; empty on failure.
QString randomPassword()
{
    // 24 bytes are a multiple of three, so Base64 gives exactly 32 characters without padding.
    unsigned char bytes[24];
    if (RAND_priv_bytes(bytes, sizeof bytes) != 1)
        return QString();
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toBase64();
    // Unlike a plain memset, this wipe is not dropped by the optimiser.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return QString::fromLatin1(text);
}

// The permissions are narrowed before the key is written, so its bytes do not sit in a file that
// others can read. QSaveFile replaces the target only in commit(); when an earlier step fails, the
// old file stays as it was.
bool writePrivately(const QString &path, const std::vector<unsigned char> &der)
{
    QSaveFile file(path);
    const qint64 len = qint64(der.size());
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && file.write(reinterpret_cast<const char *>(der.data()), len) == len && file.commit();
}

// Encodes in two passes: the first, without a buffer, returns the length, the second fills the
// vector. i2d_PKCS12 advances the pointer it is given, hence the separate out. A null or
// unencodable container gives an empty vector, which callers treat as failure.
std::vector<unsigned char> encoded(PKCS12 *p12)
{
    const int len = p12 ? i2d_PKCS12(p12, nullptr) : 0;
    if (len <= 0)
        return {};
    std::vector<unsigned char> der(size_t(len), 0);
    unsigned char *out = der.data();
    i2d_PKCS12(p12, &out);
    return der;
}

// Writes the identity in path again under a new password.
bool reprotect(const QString &path, const QString &oldPassword, const QString &newPassword)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    OpenSslPtr<PKCS12> old(d2i_PKCS12(nullptr, &in, long(bytes.size())));
    EVP_PKEY *rawKey = nullptr;
    X509 *rawCertificate = nullptr;
    // Fails when oldPassword does not open the file, which is untouched up to this point. No chain
    // is asked for, since create() writes none.
    if (!old || PKCS12_parse(old.get(), oldPassword.toUtf8().constData(), &rawKey, &rawCertificate, nullptr) != 1)
        return false;
    OpenSslPtr<EVP_PKEY> key(rawKey);
    OpenSslPtr<X509> certificate(rawCertificate);
    if (!key || !certificate)
        return false;
    const QByteArray friendly = KySigningIdentity::userName().toUtf8();
    OpenSslPtr<PKCS12> renewed(PKCS12_create(newPassword.toUtf8().constData(), friendly.constData(), key.get(),
                                             certificate.get(), nullptr, 0, 0, 0, 0, 0));
    const std::vector<unsigned char> der = encoded(renewed.get());
    return !der.empty() && writePrivately(path, der);
}

} // namespace

QString KySigningIdentity::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/signing/identity.p12");
}

QString KySigningIdentity::configuredFile()
{
    return QSettings().value(kFileSetting).toString();
}

// The password goes first: if the store refuses it, the file setting keeps its previous value.
bool KySigningIdentity::useFile(const QString &path, const QString &password)
{
    if (!setPassword(password))
        return false;
    QSettings().setValue(kFileSetting, path);
    return true;
}

// Without the file setting, path() and password() turn to the per-user identity. kOwnSecret is
// left alone, because the identity file made earlier still needs it.
void KySigningIdentity::useGenerated()
{
    QSettings().remove(kFileSetting);
    QSettings().remove(kPasswordSetting);
    KyCredentialStore::instance()->remove(kUserSecret);
}

QString KySigningIdentity::password()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    // No stored secret means that the per-user file, if there is one, is still under the legacy
    // password.
    if (configuredFile().isEmpty()) {
        const QString own = store->read(kOwnSecret);
        return own.isEmpty() ? legacyPassword() : own;
    }
    const QString stored = store->read(kUserSecret);
    QSettings settings;
    // Nothing is waiting to be moved. As the setting is absent, legacyPassword() gives the
    // built-in value here.
    if (!settings.contains(kPasswordSetting))
        return stored.isEmpty() ? legacyPassword() : stored;
    // A password an earlier version kept in the settings file moves to the
    // store; it stays where it is while no store keeps it across sessions.
    const QString old = settings.value(kPasswordSetting).toString();
    // A password already in the store wins over the one left in the settings.
    const QString current = stored.isEmpty() ? old : stored;
    // The write itself may find the store gone and fall back to memory.
    if (store->isPersistent() && store->write(kUserSecret, current) && store->isPersistent()) {
        qCInfo(lcIdentity) << "moved the identity password into the credential store";
        // Removed only after the write succeeded and the store still proved persistent; otherwise
        // the settings hold the only lasting copy.
        settings.remove(kPasswordSetting);
    }
    return current;
}

bool KySigningIdentity::setPassword(const QString &password)
{
    // Never in the settings file, whatever happens.
    QSettings().remove(kPasswordSetting);
    // password() reads this entry only while a file is configured; the per-user identity has an
    // entry of its own.
    return KyCredentialStore::instance()->write(kUserSecret, password);
}

// A configured file is only checked for existence, never created or changed. For the per-user
// identity, a new secret is stored first and the file brought under it afterwards; the reverse
// order could leave a file whose password is kept nowhere.
QString KySigningIdentity::path(QString *error)
{
    const QString configured = configuredFile();
    if (!configured.isEmpty()) {
        if (!QFileInfo(configured).isFile())
            return setError(error, QStringLiteral("签名证书文件不存在: %1").arg(configured));
        return configured;
    }
    const QString own = defaultPath();
    KyCredentialStore *store = KyCredentialStore::instance();
    // True only while a lasting store has no secret yet. Once one is stored, secret stays empty
    // below and an existing file is returned without being rewritten.
    const bool protectable = store->isPersistent() && store->read(kOwnSecret).isEmpty();
    QString secret;
    if (protectable) {
        // Only a store that keeps it across sessions can hold the password:
        // one held in memory only would lock the identity at the next start.
        secret = randomPassword();
        if (secret.isEmpty() || !store->write(kOwnSecret, secret) || !store->isPersistent())
            secret.clear();
    }
    if (QFileInfo(own).isFile()) {
        // Made by an earlier version, with a password everyone knows, it gets
        // a password of its own. One that no known password opens any more is
        // of no use to anybody and is made anew below.
        if (secret.isEmpty() || reprotect(own, legacyPassword(), secret))
            return own;
        qCWarning(lcIdentity) << "the signing identity does not open: making a new one";
    }
    if (secret.isEmpty() && store->read(kOwnSecret).isEmpty())
        qCWarning(lcIdentity) << "no credential store keeps the identity's password: using the configured one";
    QString reason;
    // password() returns the secret stored above, or one stored earlier whose file has since gone,
    // or else the legacy password. The new file is thus protected by what later calls will read.
    if (!create(own, userName(), password(), &reason)) {
        // The new secret protects no file now. If it stayed, password() would offer it for an old
        // file that is still under another password.
        if (!secret.isEmpty())
            store->remove(kOwnSecret);
        return setError(error, reason);
    }
    qCInfo(lcIdentity) << "made a new signing identity for" << userName();
    return own;
}

bool KySigningIdentity::create(const QString &path, const QString &commonName, const QString &password,
                               QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is limited to its owner even when it already existed, so path should lie in a
    // folder of its own. The execute right is what lets the owner enter it.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        setError(error, QStringLiteral("无法创建签名证书目录: %1").arg(folder));
        return false;
    }

    // A failed step passes null on to the next, and encoded() turns that into an empty vector. The
    // one check of der therefore covers key, certificate and container.
    OpenSslPtr<EVP_PKEY> key(EVP_RSA_gen(kKeyBits));
    OpenSslPtr<X509> certificate = key ? selfSignedCertificate(key.get(), commonName.toUtf8()) : nullptr;
    const QByteArray pass = password.toUtf8();
    const QByteArray friendly = commonName.toUtf8();
    // Zero algorithm numbers select OpenSSL's current defaults (AES-256, SHA-256 MAC).
    OpenSslPtr<PKCS12> p12(certificate ? PKCS12_create(pass.constData(), friendly.constData(), key.get(),
                                                       certificate.get(), nullptr, 0, 0, 0, 0, 0)
                                       : nullptr);
    const std::vector<unsigned char> der = encoded(p12.get());
    if (der.empty()) {
        setError(error, QStringLiteral("无法生成签名证书"));
        return false;
    }
    if (!writePrivately(path, der)) {
        setError(error, QStringLiteral("无法保存签名证书: %1").arg(path));
        return false;
    }
    return true;
}

// Looks up the effective user, then tries USER, then a fixed name, so the certificate does not get
// an empty common name.
QString KySigningIdentity::userName()
{
    // getpwuid_r puts the strings into this buffer, so the name is copied before returning. An
    // entry that does not fit is an error and leads to the fallback.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd *found = nullptr;
    // An unknown user id also returns 0 but leaves found null, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromUtf8(found->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("Quillo") : user;
}
