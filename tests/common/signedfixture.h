#ifndef SIGNEDFIXTURE_H
#define SIGNEDFIXTURE_H

#include <QList>
#include <QString>

// A signed file as other programs leave one, for the tests of what page
// operations do with signatures: one page with two signature fields, the first
// signed (PKCS#7 with a timestamp from a loopback authority) and locking the
// others, which its signing made read-only.
namespace SignedFixture {

struct Made
{
    QString path;        // the signed file
    QString signedField; // the name of the signed field
    QString otherField;  // the name of the unsigned one
};

// Makes the certificates, the authority and the file in folder (which must
// exist); false, with the failing step in *error, when one failed. pdfsig
// finds the signature valid.
bool make(const QString &folder, Made *made, QString *error);

// Signs the signature fields (object numbers on page 0) of `input` into
// `output` with an identity made in `folder` and a timestamp from a loopback
// authority started for it; false, with the failing step in *error, when one
// failed.
bool signWithTestIdentity(const QString &folder, const QString &input, const QString &output,
                          const QList<int> &fields, QString *error);

// A pikepdf script (argv[1] the file) printing, as JSON, what a file holds of
// signatures: "fields" (name, and whether each has a value, an appearance, a
// lock, is read-only), "byteRanges" (objects still carrying one), "perms"
// (the catalog's /Perms) and "sigFlags".
extern const char kReadSignatures[];

} // namespace SignedFixture

#endif
