#ifndef REALXWINDOW_H
#define REALXWINDOW_H

#include <QRect>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;
class QWindow;
class RealXServer;

// Steps on the windows of a real X server that the window tests share: the
// window manager asked to maximise a window, the mouse of the server on an
// item or a menu of the menu bar, and the wait until something on the screen
// stops moving.
namespace RealXWindow {

// Maximises the window as a user does, with a double click on its title bar
// once the window has stopped moving into its place; true once it fills most
// of the 1600x1000 screen.
bool maximise(const RealXServer &x, QWindow *window);

// A left click at the middle of the item, on the screen.
bool click(const RealXServer &x, QQuickItem *item);

// Clicks the title of the window's menu bar menu, then its entry with the
// text, both with the server's mouse; false (with a warning saying why) when
// the menu did not open or the entry is missing or disabled.
bool clickMenuEntry(const RealXServer &x, QQuickWindow *window, const QString &menuTitle, const QString &entryText);

// What where() returns once it has stayed the same for a few tenths of a
// second, within ten seconds; a null rectangle when it kept changing.
QRect settled(const std::function<QRect()> &where);

// Clicks into the window's item with the object name once it stands still,
// selects what it holds once it has the keyboard (Ctrl+A) and types the text
// over it; true once the item's text is the text. False (with a warning
// saying which step failed) otherwise.
bool typeInto(const RealXServer &x, QQuickWindow *window, const QString &name, const QString &text);

// The program's top-level window with the title, once it shows (within ten
// seconds) and is exposed; null when none came.
QQuickWindow *shownWindow(const QString &title);

// Types the text a character at a time, each until shown() (the text where
// it is typed) ends with it, as a user types again a key that did not come
// out: xdotool types a character no keyboard map holds by mapping it to a
// spare key first, and the server may drop the first press after a new
// mapping. A press that only came late, after it was typed again, is taken
// back. False (with a warning) when a character never showed.
bool typeEach(const RealXServer &x, const QString &text, const std::function<QString()> &shown);

} // namespace RealXWindow

#endif
