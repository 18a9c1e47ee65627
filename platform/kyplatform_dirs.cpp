/*
 * Creates folders and narrows file modes so that the owner alone has access.
 */
#include "kyplatform_dirs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace KyPlatform {

bool makePrivateDir(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    // The execute bit is what lets the owner enter the folder. A folder that already existed is
    // narrowed too.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString privateDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    makePrivateDir(dir);
    return dir;
}

bool makePrivateFile(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace KyPlatform
