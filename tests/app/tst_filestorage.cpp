/*
 * Exercises the singleton store of opened-file records against a real SQLite database and real
 * files in a temporary directory. The store is created once, after a check that no database file
 * exists yet, and its table is emptied before each test, so the tests share a connection but no
 * rows. Message boxes raised on the way are answered with OK and collected as text. Writes go
 * through saveFileRecord, whose flags and type choose between insert, update and rename, and the
 * outcome is compared in the store's getters, in rows read directly by SqliteFixture, in emitted
 * signals and in the files on disk.
 */
#include "quillotest.h"

#include "kycredentialstore.h"
#include "kydatabasemanager.h"
#include "kyfilestoragemanager.h"
#include "kymodal.h"
#include "sqlitefixture.h"

#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {
// Builds the key form under which records are stored. A '#' in a file name is percent-encoded, so
// "one #record.pdf" ends in "one %23record.pdf" and is not cut off as a URL fragment.
QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Opening with WriteOnly truncates, so a second call on the same path replaces the content. The
// default content is 9 bytes long.
bool touch(const QString &path, const QByteArray &content = "%PDF-1.4\n")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return true;
}

// Returns -1 when stat fails, so a missing file can never match an expected mode.
int modeOf(const QString &path)
{
    struct stat info = {};
    // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600.
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

using Type = KyFileStorageManager::FileRecordType;
} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class FileStorageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemaIsTheTableOfRecords();
    void interfaceForTheViews();
    void databaseIsPrivate();
    void openInsertsThenUpdates();
    void alreadyOpenedWritesNothing();
    void starAndRenameWithoutRecordInsert();
    void starToggles();
    void renameKeepsSuffixAndMovesPasswords_data();
    void renameKeepsSuffixAndMovesPasswords();
    void refusals_data();
    void refusals();
    void renameRemovesAStaleRecordFirst();
    void failedRecordUpdateRestoresTheName();
    void deleteRecords();
    void localPathAndUrlAreOneRecord();
    void allFilesForTheHomePage();
    void unknownColumnsAreRefused();
    void noPasswordTextInTheDatabaseFile();
    void recordsDoNotWaitForTheDisk();

private:
    QString makeFile(const QString &name);
    // One "title|text" entry for each message box since init(), in the order shown.
    QStringList m_warnings;
    // Shared by the whole run. Files that a test leaves behind are still there for the next one,
    // so tests pick distinct file names.
    QTemporaryDir m_dir;
    // The singleton, held for convenience and not owned.
    KyFileStorageManager *m_records = nullptr;
};

void FileStorageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This has to come before instance(): the schema test is meaningful only if the store created
    // the table itself and did not find an older one.
    QVERIFY(!QFile::exists(SqliteFixture::databasePath()));
    m_records = KyFileStorageManager::instance();
}

void FileStorageTest::init()
{
    m_warnings.clear();
    // Stands in for the user at each modal dialog. The cast is unchecked, so it relies on the
    // dialogs raised in these tests being message boxes.
    KyModal::setResponder([this](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        m_warnings << box.windowTitle() + QLatin1Char('|') + box.text();
        return int(QMessageBox::Ok);
    });
    // Plain SQL empties the table without going through deleteFileRecord, so only rows are reset;
    // files on disk stay.
    KyDatabaseManager::instance()->executeQuery("DELETE FROM files");
}

void FileStorageTest::cleanup()
{
    // The responder captures this, so it is taken away after each test and does not outlive its
    // use.
    KyModal::setResponder({});
}

// Returns an empty string when the file could not be created, which callers can check before using
// the path.
QString FileStorageTest::makeFile(const QString &name)
{
    const QString path = m_dir.filePath(name);
    return touch(path) ? path : QString();
}

