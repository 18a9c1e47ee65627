/*
 * Looks up service settings when they are asked for and decides which addresses requests may go
 * to. A lookup tries the environment variable, then the stored settings, then the caller's
 * fallback. Nothing is cached here, so a change in either source shows at the next call. The
 * address getters fall back to an empty string, so callers must handle a service without an
 * address.
 */
#include "kyserviceconfig.h"

#include "kyappsettings.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>

namespace {
constexpr int kDefaultTimeoutMs = 30000;
}

// Empty text counts as unset in both sources, so a variable set to "" does not hide a stored
// setting.
QString KyServiceConfig::value(const char *environment, const char *key, const QString &fallback)
{
    const QString fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString setting = KyAppSettings::instance()->store()
                                .value(QLatin1String("service/") + QLatin1String(key))
                                .toString();
    return setting.isEmpty() ? fallback : setting;
}

QString KyServiceConfig::productBaseUrl()
{
    return value("QUILLO_API_BASE", "productBaseUrl", QString());
}

QString KyServiceConfig::testBaseUrl()
{
    return value("QUILLO_TEST_API_BASE", "testBaseUrl", QString());
}

QString KyServiceConfig::productBaseOssUrl()
{
    return value("QUILLO_STATIC_BASE", "productBaseOssUrl", QString());
}

QString KyServiceConfig::testBaseOssUrl()
{
    return value("QUILLO_TEST_STATIC_BASE", "testBaseOssUrl", QString());
}

QString KyServiceConfig::authBaseUrl()
{
    return value("QUILLO_AUTH_BASE", "authBaseUrl", QString());
}

QByteArray KyServiceConfig::updatePublicKey()
{
    const QString configured = value("QUILLO_UPDATE_PUBLIC_KEY", "updatePublicKey", QString()).trimmed();
    // Text that starts with a PEM header is the key itself; other text is taken as a file path. An
    // empty value also returns here, before it could be used as a path.
    if (configured.isEmpty() || configured.startsWith(QLatin1String("-----BEGIN")))
        return configured.toUtf8();
    QFile file(configured);
    // A missing file has size 0 and fails at the open; an oversized one is refused before anything
    // is read into memory.
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

int KyServiceConfig::isTest()
{
    // Text that is not a whole number, such as "true", converts to 0.
    return value("QUILLO_SERVICE_TEST", "isTest", QStringLiteral("0")).toInt();
}

int KyServiceConfig::timeoutMs()
{
    // Unset, non-numeric, zero and negative values all end at the default, so the result is at
    // least 1.
    const int configured = value("QUILLO_SERVICE_TIMEOUT_MS", "timeoutMs", QString()).toInt();
    return configured > 0 ? configured : kDefaultTimeoutMs;
}

bool KyServiceConfig::isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool KyServiceConfig::isAllowedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url);
}
