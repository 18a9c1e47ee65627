#ifndef SQLITEFIXTURE_H
#define SQLITEFIXTURE_H

#include <QString>
#include <QStringList>

// Access to the program's database file from outside, through the sqlite3 tool.
namespace SqliteFixture {

// Where the program keeps "file_storage.db" (below the test's private data home).
QString databasePath();
// Runs SQL on a database file with the sqlite3 tool; false when it failed.
bool exec(const QString &dbPath, const QString &sql);
// The rows of a query, each row's columns joined by "|".
QStringList rows(const QString &dbPath, const QString &sql);

} // namespace SqliteFixture

#endif
