/*
 * Keeps a copy of each message Qt logs in a list under a mutex and passes the message on to the
 * handler that was there before. install() must not be called twice in a row, or collect would
 * become its own previous handler.
 */
#include "logcapture.h"

#include <QLoggingCategory>
#include <QMutex>

namespace LogCapture {

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends before the previous handler runs, so other threads do not wait while it
        // prints.
        QMutexLocker lock(&g_mutex);
        g_lines << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

void install()
{
    g_previous = qInstallMessageHandler(collect);
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.document.debug=true"));
}

void uninstall()
{
    qInstallMessageHandler(g_previous);
}

void clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

QStringList lines()
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QString text()
{
    return lines().join(QLatin1Char('\n'));
}

} // namespace LogCapture
