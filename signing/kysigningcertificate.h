#ifndef KYSIGNINGCERTIFICATE_H
#define KYSIGNINGCERTIFICATE_H

#include <QDateTime>
#include <QString>

// What the preferences show of a signing identity, read from its PKCS#12 file:
// the subject's common name and organisation, the issuer's common name and the
// validity. Reading it is also the check that a chosen file can sign: it must
// open with the password and hold a private key with its certificate.
struct KySigningCertificate
{
    QString commonName;
    QString organisation;
    QString issuer;
    QDateTime validFrom;
    QDateTime validTo;
    bool selfSigned = false;

    // Reads the identity in path protected by password. False, with a message
    // for the user in *error, when the file cannot be read, is not a PKCS#12
    // file, the password is wrong, or it holds no private key or no
    // certificate belonging to that key.
    static bool read(const QString &path, const QString &password, KySigningCertificate *out, QString *error);
};

#endif
