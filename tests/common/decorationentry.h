#ifndef DECORATIONENTRY_H
#define DECORATIONENTRY_H

#include <QList>
#include <QString>

class KyDocument;
class QQuickItem;
class QQuickWindow;

// Reaching the watermark and header/footer windows from a main window as a
// user does: the tab's edit bar, shown and clicked with the mouse, and the
// windows those clicks open.
namespace DecorationEntry {

// Clicks the middle of the item with the left button.
void click(QQuickItem *item);

// The edit bar of the document's tab in the main window, shown by clicking the
// tab's "编辑" button when it is hidden; null when the tab has none.
QQuickItem *showEditBar(QQuickWindow *mainWindow, KyDocument *doc);

// Shows the edit bar and clicks its tool with the object name; false when either is missing.
bool clickTool(QQuickWindow *mainWindow, KyDocument *doc, const QString &tool);

// The visible watermark and header/footer windows.
QList<QQuickWindow *> openWindows();

// The one such window once it is shown, or null (none, or more than one).
QQuickWindow *waitForWindow();

// The item of a window with the object name.
QQuickItem *find(QQuickWindow *window, const QString &name);

// Clicks into a text field of a window and types the text; false when the
// field is missing or takes no focus.
bool typeInto(QQuickWindow *window, const QString &field, const QString &text);

} // namespace DecorationEntry

#endif
