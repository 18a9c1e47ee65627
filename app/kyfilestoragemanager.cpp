/*
 * Keeps one database row per known file, with its star and last opening time, and keeps the
 * passwords of those files in the credential store. Rows and secrets share one key, the URL text
 * of the local path, so a rename or deletion has to change both places. Saving goes through
 * saveFileRecord, which inserts a missing row or, for an existing one, updates the star, the
 * opening time or the name. The database is changed first and the secrets follow only when that
 * succeeded. The password columns of the table remain, but are written empty, and the constructor
 * moves what they still hold into the store.
 */
#include "kyfilestoragemanager.h"

#include "kycredentialstore.h"
#include "kydatabasemanager.h"
#include "kyfileurl.h"
#include "kymessagebox.h"
#include "kyutil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcFileRecords, "quillo.filerecords")

namespace {
const QString kTitle = QStringLiteral("提示");

// The columns that may be added to the table: its two password columns.
const QStringList kAddableColumns = { QStringLiteral("openPwd"), QStringLiteral("editPwd") };

// The two prefixes keep the open and the edit password of one file apart in the store. Changing
// either would make the secrets saved so far unreachable.
QString openSecretKey(const QString &key)
{
    return QStringLiteral("file-open:") + key;
}

QString editSecretKey(const QString &key)
{
    return QStringLiteral("file-edit:") + key;
}

// A new base name must stay one name inside the file's folder.
bool isUsableName(const QString &name)
{
    // Trimming serves only the dot tests, so " .. " is refused as well, while other names keep
    // their blanks. An empty name passes here; renameRecord turns it away beforehand.
    const QString trimmed = name.trimmed();
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) && trimmed != QLatin1String(".")
        && trimmed != QLatin1String("..");
}

void warn(const QString &text)
{
    KyMessageBox box;
    box.warning(kTitle, text);
}
} // namespace

// The order counts: the table must exist before columns are added, and the password columns must
// exist before moveClearPasswordsToStore selects them.
KyFileStorageManager::KyFileStorageManager(QObject *parent)
    : QObject(parent)
{
    KyDatabaseManager::instance()->openDatabase(QStringLiteral("file_storage.db"));
    // UNIQUE on filePath allows one row per key; renameRecord has to clear the new key first
    // because of it.
    KyDatabaseManager::instance()->executeQuery(
        QStringLiteral("CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT UNIQUE, "
                       "starred BOOLEAN DEFAULT false, openTime DATETIME DEFAULT CURRENT_TIMESTAMP)"));
    QStringList columns = kAddableColumns;
    alertColumnsIfNeeded(columns);
    moveClearPasswordsToStore();
}

// Created on the first call, which therefore also opens the database and runs the password move.
// The object is never deleted.
KyFileStorageManager *KyFileStorageManager::instance()
{
    static KyFileStorageManager *object = new KyFileStorageManager;
    return object;
}

// SQLite has no "ADD COLUMN IF NOT EXISTS", so the present columns are read first and only absent
// ones are added. This makes the call harmless to repeat at each start.
void KyFileStorageManager::alertColumnsIfNeeded(QStringList &list)
{
    QSqlQuery query = KyDatabaseManager::instance()->selectQuery(QStringLiteral("PRAGMA table_info(files)"));
    QSet<QString> existing;
    // Field 1 of a table_info row is the column's name; field 0 is its number.
    while (query.next())
        existing.insert(query.value(1).toString());
    for (const QString &name : list) {
        if (existing.contains(name))
            continue;
        // The name becomes part of the statement, so only known names pass.
        if (!kAddableColumns.contains(name)) {
            qCWarning(lcFileRecords).noquote() << "refusing to add an unknown column:" << name.left(64);
            continue;
        }
        KyDatabaseManager::instance()->executeQuery(QStringLiteral("ALTER TABLE files ADD COLUMN %1 TEXT").arg(name));
    }
}