void FileStorageTest::schemaIsTheTableOfRecords()
{
    const QString db = SqliteFixture::databasePath();
    // Each row is the column's index, name, type, NOT NULL flag, default and primary key position,
    // joined by '|'. "1|filePath|TEXT|0||0" is therefore column 1, nullable, with no default and
    // outside the primary key.
    QCOMPARE(SqliteFixture::rows(db, "PRAGMA table_info(files)"),
             (QStringList{ "0|id|INTEGER|0||1", "1|filePath|TEXT|0||0", "2|starred|BOOLEAN|0|false|0",
                           "3|openTime|DATETIME|0|CURRENT_TIMESTAMP|0", "4|openPwd|TEXT|0||0",
                           "5|editPwd|TEXT|0||0" }));
    // table_info does not show UNIQUE or AUTOINCREMENT, so the stored CREATE text is compared as
    // well. The comparison is literal: even a changed space fails.
    QCOMPARE(SqliteFixture::rows(db, "SELECT sql FROM sqlite_master WHERE name = 'files'"),
             QStringList{ "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT UNIQUE, "
                          "starred BOOLEAN DEFAULT false, openTime DATETIME DEFAULT CURRENT_TIMESTAMP, "
                          "openPwd TEXT, editPwd TEXT)" });
}

void FileStorageTest::interfaceForTheViews()
{
    const QMetaObject *meta = m_records->metaObject();
    QStringList methods;
    // Starting at methodOffset() leaves out what QObject itself declares. The default value of the
    // last saveFileRecord parameter makes moc list a second, shorter signature.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(methods, (QStringList{ "starStatusChanged(QString)", "renameFile(QString,QString)",
                                    "alertColumnsIfNeeded(QStringList&)",
                                    "saveFileRecord(QString,QString,QString,bool,bool,QString,FileRecordType)",
                                    "saveFileRecord(QString,QString,QString,bool,bool,QString)",
                                    "deleteFileRecord(QStringList)", "fileIsStarred(QString)",
                                    "getFileOpenPwd(QString)", "getFileEditPwd(QString)", "getAllFiles()" }));
    const QMetaEnum types = QMetaEnum::fromType<KyFileStorageManager::FileRecordType>();
    // The numbers are pinned along with the names, so reordering the enumerators fails here.
    QCOMPARE(types.keyToValue("FileRecordTypeOpenFile"), 0);
    QCOMPARE(types.keyToValue("FileRecordTypeUpdateStarredStatus"), 1);
    QCOMPARE(types.keyToValue("FileRecordTypeRename"), 2);
}

void FileStorageTest::databaseIsPrivate()
{
    const QString db = SqliteFixture::databasePath();
    QCOMPARE(KyDatabaseManager::instance()->databasePath(), db);
    QCOMPARE(modeOf(db), 0600);
    // A record goes to the write-ahead log, which is as private as the file.
    QVERIFY(m_records->saveFileRecord(urlOf(makeFile("private.pdf")), QString(), QString(), false, false, QString()));
    // SQLite keeps the -wal and -shm files beside the database while a connection in this mode is
    // open, so their modes have to be checked now, after a write.
    QVERIFY(QFileInfo::exists(db + "-wal"));
    QCOMPARE(modeOf(db + "-wal"), 0600);
    QCOMPARE(modeOf(db + "-shm"), 0600);
    QCOMPARE(modeOf(QFileInfo(db).absolutePath()), 0700);
    // A second opening changes nothing.
    QVERIFY(!KyDatabaseManager::instance()->openDatabase("other.db"));
    QCOMPARE(KyDatabaseManager::instance()->databasePath(), db);
}

