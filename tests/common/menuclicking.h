#ifndef MENUCLICKING_H
#define MENUCLICKING_H

#include <QPoint>
#include <QString>

#include <functional>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace MenuClicking {

// A click at a point of the window, made some other way than by the window's
// own events (the pointer of a real X server); false when it could not be made.
using Clicker = std::function<bool(const QPoint &windowPoint)>;

// Clicks the title of the window's menu bar menu, then its entry with the
// text, with the mouse as a user does; false (with a warning saying why)
// when the menu did not open or the entry is missing or disabled.
bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText);
// The same with the clicks, the title's and the entry's, made by `clicker`.
bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText, const Clicker &clicker);

// The menu's entry with the text, or null.
QQuickItem *entryOf(QObject *menu, const QString &text);

// The same for an entry of a submenu ("文件" > "创建" > "从文件创建PDF..."):
// the pointer rests on the submenu's title until the submenu opens, then
// clicks the entry.
bool clickSubEntry(QQuickWindow *window, const QString &menuTitle, const QString &subMenuTitle,
                   const QString &entryText);

} // namespace MenuClicking

#endif
