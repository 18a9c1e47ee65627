#ifndef KYTEMPFOLDERS_H
#define KYTEMPFOLDERS_H

#include <QHash>
#include <QString>

#include <memory>

class QLockFile;

// The program's working folders below the per-user cache location, and the
// ownership of the documents generated there. Every generated item (a transfer
// folder, a merge result) carries a lock file beside it (".<name>.lock") held by
// the process that made it, so that the clean-up of one running instance never
// deletes what another instance, or another tab, still shows. GUI thread only.
class KyTempFolders
{
public:
    static KyTempFolders *instance();
    ~KyTempFolders();

    // The cache location, created with all its parents and private to the user.
    static QString cacheRoot();

    // Local paths; the folders are created when missing.
    QString signTmplPath(const QString &tmplId) const;
    QString signTmplTempPath() const;
    // A new merge result or generated document, locked by this process. A merge
    // name another running instance holds gets a number: "name(2).pdf".
    QString tempMergeFilePath(const QString &fileName);
    QString tempTransferFilePath(const QString &fileName);

    // Deletes the entries of cacheRoot() + folder whose lock is stale or
    // missing; hidden entries stay, and so does everything a live process holds.
    // folder is "/tempMergeFiles" or "/tempTransferFiles"; any other is refused.
    void clearFolder(const QString &folder);
    // Deletes the generated items the paths lie in (merge results, transfer
    // folders), also those this process holds. Other paths are left alone.
    void removeItems(const QStringList &localPaths);
    // Called after a generated file was deleted: a transfer folder left empty
    // goes too, and the lock of the item is given up.
    void forgetFile(const QString &localPath);

    // True while a live process holds the item's lock.
    bool isInUse(const QString &itemPath) const;

    // A template id as a file name: itself when it is made of [A-Za-z0-9_-]
    // and at most 64 long, else a digest of it.
    static QString templateFileName(const QString &tmplId);
    // A caller's document name made safe for one path component, of at most
    // 200 bytes in the file system's encoding, cut between characters.
    static QString documentFileName(const QString &name);

private:
    KyTempFolders();
    static QString lockPathOf(const QString &itemPath);
    // The generated item a path lies in, or empty text.
    QString itemOf(const QString &localPath) const;
    // Takes the item's lock for this process; false when a live process has it.
    bool hold(const QString &itemPath);
    void release(const QString &itemPath);
    void removeItem(const QString &itemPath);

    QHash<QString, std::shared_ptr<QLockFile>> m_held;
};

#endif
