#include "kyaccountgate.h"

#include "kyappsettings.h"
#include "kyserviceconfig.h"

namespace KyAccountGate {

bool serviceConfigured()
{
    const QString base = KyServiceConfig::isTest() == 1 ? KyServiceConfig::testBaseUrl()
                                                        : KyServiceConfig::productBaseUrl();
    return !base.trimmed().isEmpty();
}

bool passOrAskSignIn()
{
    KyAppSettings *settings = KyAppSettings::instance();
    if (!serviceConfigured() || settings->isLogin())
        return true;
    emit settings->openPreferenceMenu();
    return false;
}

} // namespace KyAccountGate
