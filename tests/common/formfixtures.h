#ifndef FORMFIXTURES_H
#define FORMFIXTURES_H

#include <QString>
#include <QStringList>

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;
typedef struct pdf_obj pdf_obj;

// Form fields of every kind written into an engine document for the form tests.
namespace FormFixtures {

// The object numbers of the fields written by writeAllKinds.
struct Written
{
    int text = 0;        // "name": multi-line, max 20, tooltip, red text, value "Alice"
    int number = 0;      // "amount": number format without format text, value "1234.5"
    int date = 0;        // "date": date format yyyy/mm/dd, value "2024/01/31"
    int signature = 0;   // "sign": unsigned signature field, blue border
    int imageButton = 0; // "photo": image button showing the picture
    int checkBox = 0;    // "agree": checked
    int radioYes = 0;    // "choice" / "yes"
    int radioNo = 0;     // "choice" / "no", switched on
    int combo = 0;       // "city": Paris, Rome; Rome chosen
    int list = 0;        // "fruits": a, b, c; b chosen
    QList<int> all() const
    {
        return { text, number, date, signature, imageButton, checkBox, radioYes, radioNo, combo, list };
    }
};

// A small opaque PNG picture; false when it could not be written.
bool makePicture(const QString &path);

// A new array of text strings for the choice writers.
pdf_obj *textArray(fz_context *ctx, pdf_document *doc, const QStringList &texts);

// Writes one field of every kind on the page; false when a writer failed.
bool writeAllKinds(fz_context *ctx, pdf_document *doc, int page, const QString &picture, Written *written);

} // namespace FormFixtures

#endif
