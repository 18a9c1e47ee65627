#include "kypagecachefolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSet>
#include <QThreadPool>

#include <atomic>

Q_LOGGING_CATEGORY(lcCacheFolders, "quillo.cachefolders")

namespace {

const char *const kBases[] = { "/reader", "/tmpFile" };

// True while a running process holds the lock; the lock of a process that
// has ended is removed on the way.
bool heldByALiveProcess(const QString &lockPath)
{
    QLockFile probe(lockPath);
    // Only an ended owner makes a lock stale; its age says nothing.
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return probe.error() == QLockFile::LockFailedError;
    probe.unlock();
    return false;
}

// The folder a lock file ".<name>.<pid>.lock" stands beside.
QString folderOfLock(const QString &lockName)
{
    const QString inner = lockName.mid(1, lockName.size() - 1 - int(qstrlen(".lock")));
    return inner.section(QLatin1Char('.'), 0, -2);
}

} // namespace

namespace KyPageCacheFolders {

std::shared_ptr<QLockFile> hold(const QString &folder)
{
    // Every holder has a lock of its own, two documents of one process too.
    static std::atomic<unsigned> holders{ 0 };
    const QFileInfo info(folder);
    const QString lockPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') + QString::number(++holders)
        + QStringLiteral(".lock");
    auto lock = std::make_shared<QLockFile>(lockPath);
    lock->setStaleLockTime(0);
    // Taking the lock writes its file and waits for the disk to sync it: on a
    // busy disk hundreds of milliseconds, which the window's thread (opening a
    // document) must not wait for. The lock is taken on a thread of the pool;
    // the last of the two to let go of it removes its file.
    QThreadPool::globalInstance()->start([lock, folder] {
        if (!lock->tryLock(0))
            qCWarning(lcCacheFolders) << "cannot hold the cache folder" << folder;
    });
    return lock;
}

void removeUnheld(const QString &cacheRoot)
{
    for (const char *base : kBases) {
        const QDir dir(cacheRoot + QLatin1String(base));
        if (!dir.exists())
            continue;
        const QStringList locks = dir.entryList({ QStringLiteral(".*.lock") }, QDir::Files | QDir::Hidden);
        QSet<QString> held;
        for (const QString &lock : locks) {
            if (heldByALiveProcess(dir.filePath(lock)))
                held.insert(folderOfLock(lock));
        }
        const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &name : folders) {
            if (held.contains(name))
                continue;
            const QString path = dir.filePath(name);
            // A link is removed itself; what it points to is not the cache's.
            const bool removed = QFileInfo(path).isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
            if (!removed)
                qCWarning(lcCacheFolders) << "cannot remove the cache folder" << path;
        }
    }
}

} // namespace KyPageCacheFolders