// Follows one file through a first and a second opening. Both calls pass false as the first flag,
// so it is the row already present that turns the second call into an update.
void FileStorageTest::openInsertsThenUpdates()
{
    const QString path = makeFile("open.pdf");
    const QString key = urlOf(path);
    QVERIFY(m_records->saveFileRecord(key, "user-pw", "owner-pw", false, true, QString(), Type::FileRecordTypeOpenFile));
    QCOMPARE(m_records->getFileOpenPwd(key), QStringLiteral("user-pw"));
    QCOMPARE(m_records->getFileEditPwd(key), QStringLiteral("owner-pw"));
    QVERIFY(m_records->fileIsStarred(key));
    const QString db = SqliteFixture::databasePath();
    // The two password fields between the bars are empty although the getters have just returned
    // both values: the table row does not carry them.
    QCOMPARE(SqliteFixture::rows(db, "SELECT filePath, openPwd, editPwd, starred FROM files"),
             QStringList{ key + "|||1" });
    // Backdates the row so that the renewed time below can be told from the one written a moment
    // ago.
    KyDatabaseManager::instance()->executeQuery("UPDATE files SET openTime = '2001-01-01 00:00:00'");

    // Opening again renews the time, replaces both passwords and keeps the star.
    QVERIFY(m_records->saveFileRecord(key, QString(), "new-owner", false, false, QString()));
    // An empty password replaces the remembered one; it does not mean "leave as is".
    QCOMPARE(m_records->getFileOpenPwd(key), QString());
    QCOMPARE(m_records->getFileEditPwd(key), QStringLiteral("new-owner"));
    QVERIFY(m_records->fileIsStarred(key));
    const QString openTime = SqliteFixture::rows(db, "SELECT openTime FROM files").value(0);
    // Had the 2001 time been kept, the difference would be many years and not under 60 seconds.
    QVERIFY(QDateTime::fromString(openTime, "yyyy-MM-dd HH:mm:ss").secsTo(QDateTime::currentDateTime()) < 60);
    QVERIFY(m_warnings.isEmpty());
}

// With the first flag true and the default type, which is opening a file, the call returns false
// and drops the passwords it was given.
void FileStorageTest::alreadyOpenedWritesNothing()
{
    const QString key = urlOf(makeFile("opened.pdf"));
    QVERIFY(m_records->saveFileRecord(key, "a", "b", false, false, QString()));
    QVERIFY(!m_records->saveFileRecord(key, "c", "d", true, false, QString()));
    QCOMPARE(m_records->getFileOpenPwd(key), QStringLiteral("a"));
}

// A star or rename request with the first flag false only inserts a record. The star and password
// are taken over, but the new name is ignored, the file keeps its name and neither signal is sent.
void FileStorageTest::starAndRenameWithoutRecordInsert()
{
    const QString path = makeFile("unrecorded.pdf");
    QSignalSpy starred(m_records, &KyFileStorageManager::starStatusChanged);
    QSignalSpy renamed(m_records, &KyFileStorageManager::renameFile);
    QVERIFY(m_records->saveFileRecord(urlOf(path), "p", "", false, true, QString(),
                                      Type::FileRecordTypeUpdateStarredStatus));
    QVERIFY(m_records->fileIsStarred(urlOf(path)));
    QCOMPARE(m_records->getFileOpenPwd(urlOf(path)), QStringLiteral("p"));

    const QString other = makeFile("unrecorded2.pdf");
    QVERIFY(m_records->saveFileRecord(urlOf(other), "", "", false, false, "elsewhere", Type::FileRecordTypeRename));
    QVERIFY(QFile::exists(other));
    QVERIFY(!QFile::exists(m_dir.filePath("elsewhere.pdf")));
    QCOMPARE(starred.count(), 0);
    QCOMPARE(renamed.count(), 0);
}

// The wanted star state is passed in and stored; the store does not flip the old one. Each of the
// two updates sends one signal carrying the record's key.
void FileStorageTest::starToggles()
{
    const QString key = urlOf(makeFile("star.pdf"));
    QVERIFY(m_records->saveFileRecord(key, "", "", false, false, QString()));
    // Created after the insert, so only the two star updates can be counted.
    QSignalSpy spy(m_records, &KyFileStorageManager::starStatusChanged);
    QVERIFY(m_records->saveFileRecord(key, "", "", true, true, QString(), Type::FileRecordTypeUpdateStarredStatus));
    QVERIFY(m_records->fileIsStarred(key));
    QVERIFY(m_records->saveFileRecord(key, "", "", true, false, QString(), Type::FileRecordTypeUpdateStarredStatus));
    QVERIFY(!m_records->fileIsStarred(key));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), key);
    // An empty path and a path without a record both read as not starred.
    QVERIFY(!m_records->fileIsStarred(QString()));
    QVERIFY(!m_records->fileIsStarred(urlOf(m_dir.filePath("never.pdf"))));
}

