#include "kyfontcopy.h"

#include "kyfilecopy.h"
#include "kyfileurl.h"
#include "kyplatform_dirs.h"
#include "kyplatform_fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcFontCopy, "quillo.signing.fonts")

namespace {
const QString kResourceFallback = QStringLiteral("qrc:/icons/resources/PingFangSCRegular.ttf");
// Where the resource is missing, the system's own Simplified Chinese face.
const QString kSystemFallbackFamily = QStringLiteral("Noto Sans CJK SC");

bool isResource(const QString &path)
{
    return path.startsWith(QLatin1String("qrc:/")) || path.startsWith(QLatin1String(":/"));
}
} // namespace

namespace KyFontCopy {

QString fallbackChineseFont()
{
    if (QFile::exists(QStringLiteral(":/icons/resources/PingFangSCRegular.ttf")))
        return kResourceFallback;
    const QString system = KyPlatform::fontFilePath(kSystemFallbackFamily, QStringLiteral("Regular"));
    if (system.isEmpty())
        qCWarning(lcFontCopy) << "no Chinese fallback font is installed";
    return system;
}

QString fallbackChineseFamily()
{
    return fallbackChineseFont() == kResourceFallback ? QString() : kSystemFallbackFamily;
}

bool containsCjk(const QString &text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3400}-\\x{9fff}]"));
    return cjk.match(text).hasMatch();
}

QString fontFolder()
{
    const QString base = KyPlatform::privateDataDir();
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("fonts"));
    if (!KyPlatform::makePrivateDir(folder)) {
        qCWarning(lcFontCopy) << "无法创建字体目录（权限问题？）:" << folder;
        return {};
    }
    return folder;
}

QString copyFontToProgramData(const QString &resourcePath)
{
    qCDebug(lcFontCopy) << "resourcePath:" << resourcePath;
    if (resourcePath.isEmpty())
        return {};
    if (!isResource(resourcePath)) {
        // Installed fonts are readable where they are: they are embedded from there.
        const QString local = KyFileUrl::toLocalPath(resourcePath);
        if (local.isEmpty() || !QFileInfo(local).isFile()) {
            qCWarning(lcFontCopy) << "资源文件不存在:" << resourcePath;
            return {};
        }
        return local;
    }

    QString source = resourcePath;
    source.replace(QLatin1String("qrc:/"), QLatin1String(":/"));
    qCDebug(lcFontCopy) << "adjustedResourcePath:" << source;
    if (!QFile::exists(source)) {
        qCWarning(lcFontCopy) << "资源文件不存在:" << source;
        return {};
    }
    const QString folder = fontFolder();
    if (folder.isEmpty())
        return {};
    const QString target = KyFileCopy::copyWhenChanged(source, folder);
    if (target.isEmpty()) {
        qCWarning(lcFontCopy) << "字体文件复制失败:" << source;
        return {};
    }
    KyPlatform::makePrivateFile(target);
    qCDebug(lcFontCopy) << "字体文件:" << target;
    return target;
}

} // namespace KyFontCopy
