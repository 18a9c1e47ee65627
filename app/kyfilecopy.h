#ifndef KYFILECOPY_H
#define KYFILECOPY_H

#include <QString>

// Copies of files (fonts from the program's resources, above all) that the
// engine reads by path. Any thread; callers keep to their own folders.
namespace KyFileCopy {

// The copy of source (a file or a ":/" resource) in folder, under the source's
// own file name. A copy already there is kept only when its size and SHA-256
// equal the source's; otherwise it is written again through a temporary file
// and a rename, so no reader meets half a file. Empty when the source cannot
// be read or the copy cannot be written.
QString copyWhenChanged(const QString &source, const QString &folder);

} // namespace KyFileCopy

#endif
