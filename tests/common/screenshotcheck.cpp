/*
 * Decides from a sparse sample of pixels whether an image shows real content, and passes images
 * through while saving them on request.
 */
#include "screenshotcheck.h"

#include <QDir>
#include <QSet>

namespace ScreenshotCheck {

bool looksDrawn(const QImage &image)
{
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    // A blank window with up to three sampled colours, such as background, border and text, still
    // counts as not drawn.
    return colours.size() > 3;
}

QImage keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + ".png"));
    }
    return image;
}

} // namespace ScreenshotCheck
