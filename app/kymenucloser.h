#ifndef KYMENUCLOSER_H
#define KYMENUCLOSER_H

// A menu entry that opens a modal dialog runs the dialog's event loop from
// inside its own handler, before the menu has closed; the menu would stay
// drawn over the dialog until the dialog ends. Modal runs close the open
// menus of every window first. GUI thread only.
namespace KyMenuCloser {

// Closes every menu (and submenu) open in the application's Quick windows.
void closeOpenMenus();

} // namespace KyMenuCloser

#endif
