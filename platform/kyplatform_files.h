#ifndef KYPLATFORM_FILES_H
#define KYPLATFORM_FILES_H

#include <QByteArray>
#include <QString>

namespace KyPlatform {

// The largest document the program reads, in bytes.
constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;

// Opens a file for reading without ever blocking: a FIFO, a device or a link
// to one is refused, as is a file larger than limit, judged on the opened
// descriptor (not the name). Returns the descriptor, which the caller closes,
// or -1 with the reason in *error.
int openRegularFile(const QString &path, qint64 limit, QString *error);

// Reads a regular file of at most limit bytes whole (see openRegularFile). A
// file that grows while it is read is read up to the size it had when opened.
bool readRegularFile(const QString &path, qint64 limit, QByteArray *bytes, QString *error);

} // namespace KyPlatform

#endif
