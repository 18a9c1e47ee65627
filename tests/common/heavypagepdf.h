#ifndef HEAVYPAGEPDF_H
#define HEAVYPAGEPDF_H

#include <QString>

// A PDF whose A4 pages each hold one large photograph-like picture over the
// whole page, drawn several times over itself: drawing such a page at a
// printer's 600 dots per inch takes seconds, far longer than a thumbnail, with
// Qt PDF and with the engine alike.
namespace HeavyPagePdf {

// The picture's size in pixels.
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 5600;
// How many times each page draws it. Each time a little larger than the last,
// so that no drawing reuses the picture scaled for another: the engine
// scales the whole picture anew each time, a few tenths of a second at 600
// dots per inch.
constexpr int kDrawings = 8;

// Writes the picture beside path (its name with "_" for spaces, + ".jpg") and
// a PDF of `pages` such pages at path, through mutool create; false when that
// failed. The folder's path must hold no space.
bool make(const QString &path, int pages = 1);

} // namespace HeavyPagePdf

#endif
