#ifndef KYINSTALLERVERIFIER_H
#define KYINSTALLERVERIFIER_H

#include <QByteArray>
#include <QString>

// Checks of a downloaded installer. The MD5 digest is the update service's
// integrity check; only the detached signature, made with the maker's private
// key over SHA-256 of the file, says who made it.
namespace KyInstallerVerifier {

// True when the file's MD5, as 32 lower-case hexadecimal digits, equals
// expected byte for byte (an upper-case digest never matches).
bool md5Matches(const QString &path, const QByteArray &expected);

// True when signature (raw bytes, RSA or EC) verifies over the file's SHA-256
// with the public key in publicKeyPem (PEM "PUBLIC KEY").
bool signatureValid(const QString &path, const QByteArray &signature, const QByteArray &publicKeyPem);

} // namespace KyInstallerVerifier

#endif
