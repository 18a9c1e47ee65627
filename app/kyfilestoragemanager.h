#ifndef KYFILESTORAGEMANAGER_H
#define KYFILESTORAGEMANAGER_H

#include <QObject>
#include <QStringList>
#include <QVariantList>

// The records of opened files in the table "files" of the local database: the
// starred state, the last open time, and the open and edit passwords last given
// (those in the credential store, keyed by the file's URL text; the password
// columns of the table stay empty). A file's key is its canonical file URL text;
// every operation also takes a local path. GUI thread only.
class KyFileStorageManager : public QObject
{
    Q_OBJECT
public:
    enum FileRecordType {
        FileRecordTypeOpenFile = 0,
        FileRecordTypeUpdateStarredStatus = 1,
        FileRecordTypeRename = 2,
    };
    Q_ENUM(FileRecordType)

    static KyFileStorageManager *instance();

signals:
    // A record's star was updated.
    void starStatusChanged(const QString &filePath);
    // A file and its record moved to a new name (both file URL texts).
    void renameFile(const QString &filePath, const QString &newFilePath);

public:
    // Adds the named password columns the table lacks. Only the known column
    // names are accepted; anything else is refused with a log line.
    Q_INVOKABLE void alertColumnsIfNeeded(QStringList &list);
    // Records an open (type OpenFile: inserts, or updates the time and the
    // passwords unless isOpened), a star change, or a rename of the file to
    // newFileName with its suffix kept. False with a warning box when the file
    // is missing or the new name cannot be used.
    Q_INVOKABLE bool saveFileRecord(const QString &filePath, const QString &openPwd, const QString &editPwd,
                                    bool isOpened, bool starred, const QString &newFileName, FileRecordType type);
    Q_INVOKABLE bool saveFileRecord(const QString &filePath, const QString &openPwd, const QString &editPwd,
                                    bool isOpened, bool starred, const QString &newFileName);
    // Removes the records (and remembered passwords) of the files; false for an
    // empty list.
    Q_INVOKABLE bool deleteFileRecord(const QStringList &filePaths);
    Q_INVOKABLE bool fileIsStarred(const QString &filePath);
    // The passwords remembered for a file, from the credential store.
    Q_INVOKABLE QString getFileOpenPwd(const QString &filePath);
    Q_INVOKABLE QString getFileEditPwd(const QString &filePath);
    // Every record, newest open first, as maps for the home page's table. The
    // password entries are always empty: views never see a password.
    Q_INVOKABLE QVariantList getAllFiles();

private:
    explicit KyFileStorageManager(QObject *parent = nullptr);

    bool renameRecord(const QString &key, const QString &localPath, const QString &newFileName);
    void moveClearPasswordsToStore();
    void rememberPasswords(const QString &key, const QString &openPwd, const QString &editPwd);
    void forgetPasswords(const QString &key);
};

#endif
