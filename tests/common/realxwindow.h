#ifndef REALXWINDOW_H
#define REALXWINDOW_H

class QWindow;
class RealXServer;

// What the window tests on a real X server do with the main window itself.
namespace RealXWindow {

// Maximises the window as a user does, by a double click on its title bar
// once it has stopped moving into its place on the screen; true when it
// fills the 1600x1000 screen then (1500x900 at least).
bool maximise(const RealXServer &x, QWindow *window);

} // namespace RealXWindow

#endif
