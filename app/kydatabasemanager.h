#ifndef KYDATABASEMANAGER_H
#define KYDATABASEMANAGER_H

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

// The program's one SQLite connection (Qt's default connection), in a file
// below the application-data folder. Statements are prepared and take their
// values positionally; failures go to the debug log only. GUI thread only.
class KyDatabaseManager : public QObject
{
    Q_OBJECT
public:
    static KyDatabaseManager *instance();
    ~KyDatabaseManager() override;

    // Loads the SQLite driver on a thread of the pool, so that openDatabase
    // finds it loaded instead of loading it on the GUI thread. Any thread.
    static void loadDriverInBackground();

    // Opens the database file name in the application-data folder, which is
    // created private to the user (0700); a new file is made with mode 0600.
    // False when it is open already or cannot be opened.
    bool openDatabase(const QString &name);
    // Runs a statement that returns no rows; true when it ran.
    bool executeQuery(const QString &sql, const QVariantList &values = {});
    // Runs a statement and returns the query before its first row; after a
    // failure the query yields no rows.
    QSqlQuery selectQuery(const QString &sql, const QVariantList &values = {});
    void closeDatabase();

    // The file of the open database, or empty text.
    QString databasePath() const;

private:
    explicit KyDatabaseManager(QObject *parent = nullptr);
    void removeUnusedSqlDrivers();

    QSqlDatabase m_db;
};

#endif
