#ifndef MENUCLICKING_H
#define MENUCLICKING_H

#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace MenuClicking {

// Clicks the title of the window's menu bar menu, then its entry with the
// text, with the mouse as a user does; false (with a warning saying why)
// when the menu did not open or the entry is missing or disabled.
bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText);

// The menu's entry with the text, or null.
QQuickItem *entryOf(QObject *menu, const QString &text);

// The same for an entry of a submenu ("文件" > "创建" > "从文件创建PDF..."):
// the pointer rests on the submenu's title until the submenu opens, then
// clicks the entry.
bool clickSubEntry(QQuickWindow *window, const QString &menuTitle, const QString &subMenuTitle,
                   const QString &entryText);

} // namespace MenuClicking

#endif