void FileStorageTest::renameKeepsSuffixAndMovesPasswords_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("to");

    QTest::newRow("suffix kept") << "r1.pdf" << "new" << "new.pdf";
    // The new name is followed by a dot and the old suffix even when that suffix is empty, hence
    // the trailing dot.
    QTest::newRow("no suffix gives a dot") << "plain" << "named" << "named.";
    QTest::newRow("blanks kept") << "r2.pdf" << " spaced " << " spaced .pdf";
    // The new name is taken whole as the base: ".v2" is not mistaken for a suffix, and ".pdf" is
    // still appended.
    QTest::newRow("dots inside a name") << "r3.pdf" << "report.v2" << "report.v2.pdf";
    QTest::newRow("hash and chinese") << "r4.pdf" << "合同 #3" << "合同 #3.pdf";
}

void FileStorageTest::renameKeepsSuffixAndMovesPasswords()
{
    QFETCH(QString, from);
    QFETCH(QString, newName);
    QFETCH(QString, to);

    const QString oldPath = makeFile(from);
    const QString oldKey = urlOf(oldPath);
    QVERIFY(m_records->saveFileRecord(oldKey, "o-pw", "e-pw", false, true, QString()));
    QSignalSpy renamed(m_records, &KyFileStorageManager::renameFile);
    // The passwords passed here are empty, yet the stored ones must survive: a rename moves them
    // from the old key to the new one and does not overwrite them from its arguments.
    QVERIFY(m_records->saveFileRecord(oldKey, "", "", true, true, newName, Type::FileRecordTypeRename));

    const QString newKey = urlOf(m_dir.filePath(to));
    QVERIFY(QFile::exists(m_dir.filePath(to)));
    QVERIFY(!QFile::exists(oldPath));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), oldKey);
    QCOMPARE(renamed.at(0).at(1).toString(), newKey);
    QVERIFY(m_records->fileIsStarred(newKey));
    QCOMPARE(m_records->getFileOpenPwd(newKey), QStringLiteral("o-pw"));
    QCOMPARE(m_records->getFileEditPwd(newKey), QStringLiteral("e-pw"));
    QCOMPARE(m_records->getFileOpenPwd(oldKey), QString());
    // Exactly one row proves that the record was changed in place and not copied.
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT filePath FROM files"), QStringList{ newKey });
    QVERIFY(QFile::remove(m_dir.filePath(to)));
}

void FileStorageTest::refusals_data()
{
    QTest::addColumn<QString>("file");       // created unless empty
    QTest::addColumn<QString>("key");        // the path handed over
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("warning");

    // Data functions run after initTestCase(), so the directory has been checked by now.
    const QString d = m_dir.path() + '/';
    QTest::newRow("missing file") << "" << urlOf(d + "gone.pdf") << int(Type::FileRecordTypeOpenFile) << ""
                                  << "提示|文件不存在";
    QTest::newRow("star of a deleted file") << "" << urlOf(d + "gone.pdf")
                                            << int(Type::FileRecordTypeUpdateStarredStatus) << ""
                                            << "提示|文件不存在";
    // The path exists, but a directory is not accepted as a file.
    QTest::newRow("folder") << "" << urlOf(m_dir.path()) << int(Type::FileRecordTypeOpenFile) << ""
                            << "提示|文件不存在";
    // Parsed as a URL, this would have the scheme "c". It must still end in the ordinary
    // missing-file warning.
    QTest::newRow("drive-letter path") << "" << "C:/x/a.pdf" << int(Type::FileRecordTypeOpenFile) << ""
                                       << "提示|文件不存在";
    // Blanks alone count as an empty name, whereas blanks around other text are kept, as the
    // rename rows show.
    QTest::newRow("empty name") << "ren-empty.pdf" << urlOf(d + "ren-empty.pdf") << int(Type::FileRecordTypeRename)
                                << "  " << "提示|文件名不能为空";
    // "taken" becomes taken.pdf, which refusals() creates before each row.
    QTest::newRow("name taken") << "ren-taken.pdf" << urlOf(d + "ren-taken.pdf") << int(Type::FileRecordTypeRename)
                                << "taken" << "提示|文件所在文件夹存在同名文件";
    // Joined to the folder, this name would lead out of it into the parent directory.
    QTest::newRow("slash") << "ren-slash.pdf" << urlOf(d + "ren-slash.pdf") << int(Type::FileRecordTypeRename)
                           << "../escape" << "提示|文件名不能包含“/”，也不能是“.”或“..”";
    QTest::newRow("dot dot") << "ren-dots.pdf" << urlOf(d + "ren-dots.pdf") << int(Type::FileRecordTypeRename) << ".."
                             << "提示|文件名不能包含“/”，也不能是“.”或“..”";
    // The name is assembled from parts because a C string literal would end at the NUL. On disk
    // such a name would likewise stop after "a".
    QTest::newRow("nul") << "ren-nul.pdf" << urlOf(d + "ren-nul.pdf") << int(Type::FileRecordTypeRename)
                         << QString("a") + QChar(u'\0') + "b" << "提示|文件名不能包含“/”，也不能是“.”或“..”";
}

