#ifndef MENUCLICKING_H
#define MENUCLICKING_H

#include <QString>

class QQuickWindow;

namespace MenuClicking {

// Clicks the title of the window's menu bar menu, then its entry with the
// text, with the mouse as a user does; false (with a warning saying why)
// when the menu did not open or the entry is missing or disabled.
bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText);

} // namespace MenuClicking

#endif
