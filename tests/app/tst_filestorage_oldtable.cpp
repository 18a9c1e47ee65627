/*
 * Creates a table that lacks both password columns, lets the record store open it, and checks that
 * the columns are added without disturbing the rows. The table must exist before the first
 * instance() call, since that call opens and upgrades the database. A new record is saved
 * afterwards to show that the upgraded table is usable.
 */
#include "quillotest.h"

#include "kyfilestoragemanager.h"
#include "sqlitefixture.h"

#include <QFile>
#include <QTemporaryDir>

// A database written before the password columns existed.
class FileStorageOldTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void columnsAreAddedAndRowsKept();

private:
    // Holds only the file for the new record; the two old rows point to paths that this test never
    // creates.
    QTemporaryDir m_dir;
};

void FileStorageOldTableTest::initTestCase()
{
    QVERIFY(SqliteFixture::exec(
        SqliteFixture::databasePath(),
        "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT UNIQUE, starred BOOLEAN DEFAULT "
        "false, openTime DATETIME DEFAULT CURRENT_TIMESTAMP);"
        "INSERT INTO files (filePath, starred, openTime) VALUES ('file:///old/a.pdf', 1, '2019-01-01 08:00:00');"
        "INSERT INTO files (filePath, starred, openTime) VALUES ('file:///old/b.pdf', 0, '2019-02-01 08:00:00');"));
}

void FileStorageOldTableTest::columnsAreAddedAndRowsKept()
{
    KyFileStorageManager *records = KyFileStorageManager::instance();
    const QString db = SqliteFixture::databasePath();
    // SQLite appends added columns at the end, which gives the same order as in a newly created
    // table.
    QCOMPARE(SqliteFixture::rows(db, "SELECT name FROM pragma_table_info('files')"),
             (QStringList{ "id", "filePath", "starred", "openTime", "openPwd", "editPwd" }));
    // The last field is 1 where openPwd is NULL, so old rows gain no made-up value.
    QCOMPARE(SqliteFixture::rows(db, "SELECT id, filePath, starred, openTime, openPwd IS NULL FROM files ORDER BY id"),
             (QStringList{ "1|file:///old/a.pdf|1|2019-01-01 08:00:00|1", "2|file:///old/b.pdf|0|2019-02-01 08:00:00|1" }));

    const QVariantList files = records->getAllFiles();
    QCOMPARE(files.size(), 2);
    // The February row precedes the January one: newest first.
    QCOMPARE(files.at(0).toMap().value("filePath").toString(), QStringLiteral("file:///old/b.pdf"));
    QCOMPARE(files.at(1).toMap().value("starred").toBool(), true);
    QCOMPARE(files.at(1).toMap().value("openPwd").toString(), QString());
    QCOMPARE(records->getFileOpenPwd("file:///old/a.pdf"), QString());

    // New records go into the upgraded table.
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("n.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain path is passed here, while the old rows hold URLs; the getter finds the record by
    // that same path.
    QVERIFY(records->saveFileRecord(path, "pw", "", false, false, QString()));
    QCOMPARE(records->getAllFiles().size(), 3);
    QCOMPARE(records->getFileOpenPwd(path), QStringLiteral("pw"));
}

QUILLO_TEST_MAIN(FileStorageOldTableTest)
#include "tst_filestorage_oldtable.moc"
