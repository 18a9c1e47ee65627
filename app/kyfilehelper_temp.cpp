// KyFileHelper: the temporary folders, moving generated files and the
// thumbnail clean-up.
#include "kyfilehelper.h"

#include "kyfileurl.h"
#include "kytempfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>

Q_LOGGING_CATEGORY(lcFileHelper, "quillo.filehelper")

namespace {
// Going through QUrl keeps special characters intact: a "#" in a file name becomes "%23" instead
// of starting a fragment.
QString urlText(const QString &localPath)
{
    return QUrl::fromLocalFile(localPath).toString();
}

// The thumbnail names of a document begin with the MD5 of its local path.
QString thumbnailPrefix(const QString &localPath)
{
    // The hash depends on the exact spelling of the path, so the same file reached by another path
    // gets another prefix.
    return QString::fromLatin1(QCryptographicHash::hash(localPath.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString thumbnailFolder()
{
    return KyTempFolders::cacheRoot() + QStringLiteral("/thumbnails");
}

// QSaveFile writes to a temporary file and puts it in place of dest only in commit(), so each
// failure before that leaves an existing dest as it was.
bool copyThroughTemporary(const QString &source, const QString &dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Blocks of 65536 bytes keep memory use flat whatever the file size; a file of 150000 bytes
    // takes two full blocks and one of 18928 when the reads are full.
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // A negative count is a read error, not the end of the file; treating both alike would
        // commit a truncated copy.
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        // A short write, as on a full disk, also gives up the whole copy.
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}
} // namespace

QString KyFileHelper::getSignTmplPath(const QString &tmplId) const
{
    return urlText(KyTempFolders::instance()->signTmplPath(tmplId));
}

QString KyFileHelper::getSignTmplTempPath() const
{
    return urlText(KyTempFolders::instance()->signTmplTempPath());
}

QString KyFileHelper::getTempMergeFilePath(const QString &fileName) const
{
    const QString url = urlText(KyTempFolders::instance()->tempMergeFilePath(fileName));
    qCDebug(lcFileHelper).noquote() << "创建文件地址:" << url;
    return url;
}

QString KyFileHelper::getTempTransferFilePath(const QString &fileName) const
{
    const QString url = urlText(KyTempFolders::instance()->tempTransferFilePath(fileName));
    qCDebug(lcFileHelper).noquote() << "创建文件地址:" << url;
    return url;
}

// Copies the source over the destination and leaves the source where it is. Both arguments pass
// through getLocalPath and must give a local path, and the source must be an existing file.
bool KyFileHelper::moveFile(const QString &sourcePath, const QString &destPath) const
{
    const QString source = KyFileUrl::toLocalPath(getLocalPath(sourcePath));
    const QString dest = KyFileUrl::toLocalPath(getLocalPath(destPath));
    if (source.isEmpty() || dest.isEmpty() || !QFileInfo(source).isFile()) {
        qCDebug(lcFileHelper).noquote() << "复制失败：" << source << " -> " << dest;
        return false;
    }
    // When both names lead to the same file there is nothing to copy, and that counts as success.
    if (QFileInfo(source) == QFileInfo(dest))
        return true;
    // The new file replaces the old one in one step, so no moment exists in
    // which neither is there.
    if (!copyThroughTemporary(source, dest)) {
        qCDebug(lcFileHelper).noquote() << "复制失败：" << source << " -> " << dest;
        return false;
    }
    return true;
}

void KyFileHelper::deleteTempFilePath(const QString &filePath) const
{
    const QString local = getLocalPath(filePath);
    if (!QFileInfo::exists(local)) {
        qCDebug(lcFileHelper).noquote() << "文件不存在:" << local;
        return;
    }
    if (QFile::remove(local)) {
        qCDebug(lcFileHelper).noquote() << "文件删除成功:" << local;
        // Reached only after the file is really gone; after a failed removal KyTempFolders is not
        // told to forget it.
        KyTempFolders::instance()->forgetFile(local);
    } else {
        qCDebug(lcFileHelper).noquote() << "文件删除失败:" << local;
    }
}

void KyFileHelper::clearTempFiles(const QString &folder) const
{
    KyTempFolders::instance()->clearFolder(folder);
}

// Covers the merge and transfer folders only; the signature template paths are not touched.
void KyFileHelper::clearAllTempFiles() const
{
    clearTempFiles(QStringLiteral("/tempMergeFiles"));
    clearTempFiles(QStringLiteral("/tempTransferFiles"));
}

void KyFileHelper::clearTempItems(const QStringList &filePaths) const
{
    QStringList local;
    for (const QString &path : filePaths)
        local << getLocalPath(path);
    KyTempFolders::instance()->removeItems(local);
}

// Collects one name pattern per document, so a single listing of the folder serves the whole
// batch.
void KyFileHelper::removeThumbnailsForFiles(const QStringList &filePaths) const
{
    // This return matters: QDir takes an empty pattern list as no filter, so the loop below would
    // delete the thumbnails of every document.
    if (filePaths.isEmpty())
        return;
    const QDir folder(thumbnailFolder());
    if (!folder.exists())
        return;
    QStringList patterns;
    // The prefix is made of hexadecimal digits, so the only wildcard in the pattern is the star
    // after the underscore.
    for (const QString &path : filePaths)
        patterns << thumbnailPrefix(getLocalPath(path)) + QStringLiteral("_*");
    const QFileInfoList files = folder.entryInfoList(patterns, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        // A file that cannot be removed is logged and the loop goes on to the others.
        if (!QFile::remove(file.absoluteFilePath()))
            qCWarning(lcFileHelper).noquote() << "Failed to remove:" << file.absoluteFilePath();
    }
}

// Handles one document by comparing name prefixes, without asking for the underscore that
// removeThumbnailsForFiles expects after the hash.
void KyFileHelper::deletePdfThumbnails(const QString &filePath) const
{
    // A URL text is decoded once, by reading it as a URL; a plain path is used as is.
    const QString prefix = thumbnailPrefix(getLocalPath(filePath));
    const QDir folder(thumbnailFolder());
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        if (!QFile::remove(folder.filePath(name)))
            qCWarning(lcFileHelper).noquote() << "Failed to delete:" << folder.filePath(name);
    }
}
