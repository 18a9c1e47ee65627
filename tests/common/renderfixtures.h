#ifndef RENDERFIXTURES_H
#define RENDERFIXTURES_H

#include <QImage>
#include <QString>
#include <QStringList>

class KyDocument;
class QObject;

// Documents for the rendering, text and selection tests, made at test time with
// mutool, and small helpers around them.
namespace RenderFixtures {

// One page per entry of pages, each a mutool create page text (its %%MediaBox,
// %%Font lines and content stream).
bool makePages(const QString &path, const QStringList &pages);

// A page of w x h points (fractions kept) filled with one colour (r g b from 0 to 1).
bool makeColourPage(const QString &path, double w, double h, const QString &rgb);

// A 612 x 792 page with text, lines and filled shapes in several colours.
bool makeDrawing(const QString &path);

// Three lines of 12-point Courier (7.2 points a character) at x 72, baselines
// 700, 680 and 660: "Hello world. Next words here", "The second line of text
// here", "A third line closes the page".
bool makeThreeLines(const QString &path);

// A document opened on the base engine context, owned by owner; null on failure.
KyDocument *open(const QString &path, QObject *owner);

// The page (1-based) as mutool draws it at dpi, as an RGB image.
QImage mutoolDraw(const QString &path, int page, int dpi);

// Mean absolute difference per channel (0..255) of a against the part of b at
// offset (dx, dy), over the area both cover; -1 when they do not overlap.
double meanAbsDiff(const QImage &a, const QImage &b, int dx, int dy);

} // namespace RenderFixtures

#endif
