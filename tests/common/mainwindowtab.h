#ifndef MAINWINDOWTAB_H
#define MAINWINDOWTAB_H

#include <QString>
#include <QStringList>

class KyDocument;
class QObject;

namespace MainWindowTab {

// Opens the files in the main window as its own ways in do (preOpenFile) and
// waits until every one of them was read: opened in its tab, refused, or
// waiting for its password. The document of the first file when it opened,
// else null.
KyDocument *open(QObject *mainWindow, const QStringList &paths);
inline KyDocument *open(QObject *mainWindow, const QString &path) { return open(mainWindow, QStringList{ path }); }

// Waits until no file waits for its turn to open in the main window and no
// tab waits for its file; false when one still does after a minute.
bool waitForOpens(QObject *mainWindow);

// Writes a fresh PDF of the given pages at path (replacing any file there) and
// opens it in a new tab of the main window; the tab's document, or null.
KyDocument *openNew(QObject *mainWindow, const QString &path, int pages);

} // namespace MainWindowTab

#endif
