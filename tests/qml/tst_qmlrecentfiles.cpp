/*
 * Drives the loaded main window with fake documents and checks what the file store reports
 * afterwards. A test creates an empty file, opens it through the window's own entry point and
 * waits for the open to finish; it then reads the list order or the remembered password from the
 * storage manager, and closes the tabs. The window, the fake documents and the database are shared
 * by both tests, so records from the first are still there in the second. Opening times are
 * rewritten directly in the database, so no test has to wait for the clock.
 */
#include "quillotest.h"

#include "fakedocuments.h"
#include "kydatabasemanager.h"
#include "kyfilestoragemanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "sqlitefixture.h"

#include <QDateTime>
#include <QFile>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QUrl>

// The recent-files list as the main window keeps it: a file opened again moves
// to the top of the list, and the open password it was opened with is
// remembered (in the credential store, never in the database).
class TestQmlRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void reopenedFileMovesToTheTop();
    void reopenedFileRemembersTheNewPassword();

private:
    QObject *window() const { return m_harness->engine()->rootObjects().value(0); }
    QString file(const QString &name) const;
    static QString key(const QString &path) { return QUrl::fromLocalFile(path).toString(); }
    void open(const QString &path);
    void closeTabs();
    static void ageRecord(const QString &path, const QString &time);
    static QStringList recentOrder();

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    // The window is loaded with a pointer to this, so the harness is deleted in cleanupTestCase,
    // while this member still exists.
    FakeDocumentManager m_docs;
};

void TestQmlRecentFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(&m_docs));
}

void TestQmlRecentFiles::cleanupTestCase()
{
    delete m_harness;
}

QString TestQmlRecentFiles::file(const QString &name) const
{
    // A record wants the file on disk; the stand-in documents never read it.
    const QString path = m_dir.filePath(name);
    // The unnamed QFile closes at the end of the statement and leaves an empty file behind.
    // Write-only mode truncates, so asking for the same name again empties it.
    QFile(path).open(QIODevice::WriteOnly);
    return path;
}

void TestQmlRecentFiles::open(const QString &path)
{
    QVERIFY(QMetaObject::invokeMethod(window(), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QVERIFY(MainWindowTab::waitForOpens(window()));
}

void TestQmlRecentFiles::closeTabs()
{
    QObject *tabs = window()->findChild<QObject *>("tabModel");
    // The paths are collected before the model is cleared, because afterwards there are no entries
    // left to read them from.
    QStringList shown;
    for (int i = 0; i < tabs->property("count").toInt(); ++i) {
        QJSValue entry;
        QVERIFY(QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, i)));
        shown << entry.property(QStringLiteral("wfilePath")).toString();
    }
    QVERIFY(QMetaObject::invokeMethod(tabs, "clear"));
    QVERIFY(QMetaObject::invokeMethod(window(), "updateSelection", Q_ARG(QVariant, 0)));
    // Their documents close with them, as the window's own close does.
    for (const QString &path : std::as_const(shown))
        m_docs.closeDocument(QUrl(path));
}

void TestQmlRecentFiles::ageRecord(const QString &path, const QString &time)
{
    QVERIFY(KyDatabaseManager::instance()->executeQuery(QStringLiteral("UPDATE files SET openTime = ? WHERE filePath = ?"),
                                                        { time, key(path) }));
}

QStringList TestQmlRecentFiles::recentOrder()
{
    QStringList names;
    // The names keep the order the store returns; sorting here would hide the very thing the tests
    // compare.
    for (const QVariant &record : KyFileStorageManager::instance()->getAllFiles())
        names << record.toMap().value(QStringLiteral("fileName")).toString();
    return names;
}

void TestQmlRecentFiles::reopenedFileMovesToTheTop()
{
    const QString first = file("first.pdf");
    const QString second = file("second.pdf");
    open(first);
    open(second);
    closeTabs();
    // Times are kept to the second, so two opens in a row could tie. Setting 2020 for the first
    // file and 2021 for the second fixes the order, newest on top, before the reopen has to
    // reverse it.
    ageRecord(first, "2020-01-01 10:00:00");
    ageRecord(second, "2021-01-01 10:00:00");
    QCOMPARE(recentOrder(), QStringList({ "second.pdf", "first.pdf" }));

    open(first);
    QCOMPARE(recentOrder(), QStringList({ "first.pdf", "second.pdf" }));
    const QVariantMap top = KyFileStorageManager::instance()->getAllFiles().value(0).toMap();
    const QDateTime opened = QDateTime::fromString(top.value("openTime").toString(), "yyyy-MM-dd HH:mm:ss");
    // A time still at 2020 would be years off; a minute leaves room for a slow run.
    QVERIFY(qAbs(opened.secsTo(QDateTime::currentDateTime())) < 60);
    closeTabs();
}

void TestQmlRecentFiles::reopenedFileRemembersTheNewPassword()
{
    ModalRecorder boxes;
    const QString locked = file("locked.pdf");
    m_docs.document(locked)->fileOpenPassword = "old secret";
    open(locked);
    QObject *dialog = window()->findChild<QObject *>("pwdDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    dialog->setProperty("text", "old secret");
    QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
    // Compared without waiting, so the password has to be stored by the time confirm returns.
    QCOMPARE(KyFileStorageManager::instance()->getFileOpenPwd(key(locked)), QStringLiteral("old secret"));
    closeTabs();

    // The file's password changed elsewhere; the one given now is remembered,
    // and the file comes first again, before files opened since.
    QVERIFY(KyDatabaseManager::instance()->executeQuery(QStringLiteral("UPDATE files SET openTime = '2019-01-01 10:00:00'")));
    // The update above has no WHERE clause, so records left by the other test get the 2019 time
    // too, and only a fresh time from the reopen can put this file first.
    m_docs.document(locked)->fileOpenPassword = "new secret";
    open(locked);
    QTRY_VERIFY(dialog->property("opened").toBool());
    dialog->setProperty("text", "new secret");
    QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
    QCOMPARE(KyFileStorageManager::instance()->getFileOpenPwd(key(locked)), QStringLiteral("new secret"));
    QCOMPARE(recentOrder().value(0), QStringLiteral("locked.pdf"));
    // The database keeps no password in the clear.
    QCOMPARE(SqliteFixture::rows(SqliteFixture::databasePath(),
                                 QStringLiteral("SELECT openPwd, editPwd FROM files WHERE filePath = '%1'")
                                     .arg(key(locked))),
             QStringList({ "|" }));
    QVERIFY(boxes.texts().isEmpty());
    closeTabs();
}

QUILLO_TEST_MAIN(TestQmlRecentFiles)
#include "tst_qmlrecentfiles.moc"
