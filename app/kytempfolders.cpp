/*
 * Hands out paths below the cache folder for signature templates, merge results and transferred
 * documents, and removes them again. Merge files and transfer folders are guarded by a lock file
 * beside them, so that several running instances can share the cache. The locks this instance owns
 * are in m_held, keyed by item path. Cleaning asks isInUse() first and leaves alone what a live
 * process holds, while itemOf() maps a file to the item whose lock covers it.
 */
#include "kytempfolders.h"

#include "kyplatform_dirs.h"
#include "kyutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcTempFolders, "quillo.tempfolders")

namespace {
const QLatin1String kSignTmpls("/signTmpls/");
const QLatin1String kTempSignTmpls("/tempSignTmpls/");
const QLatin1String kTempMergeFiles("/tempMergeFiles");
const QLatin1String kTempTransferFiles("/tempTransferFiles");

QString randomName()
{
    return KyUtil::instance()->getRandomString(6);
}
} // namespace

KyTempFolders::KyTempFolders() = default;
KyTempFolders::~KyTempFolders() = default;

KyTempFolders *KyTempFolders::instance()
{
    // Nothing here deletes the object, so locks still held at exit leave their files behind. A
    // later isInUse() finds the owner dead and clears them.
    static KyTempFolders *object = new KyTempFolders;
    return object;
}

QString KyTempFolders::cacheRoot()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    KyPlatform::makePrivateDir(root);
    return root;
}

QString KyTempFolders::templateFileName(const QString &tmplId)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (plain.match(tmplId).hasMatch())
        return tmplId;
    // An id such as "a/b", an empty one or one over 64 characters becomes the 64 hex digits of its
    // hash, so a slash in it cannot lead into another folder.
    return QString::fromLatin1(QCryptographicHash::hash(tmplId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString KyTempFolders::documentFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.remove(QChar(u'\0'));
    // File names are limited in bytes (255 on Linux), and the name gets a
    // number, ".pdf" and a lock file's dots added: it is cut in its encoded
    // form, before a whole character.
    constexpr int kMaxNameBytes = 200;
    // With UTF-8 names, 70 Chinese characters of 3 bytes each are cut to 66: those take 198 bytes,
    // and the next would make 201.
    int bytes = 0;
    int end = 0;
    while (end < safe.size()) {
        // A surrogate pair is measured and kept as one unit, since half of it cannot be encoded.
        const int width = safe.at(end).isHighSurrogate() && end + 1 < safe.size() ? 2 : 1;
        bytes += QFile::encodeName(safe.mid(end, width)).size();
        if (bytes > kMaxNameBytes)
            break;
        end += width;
    }
    return safe.left(end);
}

QString KyTempFolders::signTmplPath(const QString &tmplId) const
{
    const QString folder = cacheRoot() + kSignTmpls;
    QDir().mkpath(folder);
    return folder + templateFileName(tmplId) + QStringLiteral(".png");
}

QString KyTempFolders::signTmplTempPath() const
{
    const QString folder = cacheRoot() + kTempSignTmpls;
    QDir().mkpath(folder);
    // The name is not checked against existing files; saveTempSignTmpl() does that and asks again.
    return folder + randomName() + QStringLiteral(".png");
}

QString KyTempFolders::tempMergeFilePath(const QString &fileName)
{
    const QString folder = cacheRoot() + kTempMergeFiles + QLatin1Char('/');
    QDir().mkpath(folder);
    const QString base = folder + documentFileName(fileName);
    QString path = base + QStringLiteral(".pdf");
    // Another running instance's merge result of the same name is left to it.
    for (int n = 2; !hold(path) && n < 100; ++n)
        path = base + QStringLiteral("(%1).pdf").arg(n);
    return path;
}

QString KyTempFolders::tempTransferFilePath(const QString &fileName)
{
    const QString parent = cacheRoot() + kTempTransferFiles + QLatin1Char('/');
    QDir().mkpath(parent);
    QString folder = parent + randomName();
    // The folder is locked before it is created, so another instance's clean-up does not find it
    // unguarded. The lock file lies in the parent, which therefore has to exist first.
    for (int attempt = 0; !hold(folder) && attempt < 100; ++attempt)
        folder = parent + randomName();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + documentFileName(fileName) + QStringLiteral(".pdf");
}

QString KyTempFolders::lockPathOf(const QString &itemPath)
{
    const QFileInfo item(itemPath);
    // The lock for "/c/tempMergeFiles/a.pdf" is "/c/tempMergeFiles/.a.pdf.lock"; the leading dot
    // keeps it out of the item listing in clearFolder().
    return item.absolutePath() + QStringLiteral("/.") + item.fileName() + QStringLiteral(".lock");
}

bool KyTempFolders::hold(const QString &itemPath)
{
    // A second QLockFile on the same path would fail even within this process, so our own items
    // have to be recognised here.
    if (m_held.contains(itemPath))
        return true;
    auto lock = std::make_shared<QLockFile>(lockPathOf(itemPath));
    // By default QLockFile may treat a lock older than 30 seconds as stale, but an item here can
    // be held for as long as the program runs.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        qCWarning(lcTempFolders).noquote() << "another running instance holds" << itemPath;
        return false;
    }
    m_held.insert(itemPath, lock);
    return true;
}

