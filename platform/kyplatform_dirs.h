#ifndef KYPLATFORM_DIRS_H
#define KYPLATFORM_DIRS_H

#include <QString>

namespace KyPlatform {

// Creates the folder with all its parents and makes the folder itself private
// to the user (mode 0700); parents that already existed keep their mode.
// Returns false when the folder does not exist afterwards.
bool makePrivateDir(const QString &path);

// The per-user folder below the application-data location where the program
// keeps files no other user may read, created with mode 0700.
QString privateDataDir();

// Sets a file's mode to 0600 (read and write for the user only).
bool makePrivateFile(const QString &path);

} // namespace KyPlatform

#endif
