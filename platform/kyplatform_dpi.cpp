#include "kyplatform_dpi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QString>
#include <QThread>

#include <atomic>

namespace KyPlatform {

namespace {
constexpr double kFallbackDpi = 96.0;

// The primary screen's value as last read on the GUI thread; 0 until then.
std::atomic<double> g_screenDpi{0.0};

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && qobject_cast<const QGuiApplication *>(app);
}
} // namespace

double renderDpiFromScreen(double physicalDpi, double logicalDpi)
{
    // Virtual displays and misreporting monitors give 0 or absurd physical sizes.
    if (physicalDpi >= 50.0 && physicalDpi <= 400.0)
        return physicalDpi;
    if (logicalDpi > 0.0 && logicalDpi <= 2400.0)
        return logicalDpi;
    return kFallbackDpi;
}

double parseDpiOverride(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value > 0.0 && value <= 2400.0 ? value : 0.0;
}

double pageRenderDpi()
{
    if (const double fixed = parseDpiOverride(qEnvironmentVariable("QUILLO_RENDER_DPI")); fixed > 0.0)
        return fixed;
    if (QCoreApplication::instance()) {
        const QSettings settings;
        if (const double fixed = parseDpiOverride(settings.value(QStringLiteral("renderDpi")).toString());
            fixed > 0.0)
            return fixed;
    }
    if (onGuiThread()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? renderDpiFromScreen(screen->physicalDotsPerInch(), screen->logicalDotsPerInch())
                                  : kFallbackDpi;
        g_screenDpi.store(dpi);
        return dpi;
    }
    const double seen = g_screenDpi.load();
    return seen > 0.0 ? seen : kFallbackDpi;
}

} // namespace KyPlatform
