#ifndef PAGELEFTOVERS_H
#define PAGELEFTOVERS_H

#include <QJsonObject>
#include <QString>

// A form whose second page is the one a user takes out, and what a file
// written afterwards still holds of that page, read with pikepdf and qpdf.
namespace PageLeftovers {

// Four pages showing "PAGE 1" .. "PAGE 4". Page 2 holds the text field
// txt_p2 filled with "ROT", the ticked check box chk_p2, the field nop_p2
// ("hidden") whose widget names no page, the first button of the radio group
// "radio" (chosen), one of the two widgets of the field "shared" (the other on
// page 4) and a note "secret note" with a pop-up and a reply "secret reply".
// Page 1 holds txt_p1 and a link to page 2; page 3 the other radio button,
// txt_p3, a link and a button that both go to page 2. The catalog goes to page
// 2 by a named destination, its opening view and a structure element; txt_p2
// is in the calculation order. With `signatureField`, page 1 holds the empty
// signature field sig_p1 too.
bool make(const QString &path, bool signatureField = false);

// The same with sig_p1 signed (PKCS#7 with a timestamp from a loopback
// authority), at `path`; the certificates and the first file go into
// `folder`. False, with the failing step in *error, when one failed.
bool makeSigned(const QString &folder, const QString &path, QString *error);

// What the file holds (the password opens it when given), as JSON:
// "pages" (count), "fields" (full name -> [value, [page of each widget, -1
// outside the page tree]], a signature's value read as "signature"), "co" (names), "dests" (names), "openAction" (page,
// -1 outside, null without one), "links" (for each annotation of a page with a
// destination: its page, -1 outside), "strayPages" (page objects outside the
// page tree), "qdf" (of "PAGE 2", "ROT", "secret", "hidden": those that the
// file as qpdf rewrites it holds) and "raw" (the same, in the file's bytes).
QJsonObject read(const QString &path);

} // namespace PageLeftovers

#endif
