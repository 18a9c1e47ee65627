/*
 * Picks the resolution for page rendering by trying sources in turn: an environment variable, a
 * stored setting, then the primary screen. Both overrides pass through one parser whose 0 means no
 * usable value, so a bad override falls through to the next source instead of failing.
 */
#include "kyplatform_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace KyPlatform {

namespace {
constexpr double kFallbackDpi = 96.0;

// A positive, sane number from a text; 0 when there is none.
double parseDpi(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value > 0.0 && value <= 2400.0 ? value : 0.0;
}
} // namespace

double chooseScreenDpi(double physicalDpi, double logicalDpi)
{
    // Virtual and misreporting displays give 0 or absurd physical sizes.
    if (physicalDpi >= 50.0 && physicalDpi <= 400.0)
        return physicalDpi;
    if (logicalDpi > 0.0)
        return logicalDpi;
    return kFallbackDpi;
}

double devicePixelDpi(double devicePixelRatio)
{
    constexpr double kViewUnitsPerInch = 72.0;
    // A ratio of 2 gives 144; one that is zero, negative, not a number or above 16 gives plain 72.
    return devicePixelRatio > 0.0 && devicePixelRatio <= 16.0 ? kViewUnitsPerInch * devicePixelRatio
                                                              : kViewUnitsPerInch;
}

double renderDpi()
{
    if (const double fixed = parseDpi(qEnvironmentVariable("QUILLO_RENDER_DPI")); fixed > 0.0)
        return fixed;
    if (const double fixed = parseDpi(QSettings().value(QStringLiteral("renderDpi")).toString()); fixed > 0.0)
        return fixed;
    // Without a QGuiApplication, as in a console program, the cast yields null and no screen is
    // asked for.
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
#ifdef Q_OS_WIN
    if (!screen)
        return kFallbackDpi;
    return chooseScreenDpi(screen->physicalDotsPerInch(), screen->logicalDotsPerInch());
#else
    return devicePixelDpi(screen ? screen->devicePixelRatio() : 1.0);
#endif
}

} // namespace KyPlatform