// Runs one refused request and checks that it gives exactly one warning and leaves rows, file
// names and signals untouched.
void FileStorageTest::refusals()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(int, type);
    QFETCH(QString, newName);
    QFETCH(QString, warning);

    QVERIFY(touch(m_dir.filePath("taken.pdf")));
    // Rows without a file expect the path to be unusable, so nothing is created or recorded for
    // them.
    if (!file.isEmpty()) {
        QVERIFY(!makeFile(file).isEmpty());
        QVERIFY(m_records->saveFileRecord(key, "", "", false, false, QString()));
    }
    // Taken after the setup, so that any difference later comes from the refused call alone.
    const QStringList before = SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT * FROM files");
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    QSignalSpy renamed(m_records, &KyFileStorageManager::renameFile);
    QSignalSpy starred(m_records, &KyFileStorageManager::starStatusChanged);

    // The first flag is true in every row. For the opening rows that alone would stop the write,
    // so the warning shows that the file check comes before that early return.
    QVERIFY(!m_records->saveFileRecord(key, "", "", true, true, newName, Type(type)));
    QCOMPARE(m_warnings, QStringList{ warning });
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT * FROM files"), before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
    QCOMPARE(renamed.count() + starred.count(), 0);
    if (!file.isEmpty())
        QFile::remove(m_dir.filePath(file));
}

// filePath is UNIQUE, so moving a record onto a name that another row still holds would fail
// unless that row is removed first.
void FileStorageTest::renameRemovesAStaleRecordFirst()
{
    // A record remains for a file that was deleted; a rename takes its name.
    const QString stale = makeFile("stale.pdf");
    QVERIFY(m_records->saveFileRecord(urlOf(stale), "stale-pw", "", false, true, QString()));
    // With the file gone, the name is free on disk and the same-name check lets the rename
    // through; only the old row is in the way.
    QVERIFY(QFile::remove(stale));
    const QString key = urlOf(makeFile("moving.pdf"));
    QVERIFY(m_records->saveFileRecord(key, "moving-pw", "", false, false, QString()));

    QSignalSpy renamed(m_records, &KyFileStorageManager::renameFile);
    QVERIFY(m_records->saveFileRecord(key, "", "", true, false, "stale", Type::FileRecordTypeRename));
    QCOMPARE(renamed.count(), 1);
    // A single row with star 0 is the moved record. The stale one had star 1.
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT filePath, starred FROM files"),
             QStringList{ urlOf(stale) + "|0" });
    QCOMPARE(m_records->getFileOpenPwd(urlOf(stale)), QStringLiteral("moving-pw"));
    QVERIFY(QFile::remove(stale));
}

