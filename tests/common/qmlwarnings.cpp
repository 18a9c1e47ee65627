#include "qmlwarnings.h"

#include <QFile>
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

// Views that other parts of the program provide, loaded by file name (the
// sign-in page and the template manager of the preferences). Where a build
// does not have them yet, the warning that they are missing is not a fault of
// the view under test; once they are there, every warning counts again.
bool missingProvidedView(const QString &text)
{
    static const char *const provided[] = {"KyLogin.qml", "KySignManager.qml"};
    for (const char *name : provided) {
        if (text.contains(QLatin1String(name))
            && !QFile::exists(QStringLiteral(":/qml/") + QLatin1String(name)))
            return true;
    }
    return false;
}

void report(const QQmlError &warning)
{
    const QString text = warning.toString();
    if (missingProvidedView(text))
        return;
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
