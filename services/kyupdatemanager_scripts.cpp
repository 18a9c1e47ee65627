// The scripts that start a downloaded installer on each system. They are kept
// in the user's own update folder (never a shared temporary folder, where
// another user could plant a link at the script's name) and written whole
// through a temporary file and a rename.

#include "kyupdatemanager.h"

#include "kyplatform_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

namespace {

constexpr QFileDevice::Permissions kScriptMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A shell script takes the path as one single-quoted word; only absolute paths,
// so that no path can be read as an option of the commands it is given to.
bool shellSafe(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && !hasControlCharacters(path);
}

// cmd.exe ends a quoted word at '"' and expands '%' even inside quotes.
bool batchSafe(const QString &path)
{
    return !path.isEmpty() && !hasControlCharacters(path) && !path.contains(QLatin1Char('"'))
           && !path.contains(QLatin1Char('%'));
}

// The text as one word of a POSIX shell: single quotes, each ' written as '\''.
QByteArray shellWord(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

bool hasSuffix(const QString &path, const char *suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

QByteArray macScriptText(const QString &installerPath)
{
    const QByteArray package = shellWord(installerPath);
    if (hasSuffix(installerPath, ".dmg")) {
        return "#!/bin/sh\n"
               "LOG=$(mktemp \"${TMPDIR:-/tmp}/quillo_installer.XXXXXX\") || exit 1\n"
               "MOUNT=$(mktemp -d \"${TMPDIR:-/tmp}/quillo_mount.XXXXXX\") || exit 1\n"
               "echo \"mounting the image\" >>\"$LOG\"\n"
               "hdiutil attach -nobrowse -quiet -mountpoint \"$MOUNT\" "
               + package
               + " >>\"$LOG\" 2>&1 || exit 1\n"
                 "APP=$(find \"$MOUNT\" -maxdepth 1 -name '*.app' | head -n 1)\n"
                 "if [ -z \"$APP\" ]; then\n"
                 "    echo \"no application in the image\" >>\"$LOG\"\n"
                 "    hdiutil detach -quiet \"$MOUNT\"\n"
                 "    exit 1\n"
                 "fi\n"
                 "TARGET=\"/Applications/$(basename \"$APP\")\"\n"
                 "echo \"copying $APP to $TARGET\" >>\"$LOG\"\n"
                 "ditto \"$APP\" \"$TARGET\" >>\"$LOG\" 2>&1\n"
                 "sleep 2\n"
                 "echo \"starting $TARGET\" >>\"$LOG\"\n"
                 "open \"$TARGET\" >>\"$LOG\" 2>&1\n"
                 "echo \"unmounting the image\" >>\"$LOG\"\n"
                 "hdiutil detach -quiet \"$MOUNT\" >>\"$LOG\" 2>&1\n";
    }
    if (hasSuffix(installerPath, ".app")) {
        const QByteArray target = shellWord(QStringLiteral("/Applications/") + QFileInfo(installerPath).fileName());
        return "#!/bin/sh\n"
               "mv -f " + package + " " + target + " || exit 1\n"
               "chmod +x " + target + "/Contents/MacOS/*\n"
               "open " + target + "\n";
    }
    return "\n";
}

QByteArray linuxScriptText(const QString &installerPath)
{
    const QByteArray package = shellWord(installerPath);
    QByteArray text = "#!/bin/sh\n";
    if (hasSuffix(installerPath, ".AppImage") || hasSuffix(installerPath, ".run")) {
        text += "sleep 2\n"
                "chmod +x " + package + "\n"
                + package + " >/dev/null 2>&1 &\n";
    } else if (hasSuffix(installerPath, ".deb")) {
        text += "sleep 2\n"
                "pkexec apt-get install -y " + package + "\n"
                "Quillo >/dev/null 2>&1 &\n";
    }
    return text;
}

// Writes the script atomically into the update folder with the given mode;
// returns its path, or empty text after removing an older one when the text
// cannot be had or the file cannot be written.
QString writeScript(const QString &name, bool safe, const QByteArray &text, QFileDevice::Permissions mode)
{
    const QString folder = KyUpdateManager::updateFolder();
    const QString path = QDir(folder).filePath(name);
    if (!safe) {
        qCWarning(lcUpdate).noquote() << "installer path cannot be quoted safely; no script written";
        QFile::remove(path);
        return QString();
    }
    QSaveFile file(path);
    const bool written = KyPlatform::makePrivateDir(folder) && file.open(QIODevice::WriteOnly)
                         && file.write(text) == text.size() && file.commit();
    if (!written || !QFile::setPermissions(path, mode)) {
        qCWarning(lcUpdate).noquote() << "installer script could not be written:" << path;
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace

QString KyUpdateManager::writeInstallerScript(const QString &installerPath)
{
    const bool safe = batchSafe(installerPath);
    return writeScript(QStringLiteral("win_installer.bat"), safe,
                       safe ? installerScriptText(installerPath) : QByteArray(),
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString KyUpdateManager::writeMacInstallerScript(const QString &installerPath)
{
    const bool safe = shellSafe(installerPath);
    return writeScript(QStringLiteral("mac_installer.sh"), safe, safe ? macScriptText(installerPath) : QByteArray(),
                       kScriptMode);
}

QString KyUpdateManager::writeLinuxInstallerScript(const QString &installerPath)
{
    const bool safe = shellSafe(installerPath);
    return writeScript(QStringLiteral("linux_installer.sh"), safe,
                       safe ? linuxScriptText(installerPath) : QByteArray(), kScriptMode);
}