// Makes the database refuse the new path and checks that file, record and password all end up
// under the old name, with no signal sent.
void FileStorageTest::failedRecordUpdateRestoresTheName()
{
    const QString path = makeFile("keep-name.pdf");
    const QString key = urlOf(path);
    QVERIFY(m_records->saveFileRecord(key, "pw", "", false, false, QString()));
    // A TEMP trigger exists only in the connection that created it, so it must be set through
    // KyDatabaseManager and not through the fixture. It fires only for updates that set filePath,
    // and ABORT makes the statement fail.
    QVERIFY(KyDatabaseManager::instance()->executeQuery(
        "CREATE TEMP TRIGGER refuse_rename BEFORE UPDATE OF filePath ON files "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QSignalSpy renamed(m_records, &KyFileStorageManager::renameFile);
    QVERIFY(!m_records->saveFileRecord(key, "", "", true, false, "blocked", Type::FileRecordTypeRename));
    // Dropped before the checks, because a failing QVERIFY returns at once and would leave the
    // trigger in place for later tests.
    KyDatabaseManager::instance()->executeQuery("DROP TRIGGER refuse_rename");
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(m_dir.filePath("blocked.pdf")));
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(m_records->getFileOpenPwd(key), QStringLiteral("pw"));
}

void FileStorageTest::deleteRecords()
{
    const QString a = urlOf(makeFile("del-a.pdf"));
    const QString b = urlOf(makeFile("del-b.pdf"));
    QVERIFY(m_records->saveFileRecord(a, "pa", "ea", false, false, QString()));
    QVERIFY(m_records->saveFileRecord(b, "pb", "", false, false, QString()));
    // An empty list is reported as false, while a path without a record counts as success and
    // removes nothing.
    QVERIFY(!m_records->deleteFileRecord({}));
    QVERIFY(m_records->deleteFileRecord({ urlOf(m_dir.filePath("none.pdf")) }));
    QCOMPARE(m_records->getAllFiles().size(), 2);
    QVERIFY(m_records->deleteFileRecord({ a, b }));
    QVERIFY(m_records->getAllFiles().isEmpty());
    // The remembered passwords have to go with the rows; otherwise they would return if the same
    // path were recorded again.
    QCOMPARE(m_records->getFileOpenPwd(a), QString());
    QCOMPARE(m_records->getFileEditPwd(a), QString());
    QCOMPARE(m_records->getFileOpenPwd(b), QString());
    // Deleting a record leaves the file itself alone.
    QVERIFY(QFile::exists(m_dir.filePath("del-a.pdf")));
}

// Both spellings are brought to the URL form before lookup. The blank and '#' in the name make the
// two differ by more than the prefix.
void FileStorageTest::localPathAndUrlAreOneRecord()
{
    const QString path = makeFile("one #record.pdf");
    QVERIFY(m_records->saveFileRecord(path, "via-path", "", false, false, QString()));
    QVERIFY(m_records->saveFileRecord(urlOf(path), "", "", true, true, QString(),
                                      Type::FileRecordTypeUpdateStarredStatus));
    // Had the path and the URL been treated as different keys, there would be two records.
    QCOMPARE(m_records->getAllFiles().size(), 1);
    QCOMPARE(m_records->getAllFiles().first().toMap().value("filePath").toString(), urlOf(path));
    QVERIFY(m_records->fileIsStarred(path));
    QCOMPARE(m_records->getFileOpenPwd(urlOf(path)), QStringLiteral("via-path"));
}

void FileStorageTest::allFilesForTheHomePage()
{
    QVERIFY(m_records->getAllFiles().isEmpty());
    const QString older = makeFile("older.final.pdf");
    const QString newer = makeFile("newer.pdf");
    // Overwrites the default content so that the size is known exactly.
    QVERIFY(touch(older, QByteArray(2048, 'x')));
    QVERIFY(m_records->saveFileRecord(urlOf(older), "secret-1", "secret-2", false, true, QString()));
    QVERIFY(m_records->saveFileRecord(urlOf(newer), "", "", false, false, QString()));
    // Stored times are whole seconds and both saves may fall into the same one. Backdating one row
    // makes the order certain.
    KyDatabaseManager::instance()->executeQuery("UPDATE files SET openTime = '2020-05-01 10:00:00' WHERE filePath = ?",
                                                { urlOf(older) });
    // A record whose file has gone stays in the list, with size 0.
    QVERIFY(QFile::remove(newer));

    const QVariantList files = m_records->getAllFiles();
    QCOMPARE(files.size(), 2);
    const QVariantMap first = files.at(0).toMap();
    const QVariantMap second = files.at(1).toMap();
    // The most recently opened file comes first, although it was inserted last.
    QCOMPARE(first.value("filePath").toString(), urlOf(newer));
    QCOMPARE(first.value("size").toLongLong(), 0);
    QCOMPARE(second.value("filePath").toString(), urlOf(older));
    QCOMPARE(second.value("pdfFilePath").toString(), older);
    QCOMPARE(second.value("folderPath").toString(), m_dir.path());
    QCOMPARE(second.value("fileName").toString(), QStringLiteral("older.final.pdf"));
    // Only the last suffix is cut off, so the inner dot stays.
    QCOMPARE(second.value("baseName").toString(), QStringLiteral("older.final"));
    QCOMPARE(second.value("openTime").toString(), QStringLiteral("2020-05-01 10:00:00"));
    QCOMPARE(second.value("size").toLongLong(), 2048);
    // 2048 / 1024 = 2.
    QCOMPARE(second.value("sizeText").toString(), QStringLiteral("2 KB"));
    QCOMPARE(second.value("starred").toBool(), true);
    QCOMPARE(second.value("selected").toBool(), false);
    // The list leaves the password fields empty even though both are stored. They are handed out
    // only by the getters, as the last check shows.
    QCOMPARE(second.value("openPwd").toString(), QString());
    QCOMPARE(second.value("editPwd").toString(), QString());
    QCOMPARE(m_records->getFileOpenPwd(urlOf(older)), QStringLiteral("secret-1"));
}

void FileStorageTest::unknownColumnsAreRefused()
{
    QStringList columns{ "openPwd", "x TEXT; DROP TABLE files; --", "extra" };
    m_records->alertColumnsIfNeeded(columns);
    // The fresh table has six columns. A count of 8 would mean that the unknown names were added,
    // and 0 that the text inside the second one ran and dropped the table.
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT count(*) FROM pragma_table_info('files')"),
             QStringList{ "6" });
}

