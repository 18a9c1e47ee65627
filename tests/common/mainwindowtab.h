#ifndef MAINWINDOWTAB_H
#define MAINWINDOWTAB_H

#include <QString>

class KyDocument;
class QObject;

namespace MainWindowTab {

// Writes a fresh PDF of the given pages at path (replacing any file there) and
// opens it in a new tab of the main window; the tab's document, or null.
KyDocument *openNew(QObject *mainWindow, const QString &path, int pages);

} // namespace MainWindowTab

#endif
