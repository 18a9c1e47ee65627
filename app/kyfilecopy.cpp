/*
 * Keeps a file's copy in a folder up to date, writing only when the content differs. The target is
 * compared first, and a mismatch leads to a full rewrite; failures come back as an empty path.
 */
#include "kyfilecopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool sameFile(const QString &source, const QString &copy)
{
    const QFileInfo a(source);
    const QFileInfo b(copy);
    // The cheap tests come first, so both files are hashed only when their sizes agree.
    return b.isFile() && a.size() == b.size() && fileDigest(source) == fileDigest(copy);
}

bool copyThroughSaveFile(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk before the end means a failed read; cancelling leaves the earlier copy in
        // place.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace

namespace KyFileCopy {

QString copyWhenChanged(const QString &source, const QString &folder)
{
    if (source.isEmpty() || folder.isEmpty() || !QFileInfo(source).isFile())
        return {};
    // The folder must exist already, as nothing here creates it.
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    if (sameFile(source, target))
        return target;
    return copyThroughSaveFile(source, target) ? target : QString();
}

} // namespace KyFileCopy
