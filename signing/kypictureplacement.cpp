/*
 * Works out where a placed picture lands in the view, and tests whether a file decodes as a
 * picture.
 */
#include "kypictureplacement.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>

QRectF kyPlacedPictureRect(const QPointF &point, const QSize &picture, const QSizeF &viewSize)
{
    if (picture.isEmpty() || viewSize.isEmpty())
        return QRectF();
    // A fifth of the view width, in whole pixels, then no taller than the view.
    double width = std::max(1, int(viewSize.width()) / 5);
    double height = double(picture.height()) * width / picture.width();
    // In an 800 x 600 view a 100 x 1000 picture starts as 160 x 1600; the width becomes 160 * 600
    // / 1600 = 60 and the height 600.
    if (height > viewSize.height()) {
        width *= viewSize.height() / height;
        height = viewSize.height();
    }
    // std::clamp needs an upper bound not below the lower one, hence the inner max.
    const double x = std::clamp(point.x(), 0.0, std::max(0.0, viewSize.width() - width));
    const double y = std::clamp(point.y(), 0.0, std::max(0.0, viewSize.height() - height));
    return QRectF(x, y, width, height);
}

bool kyPictureDecodes(const QString &path, QSize *size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return false;
    // Taken after the automatic transform, so a picture turned by its metadata reports its turned
    // size.
    if (size)
        *size = image.size();
    return true;
}
