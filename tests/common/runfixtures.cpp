/*
 * Makes a named document once in the build folder and gives its path to later callers, also in
 * other processes. The maker writes under a ".partial" name and only a finished file is renamed,
 * so a file under the final name counts as complete and needs no lock to use. Private copies start
 * from the same shared file.
 */
#include "runfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtDebug>

namespace RunFixtures {

namespace {

QString folder()
{
    return QStringLiteral(QUILLO_BINARY_DIR "/test-fixtures");
}

} // namespace

QString shared(const QString &name, const Maker &make)
{
    const QDir dir(folder());
    if (!dir.mkpath(QStringLiteral(".")))
        return QString();
    const QString path = dir.filePath(name);
    if (QFileInfo::exists(path))
        return path;
    // Making a document may take minutes on a loaded machine: the lock is
    // taken from its holder only when that process has ended.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        qWarning() << "the shared fixture" << name << "could not be locked:" << lock.error();
        return QString();
    }
    // Another process may have made the document while this one waited for the lock, so the check
    // is repeated.
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    // An interrupted run can leave a partial file; the maker starts without it.
    QFile::remove(partial);
    if (!make(partial) || !QFile::rename(partial, path)) {
        qWarning() << "the shared fixture" << name << "could not be made";
        QFile::remove(partial);
        return QString();
    }
    return path;
}

bool copyOf(const QString &name, const Maker &make, const QString &path)
{
    const QString original = shared(name, make);
    if (original.isEmpty())
        return false;
    // QFile::copy does not overwrite, so an older file must go first.
    QFile::remove(path);
    return QFile::copy(original, path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner
                                                                          | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace RunFixtures
