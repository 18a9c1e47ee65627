#ifndef KYPICTUREPLACEMENT_H
#define KYPICTUREPLACEMENT_H

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// Where a picture lands when it is placed on a page, in the page view's pixels:
// a fifth of the view's width with the picture's proportions, scaled down when
// that would not fit in the view, and moved back inside the view from the point
// under the pointer. Empty for an empty picture or view.
QRectF kyPlacedPictureRect(const QPointF &point, const QSize &picture, const QSizeF &viewSize);

// Whether the file decodes as a picture, reading it fully (within Qt's image
// allocation limit). The picture's size goes to size when it does.
bool kyPictureDecodes(const QString &path, QSize *size = nullptr);

#endif
