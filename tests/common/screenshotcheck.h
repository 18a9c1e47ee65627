#ifndef SCREENSHOTCHECK_H
#define SCREENSHOTCHECK_H

#include <QImage>
#include <QString>

// What the screenshot tests share: the check that a state was drawn, and
// keeping the image as a PNG when QUILLO_SCREENSHOT_DIR names a folder.
namespace ScreenshotCheck {

// The image holds more than a few colours: something was drawn.
bool looksDrawn(const QImage &image);

// Saves the image as <name>.png in QUILLO_SCREENSHOT_DIR when it is set; returns the image.
QImage keep(const QImage &image, const QString &name);

} // namespace ScreenshotCheck

#endif
