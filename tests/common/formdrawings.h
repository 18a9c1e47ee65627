#ifndef FORMDRAWINGS_H
#define FORMDRAWINGS_H

#include <QJsonObject>
#include <QRectF>
#include <QString>

// What a file holds of its form widgets' drawings, read with pikepdf, and what
// poppler draws of a widget: the checks that a form's own appearance states
// outlive the program's changes.
namespace FormDrawings {

// The widgets of the first page by the full name of their field ("agree"), or
// of a field with several widgets by the name and the widget's place among
// them on the page ("colour#1"); each {"AS": its state, "V": its field's
// value, "drawings": {"N/Yes": SHA-256 of the stream's raw bytes, ...},
// "fonts": [the drawings that show text in a font]}. An empty object when
// pikepdf failed.
QJsonObject widgets(const QString &path);

// The share (0 to 1) of dark pixels that pdftoppm draws inside the rectangle
// of the first page (PDF points, origin at the bottom left) shrunk by inset on
// every side; -1 when the page could not be drawn.
double inkIn(const QString &path, const QRectF &rect, qreal inset);

// How much of a frame pdftoppm draws round the rectangle of the first page
// (PDF points, origin at the bottom left): for each side, the share of the
// points along it with a dark pixel within `depth` points inside the side; the
// least of the four (1 for a frame all round, near 0 for none), or -1 when the
// page could not be drawn.
double frameAround(const QString &path, const QRectF &rect, qreal depth);

} // namespace FormDrawings

#endif
