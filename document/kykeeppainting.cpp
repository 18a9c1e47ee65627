#include "kykeeppainting.h"

#include "kybusyinputgate.h"
#include "kycloseguard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <memory>
#include <optional>

namespace KyKeepPainting {

void run(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    // A tab or window closed meanwhile (by the user, a timer, a queued call)
    // closes once the work is done and its caller has returned.
    const KyCloseGuard::Hold hold;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const bool gui = qobject_cast<QGuiApplication *>(app) != nullptr;
    // The user's input is dropped meanwhile, but for the closing of a tab or
    // a window, which the guard above then puts off. (Input held back for
    // later, as the event loop can, would act on the document changed
    // meanwhile, and a key would go to whatever window has the keyboard by
    // then, perhaps one that is gone.)
    std::optional<KyBusyInputGate> gate;
    if (gui) {
        gate.emplace();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    thread->start();
    loop.exec();
    thread->wait();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

void runHoldingInput(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    const KyCloseGuard::Hold hold;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const bool gui = qobject_cast<QGuiApplication *>(app) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    thread->start();
    // Keys and clicks stay queued meanwhile, in their order.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace KyKeepPainting
