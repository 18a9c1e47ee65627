#ifndef LONGDOCUMENTS_H
#define LONGDOCUMENTS_H

#include <QString>

// Documents long enough that walking all their pages takes a while, made at
// test time: what a long action of the window works through.
namespace LongDocuments {

// A thousand pages of dense text, in eight kinds that repeat, then pictures
// of their own (photograph-like, which a compressed copy makes smaller) on
// 120 pages, and large pictures that a compressed copy takes seconds to encode
// again on 20 more. Made in `work` (a folder) with mutool and qpdf;
// false when that failed.
bool makeTextAndPictures(const QString &path, const QString &work);

} // namespace LongDocuments

#endif
