/*
 * Passes the screen resolution from the GUI thread to the others through one atomic, which each
 * GUI-thread call refreshes.
 */
#include "kyplatform_dpi.h"

#include "kyplatform_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <cmath>

namespace KyPlatform {

namespace {
constexpr double kFallbackDpi = 72.0;

// The value as last read on the GUI thread; 0 until then.
std::atomic<double> g_seenDpi{0.0};

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && qobject_cast<const QGuiApplication *>(app);
}
} // namespace

double pageRenderDpi()
{
    if (onGuiThread()) {
        double dpi = renderDpi();
        // NaN, 0 or 2401 becomes 72, while 2400 passes. The corrected value is the one stored, so
        // other threads get it too.
        if (!std::isfinite(dpi) || dpi <= 0.0 || dpi > 2400.0)
            dpi = kFallbackDpi;
        g_seenDpi.store(dpi);
        return dpi;
    }
    const double seen = g_seenDpi.load();
    return seen > 0.0 ? seen : kFallbackDpi;
}

} // namespace KyPlatform
