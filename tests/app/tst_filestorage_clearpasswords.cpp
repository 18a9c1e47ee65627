/*
 * Prepares a database whose rows hold readable passwords, then lets the record store open it and
 * checks where the passwords end up. The rows must be written before the first instance() call,
 * because that call opens the database. With a persistent credential store the text must vanish
 * from the database files; without one it must stay in the table. In both cases the getters return
 * the same values.
 */
#include "quillotest.h"

#include "kycredentialstore.h"
#include "kyfilestoragemanager.h"
#include "sqlitefixture.h"

#include <QFile>

// A database of an earlier version that kept remembered passwords in the clear.
class FileStorageClearPasswordsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordsMoveToTheCredentialStore();
};

void FileStorageClearPasswordsTest::initTestCase()
{
    // The three rows cover both passwords, only an edit password, and none.
    QVERIFY(SqliteFixture::exec(
        SqliteFixture::databasePath(),
        "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, filePath TEXT UNIQUE, starred BOOLEAN DEFAULT "
        "false, openTime DATETIME DEFAULT CURRENT_TIMESTAMP, openPwd TEXT, editPwd TEXT);"
        "INSERT INTO files (filePath, starred, openTime, openPwd, editPwd) VALUES "
        "('file:///old/a.pdf', 1, '2019-01-01 08:00:00', 'CLEAR-OPEN-a1', 'CLEAR-EDIT-a2');"
        "INSERT INTO files (filePath, starred, openTime, openPwd, editPwd) VALUES "
        "('file:///old/b.pdf', 0, '2019-02-01 08:00:00', NULL, 'CLEAR-EDIT-b2');"
        "INSERT INTO files (filePath, starred, openTime, openPwd, editPwd) VALUES "
        "('file:///old/c.pdf', 0, '2019-03-01 08:00:00', NULL, NULL);"));
}

void FileStorageClearPasswordsTest::passwordsMoveToTheCredentialStore()
{
    KyFileStorageManager *records = KyFileStorageManager::instance();
    QCOMPARE(records->getFileOpenPwd("file:///old/a.pdf"), QStringLiteral("CLEAR-OPEN-a1"));
    QCOMPARE(records->getFileEditPwd("file:///old/a.pdf"), QStringLiteral("CLEAR-EDIT-a2"));
    // A NULL column reads as an empty string.
    QCOMPARE(records->getFileOpenPwd("file:///old/b.pdf"), QString());
    QCOMPARE(records->getFileEditPwd("file:///old/b.pdf"), QStringLiteral("CLEAR-EDIT-b2"));
    QCOMPARE(records->getAllFiles().size(), 3);

    if (!KyCredentialStore::instance()->isPersistent()) {
        // Without a credential store the passwords must not be lost: they stay.
        QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(), "SELECT openPwd FROM files WHERE id = 1"),
                 QStringList{ "CLEAR-OPEN-a1" });
        return;
    }
    QFile file(SqliteFixture::databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Finding the path shows that the rows are in these bytes, so the absence of the passwords
    // means something.
    QVERIFY(bytes.contains("file:///old/a.pdf"));
    // Nor does its write-ahead log keep them.
    QFile log(SqliteFixture::databasePath() + "-wal");
    // A missing log counts as empty.
    const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    for (const char *secret : { "CLEAR-OPEN-a1", "CLEAR-EDIT-a2", "CLEAR-EDIT-b2" }) {
        // Raw bytes are searched because clearing a column can leave its old text in the unused
        // space of a page, where no query would show it.
        QVERIFY2(!bytes.contains(secret), secret);
        QVERIFY2(!logged.contains(secret), secret);
    }
}

QUILLO_TEST_MAIN(FileStorageClearPasswordsTest)
#include "tst_filestorage_clearpasswords.moc"
