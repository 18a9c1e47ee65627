/*
 * Measures start-up when QUILLO_FIRST_PAGE_EXIT is set: waits for the render worker to deliver the
 * first page's image, then for a window to swap a frame, prints the monotonic time and ends the
 * application.
 */
#include "kylaunchprobe.h"

#include "imagerenderworker.h"
#include "kydocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>

namespace KyLaunchProbe {

namespace {

bool g_armed = false;

long long monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both parts become microseconds: 2 s and 500000 ns give 2000500.
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

void reportAndQuit()
{
    std::printf("first-page-shown %lld\n", monotonicMicroseconds());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

// Waits for the next frame of any shown window: the one that carries page 1.
void reportAfterNextFrame(QObject *application)
{
    bool waiting = false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        QObject::connect(quick, &QQuickWindow::frameSwapped, application, reportAndQuit,
                         Qt::SingleShotConnection);
        // Requests a repaint, since an idle window might not swap another frame.
        quick->update();
        waiting = true;
    }
    if (!waiting)
        reportAndQuit();
}

} // namespace

void armFromEnvironment(QObject *application)
{
    // Only the variable's presence counts; its value is not read.
    if (!qEnvironmentVariableIsSet("QUILLO_FIRST_PAGE_EXIT"))
        return;
    ImageRenderWorker *worker = ImageRenderWorker::ensure();
    if (!worker)
        return;
    g_armed = true;
    QObject::connect(worker, &ImageRenderWorker::imageRendered, application,
                     [application](KyDocument *, bool isThumb, int pageNumber, int, int, int, int, float,
                                   const QImage &image, quint64) {
                         if (!g_armed || isThumb || pageNumber != 0 || image.isNull())
                             return;
                         // Disarmed before reporting, so later renders of the page do not start a
                         // second report.
                         g_armed = false;
                         reportAfterNextFrame(application);
                     });
}

} // namespace KyLaunchProbe