void KyTempFolders::release(const QString &itemPath)
{
    // Dropping the lock object unlocks it and removes its file.
    m_held.remove(itemPath);
}

bool KyTempFolders::isInUse(const QString &itemPath) const
{
    if (m_held.contains(itemPath))
        return true;
    const QString lockPath = lockPathOf(itemPath);
    if (!QFileInfo::exists(lockPath))
        return false;
    QLockFile probe(lockPath);
    // Only a dead owner makes a lock stale; its age says nothing.
    probe.setStaleLockTime(0);
    // Getting the lock proves that no live owner is left, and unlock() deletes the leftover lock
    // file. clearFolder() relies on that side effect.
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Held by a live process, or unreadable: either way it is not ours to delete.
    return true;
}

void KyTempFolders::removeItem(const QString &itemPath)
{
    const QFileInfo item(itemPath);
    // A link is removed itself; what it points to is not ours.
    const bool removed = item.isDir() && !item.isSymLink() ? QDir(itemPath).removeRecursively()
                                                           : QFile::remove(itemPath);
    if (!removed && item.exists())
        qCWarning(lcTempFolders).noquote() << "Failed to remove:" << itemPath;
    // The lock is dropped after the deletion, so an item held here cannot be claimed by another
    // instance halfway through. The line below covers a lock file left for an item that was not in
    // m_held.
    release(itemPath);
    QFile::remove(lockPathOf(itemPath));
}

// The name must match exactly, leading slash included, as in "/tempMergeFiles".
void KyTempFolders::clearFolder(const QString &folder)
{
    // Views name the folder: only the program's own temporary folders are
    // emptied, whatever text arrives.
    if (folder != kTempMergeFiles && folder != kTempTransferFiles) {
        qCWarning(lcTempFolders).noquote() << "not a temporary folder, left alone:" << folder;
        return;
    }
    const QDir dir(cacheRoot() + folder);
    if (!dir.exists())
        return;
    // Files first, then folders; hidden entries (lock files among them) are not listed.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)
        + dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (isInUse(path)) {
            qCDebug(lcTempFolders).noquote() << "still in use, kept:" << path;
            continue;
        }
        removeItem(path);
    }
    // Locks whose item is gone: trying one removes it when its owner has ended.
    const QStringList locks = dir.entryList({ QStringLiteral(".*.lock") }, QDir::Files | QDir::Hidden);
    for (const QString &lock : locks) {
        // The 6 characters taken off are the leading dot and ".lock": ".a.pdf.lock" has 11, and
        // the 5 from index 1 give "a.pdf".
        const QString item = dir.filePath(lock.mid(1, lock.size() - 6));
        if (!QFileInfo::exists(item))
            isInUse(item);
    }
}

QString KyTempFolders::itemOf(const QString &localPath) const
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Cleaned before the prefix tests, so "tempMergeFiles/../b.pdf" does not pass as a merge file.
    const QString path = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
    const QString merge = root + kTempMergeFiles + QLatin1Char('/');
    const QString transfer = root + kTempTransferFiles + QLatin1Char('/');
    if (path.startsWith(merge)) {
        const QString rest = path.mid(merge.size());
        return rest.isEmpty() || rest.contains(QLatin1Char('/')) ? QString() : path;
    }
    if (path.startsWith(transfer)) {
        const QString rest = path.mid(transfer.size());
        const QString folder = rest.section(QLatin1Char('/'), 0, 0);
        // The unit is the random folder, not the file: "tempTransferFiles/x1/doc.pdf" gives
        // "tempTransferFiles/x1". A merge result is its own item, and anything deeper in that
        // folder gives an empty string.
        return folder.isEmpty() ? QString() : transfer + folder;
    }
    return QString();
}

void KyTempFolders::removeItems(const QStringList &localPaths)
{
    for (const QString &localPath : localPaths) {
        const QString item = itemOf(localPath);
        if (item.isEmpty())
            continue;
        // isInUse() is also true for our own items, so m_held is checked first; those are deleted
        // even though they are locked.
        if (!m_held.contains(item) && isInUse(item))
            continue; // another instance's document
        removeItem(item);
    }
}

// Deletes no file: a merge result merely loses its lock, and a transfer folder is removed only
// when empty. While anything is left in it, hidden entries included, the folder keeps its lock.
void KyTempFolders::forgetFile(const QString &localPath)
{
    const QString item = itemOf(localPath);
    if (item.isEmpty())
        return;
    const QFileInfo info(item);
    if (info.isDir()) {
        if (!QDir(item).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            return;
        QDir().rmdir(item);
    }
    if (m_held.contains(item))
        release(item);
}
