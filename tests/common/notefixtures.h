#ifndef NOTEFIXTURES_H
#define NOTEFIXTURES_H

#include <QRectF>
#include <QString>

class KyDocument;
class KySignData;

namespace NoteFixtures {

// A new note (a text annotation by "tester") with text on the page of doc,
// placed in rect (PDF points), as the note tool leaves it: not saved yet. The
// document owns it.
KySignData *addNote(KyDocument &doc, int page, const QString &text, const QRectF &rect = QRectF(40, 40, 20, 20));

} // namespace NoteFixtures

#endif
