#include "qmlwarnings.h"

#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace QmlWarnings {

namespace {
QMutex g_mutex;
QStringList g_outside;

void report(const QQmlError &warning)
{
    const QString text = warning.toString();
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + text), __FILE__, __LINE__);
        return;
    }
    QMutexLocker lock(&g_mutex);
    g_outside << text;
}
} // namespace

void failOnWarnings(QQmlEngine *engine)
{
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            report(warning);
    });
}

void checkWarningsOutsideTests()
{
    QMutexLocker lock(&g_mutex);
    if (g_outside.isEmpty())
        return;
    std::fprintf(stderr, "FAIL!  : QML warnings outside a test function (at teardown):\n");
    for (const QString &text : std::as_const(g_outside))
        std::fprintf(stderr, "   QML warning: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace QmlWarnings
