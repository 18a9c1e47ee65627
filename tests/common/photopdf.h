#ifndef PHOTOPDF_H
#define PHOTOPDF_H

#include <QString>

// A one-page PDF whose page is a photograph-like picture (a gradient with
// grain), which a JPEG encoding makes smaller: what a smaller copy works on.
namespace PhotoPdf {

// Writes the picture beside path (as path + ".png") and the PDF at path,
// through mutool convert; false when that failed.
bool make(const QString &path);

// A one-page PDF whose page is a large picture (4000 by 3000, smooth) stored as
// JPEG at a low quality: encoding it again takes a while on any machine and
// makes it no smaller, so it is kept as it is. Written like make().
bool makeLarge(const QString &path);

} // namespace PhotoPdf

#endif
