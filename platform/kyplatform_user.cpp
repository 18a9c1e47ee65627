/*
 * Looks up the effective user in the password database and falls back to an environment variable.
 */
#include "kyplatform_user.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace KyPlatform {

QString loginUserName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && found->pw_name[0] != '\0') {
        // pw_name points into buffer, so the text is copied out before buffer is freed.
        return QString::fromUtf8(found->pw_name);
    }
    return QString::fromUtf8(qgetenv("USER"));
}

} // namespace KyPlatform
