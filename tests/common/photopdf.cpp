/*
 * Draws a synthetic picture, saves it beside the target and has mutool convert wrap it into a PDF;
 * when saving fails, mutool is not started.
 */
#include "photopdf.h"

#include "quillotest.h"

#include <QImage>

namespace PhotoPdf {

bool make(const QString &path)
{
    QImage photo(300, 200, QImage::Format_RGB888);
    quint32 seed = 3;
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            // The fixed seed and wrapping unsigned arithmetic give the same grain on every run: a
            // remainder of 0 to 8, less 4, shifts red and green by -4 to 4.
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) % 9) - 4;
            photo.setPixel(x, y, qRgb(qBound(0, x * 255 / 300 + grain, 255), qBound(0, y + grain, 255), 120));
        }
    }
    const QString picture = path + QStringLiteral(".png");
    return photo.save(picture) && QuilloTest::run(QStringLiteral("mutool"), { "convert", "-o", path, picture }) == 0;
}

bool makeLarge(const QString &path)
{
    constexpr int width = 4000;
    constexpr int height = 3000;
    QImage photo(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Writing the three bytes of each pixel directly avoids twelve million setPixel() calls.
        uchar *line = photo.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar(x * 255 / width);
            line[3 * x + 1] = uchar(y * 255 / height);
            line[3 * x + 2] = uchar((x + y) * 255 / (width + height));
        }
    }
    // mutool keeps a JPEG's own data in the PDF.
    const QString picture = path + QStringLiteral(".jpg");
    return photo.save(picture, "JPEG", 30) && QuilloTest::run(QStringLiteral("mutool"), { "convert", "-o", path, picture }) == 0;
}

} // namespace PhotoPdf
