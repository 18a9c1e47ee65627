#ifndef EDITFIXTURES_H
#define EDITFIXTURES_H

#include <QSizeF>
#include <QString>

class KyDocument;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// What the tests of edit objects share: their documents and the answer to the
// edit-password prompt, and a document tab to drive with the mouse.
namespace EditFixtures {

// Writes plain.pdf (pages of 595 x 842 points) into folder and, beside it,
// edit.pdf: the same file with the edit password "E" and no open password.
bool makeDocuments(const QString &folder, int pages, QString *plain, QString *editOnly);

// Answers the edit-password prompt with typed (accepted or cancelled), counting
// the prompts in prompts when given.
void answerEditPassword(const QString &typed, bool accept, int *prompts = nullptr);

// A tab (KyReader) of the document in the window, sized to size; null, with a
// warning, when it cannot be made. The caller owns it.
QQuickItem *showReader(QQmlEngine *engine, QQuickWindow *window, KyDocument *document, const QSizeF &size);

} // namespace EditFixtures

#endif
