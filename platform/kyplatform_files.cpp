/*
 * Opens, classifies and reads files through POSIX calls, for callers that work with raw
 * descriptors. Problems come back as return values: -1 from the functions that yield a descriptor
 * or a count, a PathKind from the lookup.
 */
#include "kyplatform_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KyPlatform {

// On failure error is written without a check, so it must point to a string; only size may be
// null.
int openRegularFile(const QString &path, qint64 limit, QString *error, qint64 *size)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO returns at once instead of waiting
    // for a writer; the descriptor is made blocking again for regular reads.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("not a regular file");
        ::close(fd);
        return -1;
    }
    // A file of exactly limit bytes is accepted.
    if (info.st_size > limit) {
        *error = QStringLiteral("larger than %1 bytes").arg(limit);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size)
        *size = qint64(info.st_size);
    return fd;
}

PathKind pathKind(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        switch (errno) {
        case ELOOP:
            return PathKind::LinkLoop;
        case ENOENT:
        // stat() follows links and reports a dangling link like a missing name. lstat() looks at
        // the link itself: if it finds one, the target is what is missing.
        case ENOTDIR: {
            struct stat link;
            return ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) ? PathKind::BrokenLink
                                                                                 : PathKind::Missing;
        }
        case EACCES:
            return PathKind::NoPermission;
        default:
            return PathKind::Unreadable;
        }
    }
    if (S_ISDIR(info.st_mode))
        return PathKind::Directory;
    if (!S_ISREG(info.st_mode))
        return PathKind::SpecialFile;
    return ::access(name.constData(), R_OK) == 0 ? PathKind::RegularFile : PathKind::NoPermission;
}

qint64 readFully(int fd, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A read may deliver less than asked: if 4 of 10 bytes arrive, the next round asks for 6
        // at data + 4.
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        // A signal arrived before any byte was read; this is no error, so the same read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int memoryFile(const char *name)
{
    // The name is only a label for debugging, so several files may share it.
    return ::memfd_create(name, MFD_CLOEXEC);
}

} // namespace KyPlatform
