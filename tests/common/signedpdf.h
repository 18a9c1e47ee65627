#ifndef SIGNEDPDF_H
#define SIGNEDPDF_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Engine-level signing for tests, and reading signatures back from the saved bytes
// without the engine, so that what is checked is the file itself.
namespace SignedPdf {

// Writes a PDF of one page with unsigned signature fields at the given rectangles
// (page space, "x0 y0 x1 y1"); fills the fields' object numbers.
bool makeFieldPdf(const QString &path, const QStringList &rects, QList<int> *fields, QString *error);

struct SignRequest
{
    QString picture;
    QString identity;
    QString identityPassword;
    QString tsaHost = QStringLiteral("127.0.0.1");
    int tsaPort = 0;
    QString tsaPath = QStringLiteral("/Timestamp/rfctime.do");
    QString documentPassword; // handed to the signing
    QString openPassword;     // opens the input first, as the document core does
};

// Opens input, signs the fields (object numbers on page 0) with rv_sign_widget_by_xref
// and saves incrementally to output. On failure output is removed and *error holds
// the engine's message.
bool signAndSave(const QString &input, const QString &output, const QList<int> &fields, const SignRequest &request,
                 QString *error);

struct Signature
{
    QList<qint64> byteRange;
    QByteArray pkcs7;      // DER, as long as its own header says
    QByteArray signedData; // the bytes the byte ranges cover
    int hexDigits = 0;     // length of the /Contents hex string
};

// Every signature value in the file, in file order.
QList<Signature> signatures(const QByteArray &file);

// Checks one signature with outside tools, working in the folder workDir: the
// PKCS#7 verifies with `openssl cms -verify` over exactly the signed bytes
// against caCert, its digest is SHA-256, it carries the signer and the CA of
// its chain, and it holds a timestamp token exactly when expectToken, which
// then verifies with `openssl ts -verify` over the signature value (tsaCert is
// the authority's certificate). Empty when all holds, else what failed.
QString verify(const Signature &signature, const QString &workDir, const QString &caCert, const QString &tsaCert,
               bool expectToken);

// A handwritten-looking signature in blue on a transparent ground, as a PNG
// file; false when it could not be written.
bool makeSignaturePicture(const QString &path);

// `pdfsig -nocert` on the file: its whole report.
QByteArray pdfsig(const QString &path);

} // namespace SignedPdf

#endif
