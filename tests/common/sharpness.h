#ifndef SHARPNESS_H
#define SHARPNESS_H

#include <QImage>
#include <QRect>
#include <QString>

// How sharp the reader draws text, measured against poppler: a region of a
// page as the window shows it and the same region drawn by pdftoppm at the same
// pixel size. Text shrunk or stretched on its way to the screen turns grey, and
// loses dark pixels; text drawn pixel for pixel keeps about as many as poppler's.
namespace Sharpness {

// A page of dense text (Helvetica and Times at 9 to 12 points) on US Letter.
bool makeTextPage(const QString &path);

// Pixels darker than mid-grey.
int darkPixels(const QImage &image);

// The region (in pixels, origin at the page's top left) of a page drawn by
// pdftoppm at the resolution, in grey; null when pdftoppm failed.
QImage pdftoppmRegion(const QString &pdf, int page, double dpi, const QRect &region);

} // namespace Sharpness

#endif
