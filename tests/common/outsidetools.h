#ifndef OUTSIDETOOLS_H
#define OUTSIDETOOLS_H

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

// Checks of written PDF files through tools we did not write (qpdf, poppler),
// and small hand-made fixtures.
namespace OutsideTools {

// qpdf --check passes without errors or warnings; its output goes to *report.
bool qpdfCheck(const QString &path, QString *report = nullptr, const QString &password = QString());

// The text inside the crop box of one page (1-based) through pdftotext,
// whitespace simplified.
QString pageText(const QString &path, int page);

// The crop box of one page (1-based) rendered by pdftoppm at the given
// resolution, in RGB;
// a null image when that failed.
QImage renderPage(const QString &path, int page, int dpi = 72);

// The peak signal-to-noise ratio of two images of the same size in dB
// (100 when they are equal, -1 when the sizes differ).
double psnr(const QImage &a, const QImage &b);

// The page count poppler reports, or -1.
int pageCount(const QString &path);

// The rotation of one page (1-based) as pdfinfo reports it, or -1.
int pageRotation(const QString &path, int page);

// One page box ("MediaBox", "CropBox" ...) of a page (1-based) through pdfinfo -box,
// as its four numbers; empty when it could not be read.
QList<double> pageBox(const QString &path, int page, const QString &box);

// qpdf --json with the given key ("acroform", "pages" ...).
QJsonDocument qpdfJson(const QString &path, const QString &key, const QString &password = QString());

// Writes a PDF made of the given objects, numbered from 1 in order, with a
// correct cross-reference table. Object 1 must be the catalog.
bool writeRawPdf(const QString &path, const QList<QByteArray> &objects);
// The same file's bytes.
QByteArray rawPdf(const QList<QByteArray> &objects);

// The text of a stream object with the given dictionary entries and data.
QByteArray pdfStream(const QByteArray &dict, const QByteArray &data);

// A PDF whose pages show the given labels (one page each), through mutool create.
bool makeLabelledPdf(const QString &path, const QStringList &labels,
                     const QString &mediaBox = QStringLiteral("0 0 300 400"));

// Encrypts a file with qpdf (AES-256) with the given user and owner passwords.
bool encryptPdf(const QString &in, const QString &out, const QString &userPassword,
                const QString &ownerPassword);

// SHA-256 of a file's bytes, empty when it cannot be read.
QByteArray fileHash(const QString &path);

} // namespace OutsideTools

#endif
