/*
 * Maps the build platform and the processor's name to small numeric codes, and launches an
 * installer file as a detached process.
 */
#include "kyplatform_update.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

namespace KyPlatform {

int updateOsCode()
{
#if defined(Q_OS_WIN)
    return 0;
#elif defined(Q_OS_MACOS)
    return 1;
#else
    return 2;
#endif
}

int updateArchCode()
{
    const QString name = QSysInfo::currentCpuArchitecture().toLower();
    return name.contains(QLatin1String("arm")) || name.contains(QLatin1String("aarch64")) ? 1 : 0;
}

bool startInstaller(const QString &path)
{
#if !defined(Q_OS_WIN)
    QFile file(path);
    // The bits are added to the present permissions, so none are lost; a failure here means
    // nothing is started.
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner))
        return false;
#endif
    return QProcess::startDetached(path, QStringList());
}

} // namespace KyPlatform
