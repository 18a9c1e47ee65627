/*
 * Logs the system's name, kernel and processor through one logging category.
 */
#include "kysysteminfo.h"

#include <QLoggingCategory>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcSystemInfo, "quillo.systeminfo")

void logSystemInfo()
{
    qCDebug(lcSystemInfo).noquote() << "OS Name:" << QSysInfo::prettyProductName();
    qCDebug(lcSystemInfo).noquote() << "Kernel Type:" << QSysInfo::kernelType();
    qCDebug(lcSystemInfo).noquote() << "Kernel Version:" << QSysInfo::kernelVersion();
    qCDebug(lcSystemInfo).noquote() << "CPU Architecture:" << QSysInfo::currentCpuArchitecture();
    // This can differ from the line above: a 32-bit i386 build on a 64-bit PC reports i386 here
    // and x86_64 there.
    qCDebug(lcSystemInfo).noquote() << "Build CPU Architecture:" << QSysInfo::buildCpuArchitecture();
}