// Saves, replaces and renames so that each write path has handled a password, then searches the
// raw bytes of the database files. A query would miss old values left in unused parts of a page.
void FileStorageTest::noPasswordTextInTheDatabaseFile()
{
    const QString key = urlOf(makeFile("grep.pdf"));
    QVERIFY(m_records->saveFileRecord(key, "OPEN-PW-5e1f", "EDIT-PW-77aa", false, false, QString()));
    QVERIFY(m_records->saveFileRecord(key, "OPEN-PW-second", "EDIT-PW-second", false, false, QString()));
    QVERIFY(m_records->saveFileRecord(key, "", "", true, true, "grep-renamed", Type::FileRecordTypeRename));
    const QString db = SqliteFixture::databasePath();
    // Guards against an empty pass: unless the renamed path is found somewhere, the search for
    // secrets has proved nothing.
    bool recorded = false;
    for (const QString &file : { db, db + "-journal", db + "-wal" }) {
        QFile bytes(file);
        // A journal or log that does not exist has nothing to search.
        if (!bytes.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = bytes.readAll();
        // The record is in the file, or still in its write-ahead log.
        recorded |= content.contains("grep-renamed.pdf");
        for (const char *secret : { "OPEN-PW-5e1f", "EDIT-PW-77aa", "OPEN-PW-second", "EDIT-PW-second" })
            QVERIFY2(!content.contains(secret), secret);
    }
    QVERIFY(recorded);
}

// The window records every file it opens as it opens it: a record is written
// ahead to a log and does not wait for the disk to sync it.
void FileStorageTest::recordsDoNotWaitForTheDisk()
{
    // Asks through the program's own connection, since synchronous is a per-connection setting and
    // another connection would report its own. Without a result row the value is invalid and the
    // comparison fails.
    const auto pragma = [](const char *name) {
        QSqlQuery query = KyDatabaseManager::instance()->selectQuery(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return query.next() ? query.value(0) : QVariant();
    };
    QCOMPARE(pragma("journal_mode").toString(), QStringLiteral("wal"));
    // NORMAL: synced as the log is folded back into the file, not at each record.
    QCOMPARE(pragma("synchronous").toInt(), 1);
    // Another connection (another window of the program) reads what was recorded.
    const QString key = urlOf(makeFile("seen.pdf"));
    QVERIFY(m_records->saveFileRecord(key, QString(), QString(), false, false, QString()));
    // The key is pasted between quotes in the SQL, so it must not contain a single quote itself.
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT filePath FROM files WHERE filePath = '" + key + "'"),
             QStringList{ key });
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included here, after
// the class definition.
QUILLO_TEST_MAIN(FileStorageTest)
#include "tst_filestorage.moc"
