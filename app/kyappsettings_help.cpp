// The addresses of the help menu's pages. No address is built in: an invented
// one would send users to whoever owns that name.
#include "kyappsettings.h"

#include <QSettings>
#include <QUrl>

namespace {

QString httpsOnly(const QVariant &value)
{
    const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QString();
    return url.toString();
}

} // namespace

QString KyAppSettings::contactPageUrl() const
{
    return httpsOnly(store().value(QStringLiteral("help/contactUrl")));
}

QString KyAppSettings::websiteUrl() const
{
    return httpsOnly(store().value(QStringLiteral("help/websiteUrl")));
}
