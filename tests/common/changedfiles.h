#ifndef CHANGEDFILES_H
#define CHANGEDFILES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What another program does to a document's file while the program has it
// open, and the files such tests need.
namespace ChangedFiles {

// A one-page PDF showing `label`, over `bytes` long: a stream of random bytes
// that the page keeps (under a key of its own, drawn by nobody) pads it, so
// that the program reads it from disk as pages need it rather than whole.
bool makePaddedPdf(const QString &path, const QString &label, qint64 bytes);

// Writes `bytes` into the file at `path` in place, as `cp` does over an
// existing file: the same file (inode), truncated and written.
bool overwriteInPlace(const QString &path, const QByteArray &bytes);

// Replaces the file at `path` by a new one holding `bytes`, as `mv` does: a
// file written beside it and renamed over it.
bool replaceByRename(const QString &path, const QByteArray &bytes);

// The whole file; empty when it cannot be read.
QByteArray contents(const QString &path);

// The subtypes of the annotations of every page, page by page, as pikepdf
// reads them ("/Square", "/Text" ...); one line saying so when pikepdf fails.
QStringList annotSubtypes(const QString &path);

} // namespace ChangedFiles

#endif
