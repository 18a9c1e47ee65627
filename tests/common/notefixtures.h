#ifndef NOTEFIXTURES_H
#define NOTEFIXTURES_H

#include <QRectF>
#include <QString>
#include <QStringList>

class KyDocument;
class KySignData;

namespace NoteFixtures {

// A new note (a text annotation by "tester") with text on the page of doc,
// placed in rect (PDF points), as the note tool leaves it: not saved yet. The
// document owns it.
KySignData *addNote(KyDocument &doc, int page, const QString &text, const QRectF &rect = QRectF(40, 40, 20, 20));

// The /Contents of the saved file's notes (/Text annotations), page by page in
// /Annots order, as pikepdf reads them with the password given; one line
// saying so when pikepdf fails.
QStringList savedNoteTexts(const QString &path, const QString &password = QString());

} // namespace NoteFixtures

#endif
