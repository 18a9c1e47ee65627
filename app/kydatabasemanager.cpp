#include "kydatabasemanager.h"

#include "kyplatform_dirs.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlError>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcDatabase, "quillo.database")

KyDatabaseManager::KyDatabaseManager(QObject *parent)
    : QObject(parent)
{
}

KyDatabaseManager::~KyDatabaseManager()
{
    closeDatabase();
}

KyDatabaseManager *KyDatabaseManager::instance()
{
    static KyDatabaseManager *object = new KyDatabaseManager;
    return object;
}

void KyDatabaseManager::loadDriverInBackground()
{
    QThreadPool::globalInstance()->start([] {
        // A connection of its own, made and dropped on this thread; the driver's
        // plug-in stays loaded for the program's connection.
        const QString name = QStringLiteral("quillo-driver-load");
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QSqlDatabase::removeDatabase(name);
    });
}

void KyDatabaseManager::removeUnusedSqlDrivers()
{
    // Driver plug-ins a macOS bundle may carry and the program never loads.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../PlugIns/sqldrivers/");
    for (const char *name : { "libqsqlodbc.dylib", "libqsqlpsql.dylib" })
        QFile::remove(folder + QLatin1String(name));
}

bool KyDatabaseManager::openDatabase(const QString &name)
{
    if (m_db.isOpen()) {
        qCDebug(lcDatabase) << "数据库已打开";
        return false;
    }
    removeUnusedSqlDrivers();
    const QString folder = KyPlatform::privateDataDir();
    const QString path = folder + QLatin1Char('/') + name;

    // The file holds which documents the user opened: only the user reads it.
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
    KyPlatform::makePrivateFile(path);

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    m_db.setDatabaseName(path);
    const bool opened = m_db.open();
    if (!opened) {
        qCDebug(lcDatabase).noquote() << "数据库打开失败:" << m_db.lastError().text();
        return false;
    }
    // Deleted rows are overwritten, so old secrets do not linger in free pages.
    executeQuery(QStringLiteral("PRAGMA secure_delete = ON"));
    // The window records each file it opens as it opens it. Written ahead to
    // a log and synced only as the log is folded back into the file, a record
    // never waits for the disk: a busy disk took hundreds of milliseconds per
    // sync, with the window held. A crash may lose the last records, never the
    // file's consistency. The log and its index take the file's own mode.
    executeQuery(QStringLiteral("PRAGMA journal_mode = WAL"));
    executeQuery(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return true;
}

QString KyDatabaseManager::databasePath() const
{
    return m_db.isOpen() ? m_db.databaseName() : QString();
}

bool KyDatabaseManager::executeQuery(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qCDebug(lcDatabase).noquote() << "SQL 执行失败:" << query.lastError().text();
        return false;
    }
    return true;
}

QSqlQuery KyDatabaseManager::selectQuery(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qCDebug(lcDatabase).noquote() << "查询失败:" << query.lastError().text();
    return query;
}

void KyDatabaseManager::closeDatabase()
{
    if (!m_db.isOpen())
        return;
    m_db.close();
    qCDebug(lcDatabase) << "数据库已关闭";
}
