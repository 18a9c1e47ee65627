/*
 * Swaps settings held by two program-wide singletons in the constructor and restores them in the
 * destructor, so overlapping instances have to end in reverse order.
 */
#include "configuredservice.h"

#include "kyappsettings.h"
#include "kynetworkmanager.h"
#include "kyusermodel.h"

ConfiguredService::ConfiguredService()
{
    KyNetworkManager *service = KyNetworkManager::instance();
    KyUserModel *user = KyAppSettings::instance()->user();
    m_isTest = service->isTest();
    m_productBaseUrl = service->productBaseUrl();
    m_token = user->token();
    service->setIsTest(0);
    // Names under .invalid are reserved and do not resolve.
    service->setProductBaseUrl(QStringLiteral("https://service.invalid/api"));
    user->setToken(QString());
}

ConfiguredService::~ConfiguredService()
{
    KyNetworkManager *service = KyNetworkManager::instance();
    service->setIsTest(m_isTest);
    service->setProductBaseUrl(m_productBaseUrl);
    KyAppSettings::instance()->user()->setToken(m_token);
}
