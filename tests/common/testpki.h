#ifndef TESTPKI_H
#define TESTPKI_H

#include <QString>

// Certificates made for a test with the openssl command line: a CA, a timestamp
// authority's certificate (extendedKeyUsage critical timeStamping) with the
// configuration `openssl ts -reply` needs, and a signer identity in PKCS#12 form.
struct TestPki
{
    QString dir;
    QString caCert;
    QString tsaCert;
    QString signerCert;
    QString signerP12;      // AES-protected, with the CA in its chain
    QString legacyP12;      // the same, protected with RC2-40 and 3DES
    QString noNameP12;      // a signer whose subject has no common name
    QString password;

    // Makes everything in dir; false (with the failing step in *error) on failure.
    bool make(const QString &dir, QString *error);

    // A signer identity whose certificate chain is padded with count more CA
    // certificates, so that its signature outgrows the reserved space.
    bool makeLargeIdentity(const QString &path, int count, QString *error);
};

#endif
