#ifndef SCREENGRAB_H
#define SCREENGRAB_H

#include <QImage>
#include <QString>

class QObject;
class QWidget;

// The screenshot tests' drawing of a window. With QUILLO_SCREENSHOT_DIR set,
// every grab is also kept there as name + ".png" (scripts/screenshots.sh).
namespace ScreenGrab {

// Waits waitMs (images load, popups open, pages render), then draws the
// window; a null image when it is not a Quick window.
QImage grab(QObject *window, const QString &name, int waitMs = 300);

// The same for a widget window (a dialog of the platform's kind): waits
// waitMs, then draws it.
QImage grabWidget(QWidget *widget, const QString &name, int waitMs = 300);

// The image holds more than a few colours: something was drawn.
bool looksDrawn(const QImage &image);

// Copies the real manual scripts/screenshots.sh names (the sample when it names
// none) into folder as "用户手册.pdf", so the tab shows a Chinese file name;
// the copy's path, or empty when it could not be made.
QString copyManual(const QString &folder);

} // namespace ScreenGrab

#endif
