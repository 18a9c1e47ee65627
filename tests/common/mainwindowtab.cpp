/*
 * Hands files to the window's own preOpenFile function and holds the test until the window has
 * settled. Settling is read off the window's objects: its queue of files still to open and the
 * loading flag of each tab.
 */
#include "mainwindowtab.h"

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "quillotest.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QJSValue>
#include <QUrl>
#include <QVariant>

namespace MainWindowTab {

namespace {

// Far longer than a test's file takes to open: a wait that ends here has hung.
constexpr int kOpenLimitMs = 60000 * QuilloTest::kSanitizerSlowdown;

bool anyTabLoading(QObject *mainWindow)
{
    // With no tab model found, the count is 0 and nothing counts as loading.
    QObject *tabs = mainWindow->findChild<QObject *>(QStringLiteral("tabModel"));
    const int count = tabs ? tabs->property("count").toInt() : 0;
    for (int i = 0; i < count; ++i) {
        QJSValue entry;
        QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, i));
        if (entry.property(QStringLiteral("loading")).toBool())
            return true;
    }
    return false;
}

// How many files wait for their turn to open in the window (a script array).
int queuedOpens(QObject *mainWindow)
{
    const QVariant queue = mainWindow->property("queuedOpens");
    // The script array can arrive wrapped in a QJSValue or as a plain list, and each form tells
    // its length differently.
    if (queue.metaType() == QMetaType::fromType<QJSValue>())
        return queue.value<QJSValue>().property(QStringLiteral("length")).toInt();
    return int(queue.toList().size());
}

} // namespace

bool waitForOpens(QObject *mainWindow)
{
    // An empty queue is not enough, since the last file taken from it may still be loading in its
    // tab.
    return QTest::qWaitFor(
        [&] { return queuedOpens(mainWindow) == 0 && !anyTabLoading(mainWindow); },
        kOpenLimitMs);
}

KyDocument *open(QObject *mainWindow, const QStringList &paths)
{
    if (!QMetaObject::invokeMethod(mainWindow, "preOpenFile", Q_ARG(QVariant, QVariant(paths))))
        return nullptr;
    // The result is not needed here: after a timeout the check of isOpened() below still decides
    // what is returned.
    waitForOpens(mainWindow);
    KyDocument *doc = paths.isEmpty() ? nullptr
                                      : KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(paths.first()));
    return doc && doc->isOpened() ? doc : nullptr;
}

KyDocument *openNew(QObject *mainWindow, const QString &path, int pages)
{
    QFile::remove(path);
    if (!QuilloTest::makePdf(path, pages))
        return nullptr;
    return open(mainWindow, path);
}

} // namespace MainWindowTab
