#ifndef KYPAGECACHEFOLDERS_H
#define KYPAGECACHEFOLDERS_H

#include <QString>

#include <memory>

class QLockFile;

// The page-image cache folders of documents: "reader/<digest>" and
// "tmpFile/<digest>" below the cache location, one per file. Every running
// instance that uses a folder holds a lock file beside it,
// ".<digest>.<pid>-<n>.lock", for as long as its document lives; at start-up the
// folders that no running instance holds are removed, so that rendered pages,
// decrypted pages of protected files among them, do not outlive a crash.
namespace KyPageCacheFolders {

// Holds folder for this process until the returned lock is dropped. The lock
// is taken on a thread of the global pool, soon after the call returns; when
// its file cannot be made, the folder goes at the next start-up. Any thread.
std::shared_ptr<QLockFile> hold(const QString &folder);

// Removes the cache folders below cacheRoot that no running process holds, and
// the lock files of processes that have ended.
void removeUnheld(const QString &cacheRoot);

} // namespace KyPageCacheFolders

#endif
