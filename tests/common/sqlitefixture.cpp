/*
 * Starts the sqlite3 tool once per call, so statements run in a separate process with a database
 * connection of its own.
 */
#include "sqlitefixture.h"

#include "quillotest.h"

#include <QDir>
#include <QStandardPaths>

namespace SqliteFixture {

QString databasePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/file_storage.db");
}

bool exec(const QString &dbPath, const QString &sql)
{
    return QuilloTest::run(QStringLiteral("sqlite3"), { dbPath, sql }) == 0;
}

QStringList rows(const QString &dbPath, const QString &sql)
{
    QByteArray out;
    // A marker row tells a failed query from one that found no rows, which gives an empty list.
    if (QuilloTest::run(QStringLiteral("sqlite3"), { dbPath, sql }, &out) != 0)
        return { QStringLiteral("<sqlite3 failed>") };
    // The output ends in a newline, so splitting "a\nb\n" leaves an empty third entry to drop.
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace SqliteFixture