// Copies each password into the store first and blanks the columns afterwards, so an interruption
// leaves them in at least one place. Once the columns are blank the query finds nothing and the
// method returns early.
void KyFileStorageManager::moveClearPasswordsToStore()
{
    // Databases of earlier versions hold remembered passwords in the clear.
    QSqlQuery query = KyDatabaseManager::instance()->selectQuery(
        QStringLiteral("SELECT filePath, openPwd, editPwd FROM files WHERE (openPwd IS NOT NULL AND openPwd != '') "
                       "OR (editPwd IS NOT NULL AND editPwd != '')"));
    // Keys are gathered while the query is read, and the updates wait until it is finished, so the
    // table does not change under the running SELECT.
    QStringList moved;
    while (query.next()) {
        const QString key = query.value(0).toString();
        rememberPasswords(key, query.value(1).toString(), query.value(2).toString());
        moved << key;
    }
    if (moved.isEmpty())
        return;
    // The passwords have already been written to the store at this point, so they can be used in
    // this session; the next start finds the columns still filled and tries again.
    if (!KyCredentialStore::instance()->isPersistent()) {
        // Blanking them now would lose them at the end of this session.
        qCWarning(lcFileRecords) << "no credential store: remembered passwords stay in the database for now";
        return;
    }
    for (const QString &key : moved)
        KyDatabaseManager::instance()->executeQuery(
            QStringLiteral("UPDATE files SET openPwd = '', editPwd = '' WHERE filePath = ?;"), { key });
    qCInfo(lcFileRecords) << "moved the remembered passwords of" << moved.size() << "files into the credential store";
    // Blanked values can linger in unused parts of an SQLite file; VACUUM rebuilds the file from
    // its live content.
    KyDatabaseManager::instance()->executeQuery(QStringLiteral("VACUUM"));
    // The file is rewritten without them now, not when its write-ahead log is
    // next folded back into it.
    KyDatabaseManager::instance()->executeQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Writes both secrets, empty ones included, so callers must pass both current values: passing an
// empty string for one does not mean "leave it unchanged".
void KyFileStorageManager::rememberPasswords(const QString &key, const QString &openPwd, const QString &editPwd)
{
    KyCredentialStore::instance()->write(openSecretKey(key), openPwd);
    KyCredentialStore::instance()->write(editSecretKey(key), editPwd);
}

void KyFileStorageManager::forgetPasswords(const QString &key)
{
    KyCredentialStore::instance()->remove(openSecretKey(key));
    KyCredentialStore::instance()->remove(editSecretKey(key));
}

bool KyFileStorageManager::saveFileRecord(const QString &filePath, const QString &openPwd, const QString &editPwd,
                                          bool isOpened, bool starred, const QString &newFileName)
{
    return saveFileRecord(filePath, openPwd, editPwd, isOpened, starred, newFileName, FileRecordTypeOpenFile);
}

// The type only matters when the file already has a row. Without one, a row is inserted with the
// given star and the current time, whatever the type, and newFileName is not used. The file must
// exist on disk, else the user is warned and nothing is stored; a blank path returns false
// silently.
bool KyFileStorageManager::saveFileRecord(const QString &filePath, const QString &openPwd, const QString &editPwd,
                                          bool isOpened, bool starred, const QString &newFileName,
                                          FileRecordType type)
{
    if (filePath.trimmed().isEmpty())
        return false;
    const QString localPath = KyFileUrl::toLocalPath(filePath);
    if (localPath.isEmpty() || !QFileInfo(localPath).isFile()) {
        warn(QStringLiteral("文件不存在"));
        return false;
    }
    // Going from path to key in one place makes a plain path and a file URL of the same file meet
    // in the same row.
    const QString key = KyFileUrl::toUrlText(localPath);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    KyDatabaseManager *db = KyDatabaseManager::instance();

    QSqlQuery existing = db->selectQuery(QStringLiteral("SELECT starred FROM files WHERE filePath = ?;"), { key });
    if (!existing.next()) {
        // The password columns get empty strings; the real values go to the store, and only once
        // the row exists.
        const bool inserted = db->executeQuery(
            QStringLiteral("INSERT INTO files (filePath, openPwd, editPwd, starred, openTime) VALUES (?, ?, ?, ?, ?);"),
            { key, QString(), QString(), starred, now });
        if (inserted)
            rememberPasswords(key, openPwd, editPwd);
        return inserted;
    }

    switch (type) {
    case FileRecordTypeUpdateStarredStatus: {
        const bool updated =
            db->executeQuery(QStringLiteral("UPDATE files SET starred = ? WHERE filePath = ?;"), { starred, key });
        // Sent only after the database took the change, so a listener that queries fileIsStarred
        // sees the new value.
        if (updated)
            emit starStatusChanged(key);
        return updated;
    }
    case FileRecordTypeRename:
        return renameRecord(key, localPath, newFileName);
    case FileRecordTypeOpenFile: {
        // With isOpened set, an existing row keeps its time and passwords, and the caller gets
        // false although nothing failed.
        if (isOpened)
            return false;
        const bool updated = db->executeQuery(
            QStringLiteral("UPDATE files SET openTime = ?, openPwd = ?, editPwd = ? WHERE filePath = ?;"),
            { now, QString(), QString(), key });
        if (updated)
            rememberPasswords(key, openPwd, editPwd);
        return updated;
    }
    }
    return false;
}

// Renames the file on disk, then its row, then its secrets, and tells listeners last. newFileName
// comes without a suffix, and the file stays in its folder.
bool KyFileStorageManager::renameRecord(const QString &key, const QString &localPath, const QString &newFileName)
{
    if (newFileName.trimmed().isEmpty()) {
        warn(QStringLiteral("文件名不能为空"));
        return false;
    }
    if (!isUsableName(newFileName)) {
        warn(QStringLiteral("文件名不能包含“/”，也不能是“.”或“..”"));
        return false;
    }
    const QFileInfo info(localPath);
    // Only the part after the last dot counts as the suffix: "report.v2.pdf" renamed to "summary"
    // becomes "summary.pdf".
    const QString newLocalPath = info.absolutePath() + QLatin1Char('/') + newFileName + QLatin1Char('.') + info.suffix();
    qCDebug(lcFileRecords).noquote() << "重命名前：" << localPath;
    qCDebug(lcFileRecords).noquote() << "重命名后：" << newLocalPath;
    // An existing target is never overwritten. Both failures end here, before the database or the
    // store has been touched.
    if (QFileInfo::exists(newLocalPath) || !QFile::rename(localPath, newLocalPath)) {
        warn(QStringLiteral("文件所在文件夹存在同名文件"));
        return false;
    }
    const QString newKey = KyFileUrl::toUrlText(newLocalPath);
    qCDebug(lcFileRecords).noquote() << "文件重命名成功：" << newKey;

    KyDatabaseManager *db = KyDatabaseManager::instance();
    // A record left under the new name belongs to a file that is gone.
    if (db->executeQuery(QStringLiteral("DELETE FROM files WHERE filePath = ?;"), { newKey }))
        forgetPasswords(newKey);
    // If the row cannot be changed, the file gets its old name back, so that disk and database
    // still agree. The secrets have not moved yet and stay valid under the old key.
    if (!db->executeQuery(QStringLiteral("UPDATE files SET filePath = ? WHERE filePath = ?;"), { newKey, key })) {
        if (!QFile::rename(newLocalPath, localPath))
            qCWarning(lcFileRecords).noquote() << "could not restore the file's old name:" << localPath;
        return false;
    }
    KyCredentialStore *store = KyCredentialStore::instance();
    // The old secrets must be read and written under the new key before the next line removes
    // them.
    rememberPasswords(newKey, store->read(openSecretKey(key)), store->read(editSecretKey(key)));
    forgetPasswords(key);
    // Comes last, so that listeners looking up the new key find both the row and its passwords.
    emit renameFile(key, newKey);
    return true;
}

// Removes rows and secrets only; the files on disk stay. Files without a row do no harm, as the
// result tells whether the statement ran, not how many rows went.
bool KyFileStorageManager::deleteFileRecord(const QStringList &filePaths)
{
    if (filePaths.isEmpty())
        return false;
    QStringList marks;
    QVariantList keys;
    for (const QString &path : filePaths) {
        const QString key = KyFileUrl::toUrlText(path);
        // One placeholder per path keeps the values out of the statement text: three paths give
        // "IN (?, ?, ?)".
        marks << QStringLiteral("?");
        // A path that yields no URL text is used as it stands, so a row stored under such a text
        // can still be deleted.
        keys << (key.isEmpty() ? path : key);
    }
    const bool deleted = KyDatabaseManager::instance()->executeQuery(
        QStringLiteral("DELETE FROM files WHERE filePath IN (%1)").arg(marks.join(QStringLiteral(", "))), keys);
    if (deleted) {
        for (const QVariant &key : keys)
            forgetPasswords(key.toString());
    }
    return deleted;
}

bool KyFileStorageManager::fileIsStarred(const QString &filePath)
{
    if (filePath.isEmpty())
        return false;
    QSqlQuery query = KyDatabaseManager::instance()->selectQuery(
        QStringLiteral("SELECT starred FROM files WHERE filePath = ?;"), { KyFileUrl::toUrlText(filePath) });
    // A file without a row counts as not starred.
    return query.next() && query.value(0).toBool();
}

// Reads the store, not the table, whose password columns are kept empty. The path is turned into
// the same key that saveFileRecord wrote under.
QString KyFileStorageManager::getFileOpenPwd(const QString &filePath)
{
    if (filePath.isEmpty())
        return QString();
    return KyCredentialStore::instance()->read(openSecretKey(KyFileUrl::toUrlText(filePath)));
}

QString KyFileStorageManager::getFileEditPwd(const QString &filePath)
{
    if (filePath.isEmpty())
        return QString();
    return KyCredentialStore::instance()->read(editSecretKey(KyFileUrl::toUrlText(filePath)));
}

// Lists the most recently opened first. The times are stored as "yyyy-MM-dd HH:mm:ss", so sorting
// them as text also sorts them by time.
QVariantList KyFileStorageManager::getAllFiles()
{
    QVariantList files;
    QSqlQuery query = KyDatabaseManager::instance()->selectQuery(
        QStringLiteral("SELECT id, filePath, openPwd, editPwd, starred, openTime FROM files ORDER BY openTime DESC"));
    while (query.next()) {
        const QString key = query.value(QStringLiteral("filePath")).toString();
        if (key.isEmpty())
            continue;
        const QString localPath = KyFileUrl::toLocalPath(QUrl(key, QUrl::TolerantMode));
        const QFileInfo info(localPath);
        // A file that has since gone stays in the list with size 0, which lets the user still see
        // and delete its record.
        const qint64 size = info.isFile() ? info.size() : 0;
        QVariantMap file;
        file.insert(QStringLiteral("filePath"), key);
        file.insert(QStringLiteral("selected"), false);
        file.insert(QStringLiteral("pdfFilePath"), localPath);
        file.insert(QStringLiteral("folderPath"), localPath.isEmpty() ? QString() : info.absolutePath());
        file.insert(QStringLiteral("fileName"), info.fileName());
        file.insert(QStringLiteral("baseName"), info.completeBaseName());
        file.insert(QStringLiteral("openTime"), query.value(QStringLiteral("openTime")).toString());
        file.insert(QStringLiteral("size"), size);
        file.insert(QStringLiteral("sizeText"), KyUtil::instance()->formatBytes(size));
        file.insert(QStringLiteral("starred"), query.value(QStringLiteral("starred")).toBool());
        // The two password entries exist but stay empty, so a list handed around carries no
        // secrets; getFileOpenPwd and getFileEditPwd fetch them for one file.
        file.insert(QStringLiteral("openPwd"), QString());
        file.insert(QStringLiteral("editPwd"), QString());
        files.append(file);
    }
    return files;
}
