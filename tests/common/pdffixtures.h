#ifndef PDFFIXTURES_H
#define PDFFIXTURES_H

#include <QString>
#include <QStringList>

// PDF files made at test time with outside tools (mutool, qpdf, pikepdf).
namespace PdfFixtures {

// Three pages: 612 x 792; 842 x 595 with /Rotate 90; 595 x 842 with a crop box
// of 300 x 400. Each shows the text "Page N".
bool makeMixedPages(const QString &path);

// Adds a nested outline to a file in place: "Chapter 1" (page 0) with
// "Section 1.1" (page 1) holding "Detail" (page 2), then an untitled entry
// (page 1) and "Chapter 2" (page 2).
bool addNestedOutline(const QString &path);

// Encrypts src into dst with qpdf. bits: 40 (RC4, revision 2), 128 (RC4 or AES
// with aes true), 256 (AES, revision 6; revision5 forces revision 5).
bool encrypt(const QString &src, const QString &dst, const QString &user, const QString &owner, int bits,
             bool aes = false, bool revision5 = false);

// Damages a file in place: its table of objects made unreadable, so that the
// engine rebuilds it, and, when `stray` is given, an object numbered 6,553,001
// added with that body (the engine's rebuilt table then has that many
// entries). Its objects and their encryption stay as they were.
bool damage(const QString &path, const QByteArray &stray = QByteArray());

// The text of a page (1-based) as mutool extracts it, with the password given.
QString pageText(const QString &path, int page, const QString &password = QString());

// True when qpdf says the file opens without a password.
bool opensWithoutPassword(const QString &path);

} // namespace PdfFixtures

#endif
