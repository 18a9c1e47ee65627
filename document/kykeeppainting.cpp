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

namespace {

// What becomes of the user's keys and clicks while the work runs.
enum class Input { Dropped, Held };

void runBeside(const std::function<void()> &work, Input input)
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
    // Dropped input is dropped but for the closing of a tab or a window, which
    // the guard above then puts off. (Input held back for later would act on
    // the document changed meanwhile, and a key would go to whatever window
    // has the keyboard by then, perhaps one that is gone.) Held input stays
    // queued, in its order, for work that leaves the document as it was.
    std::optional<KyBusyInputGate> gate;
    if (gui) {
        if (input == Input::Dropped)
            gate.emplace();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    thread->start();
    loop.exec(input == Input::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    thread->wait();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

void run(const std::function<void()> &work)
{
    runBeside(work, Input::Dropped);
}

void runHoldingInput(const std::function<void()> &work)
{
    runBeside(work, Input::Held);
}

} // namespace KyKeepPainting
