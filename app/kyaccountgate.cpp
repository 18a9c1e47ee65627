/*
 * Answers from two facts read afresh at each call, the service address and the stored sign-in
 * token, and keeps no state of its own.
 */
#include "kyaccountgate.h"

#include "kyappsettings.h"
#include "kynetworkmanager.h"

namespace KyAccountGate {

bool serviceConfigured()
{
    const KyNetworkManager *service = KyNetworkManager::instance();
    const QString base = service->isTest() == 1 ? service->testBaseUrl() : service->productBaseUrl();
    // An address made only of spaces counts as none.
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
