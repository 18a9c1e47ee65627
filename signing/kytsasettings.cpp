/*
 * Looks up each part of the address anew on every call: a non-empty environment variable wins,
 * then the user settings, then the default. A stored change is therefore seen by the next read
 * unless a variable hides it.
 */
#include "kytsasettings.h"

#include <QSettings>

namespace {

QString value(const char *environment, const QString &key, const QString &fallback)
{
    const QString overridden = qEnvironmentVariable(environment);
    if (!overridden.isEmpty())
        return overridden;
    return QSettings().value(key, fallback).toString();
}

} // namespace

QString KyTsaSettings::host()
{
    return value("QUILLO_TSA_HOST", QStringLiteral("signing/tsaHost"), QString()).trimmed();
}

int KyTsaSettings::port()
{
    bool ok = false;
    const int port = value("QUILLO_TSA_PORT", QStringLiteral("signing/tsaPort"), QStringLiteral("80")).toInt(&ok);
    // Text such as "abc", 0 and 70000 all give 80.
    return ok && port > 0 && port <= 65535 ? port : 80;
}

QString KyTsaSettings::path()
{
    const QString path = value("QUILLO_TSA_PATH", QStringLiteral("signing/tsaPath"), QStringLiteral("/Timestamp/rfctime.do"));
    // A path without the leading slash is replaced whole by the default, not completed.
    return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/Timestamp/rfctime.do");
}

void KyTsaSettings::store(const QString &host, int port, const QString &path)
{
    QSettings settings;
    // Port and path go too, so a host stored later does not inherit them.
    if (host.isEmpty()) {
        settings.remove(QStringLiteral("signing/tsaHost"));
        settings.remove(QStringLiteral("signing/tsaPort"));
        settings.remove(QStringLiteral("signing/tsaPath"));
        return;
    }
    settings.setValue(QStringLiteral("signing/tsaHost"), host);
    settings.setValue(QStringLiteral("signing/tsaPort"), port);
    settings.setValue(QStringLiteral("signing/tsaPath"), path);
}
