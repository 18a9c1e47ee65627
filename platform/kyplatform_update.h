#ifndef KYPLATFORM_UPDATE_H
#define KYPLATFORM_UPDATE_H

#include <QString>

// How this system takes part in updates: the code it reports to the update
// service and how a verified installer is started.
namespace KyPlatform {

// The operating-system code of the version query: 0 Windows, 1 macOS, 2 Linux.
int updateOsCode();

// The architecture code of the version query: 1 on ARM processors, else 0.
int updateArchCode();

// Starts the installer at path as a detached process of its own, with no
// shell in between and no arguments; on Linux the file is first made
// executable for its owner. False when it could not be started. The caller
// has verified the file.
bool startInstaller(const QString &path);

} // namespace KyPlatform

#endif
