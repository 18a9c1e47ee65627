#ifndef KYPLATFORM_FILES_H
#define KYPLATFORM_FILES_H

#include <QString>

namespace KyPlatform {

// The largest document the program reads, in bytes.
constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;
// Documents up to this size are read into memory whole; larger ones are read
// from their file as they are needed.
constexpr qint64 kDocumentInMemoryBytes = qint64(32) << 20;

// Opens a file for reading without ever blocking: a FIFO, a device or a link
// to one is refused, as is a file larger than limit, judged on the opened
// descriptor (not the name). Returns the descriptor, which the caller closes,
// and its size in *size when given; or -1 with the reason in *error.
int openRegularFile(const QString &path, qint64 limit, QString *error, qint64 *size = nullptr);

// What a path names, as far as reading it as a file goes.
enum class PathKind {
    RegularFile,  // a file the process may read, through links or not
    Missing,      // nothing of that name
    BrokenLink,   // a link to nothing
    LinkLoop,     // links that lead back to themselves
    Directory,
    SpecialFile,  // a FIFO, a device or a socket
    NoPermission, // there, but not for this user to read
    Unreadable,   // any other failure to look it up
};

// What path names, found without opening it (a FIFO is never opened here).
PathKind pathKind(const QString &path);

// Reads up to size bytes from the descriptor into data; returns how many were
// read (fewer when the file ended sooner), or -1 on a read error.
qint64 readFully(int fd, char *data, qint64 size);

// A file that lives in memory only, empty, open for reading and writing, and
// closed in every program this one starts unless it is handed over; -1 with
// errno set when none can be made. The caller closes it.
int memoryFile(const char *name);

} // namespace KyPlatform

#endif
