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
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) % 9) - 4;
            photo.setPixel(x, y, qRgb(qBound(0, x * 255 / 300 + grain, 255), qBound(0, y + grain, 255), 120));
        }
    }
    const QString picture = path + QStringLiteral(".png");
    return photo.save(picture) && QuilloTest::run(QStringLiteral("mutool"), { "convert", "-o", path, picture }) == 0;
}

} // namespace PhotoPdf
