// KyMupdfManager: the copy of a font file or resource in the cache, for the
// engine-side writers, which read fonts from files. GUI thread only.
#include "kymupdfmanager.h"

#include "kytempfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcFontCache, "quillo.fontcache")

namespace {
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// True when the copy has the source's size and digest.
bool sameFile(const QString &source, const QString &copy)
{
    return QFileInfo(source).size() == QFileInfo(copy).size() && fileDigest(source) == fileDigest(copy);
}

bool copyThroughSaveFile(const QString &source, const QString &target)
{
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}
} // namespace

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
    const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    if (QFileInfo(target).isFile() && sameFile(source, target)) {
        qCDebug(lcFontCache).noquote() << "字体文件已存在:" << target;
        return target;
    }
    // A missing, truncated or outdated copy is replaced in one step.
    if (!copyThroughSaveFile(source, target)) {
        qCWarning(lcFontCache).noquote() << "字体文件复制失败:" << source;
        return QString();
    }
    qCDebug(lcFontCache).noquote() << "字体文件复制成功:" << target;
    return target;
}
