// KyMupdfManager: the copy of a font file or resource in the cache, for the
// engine-side writers, which read fonts from files. GUI thread only.
#include "kymupdfmanager.h"

#include "kyfilecopy.h"
#include "kytempfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFontCache, "quillo.fontcache")

QString KyMupdfManager::copyFontResourceToCache(const QString &resourcePath)
{
    QString source = resourcePath;
    if (source.startsWith(QLatin1String("qrc:/")))
        source.replace(0, 5, QStringLiteral(":/"));

    const QString folder = KyTempFolders::cacheRoot() + QStringLiteral("/fonts");
    if (QFileInfo(folder).isDir()) {
        qCDebug(lcFontCache).noquote() << "字体文件夹已存在:" << folder;
    } else if (QDir().mkpath(folder)) {
        qCDebug(lcFontCache).noquote() << "字体文件夹创建成功:" << folder;
    }
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        qCWarning(lcFontCache).noquote() << "资源文件不存在:" << source;
        return QString();
    }
    // A missing, truncated or outdated copy is replaced in one step.
    const QString target = KyFileCopy::copyWhenChanged(source, folder);
    if (target.isEmpty()) {
        qCWarning(lcFontCache).noquote() << "字体文件复制失败:" << source;
        return QString();
    }
    qCDebug(lcFontCache).noquote() << "字体文件:" << target;
    return target;
}
