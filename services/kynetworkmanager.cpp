#include "kynetworkmanager.h"

KyNetworkManager::KyNetworkManager(QObject *parent)
    : QObject(parent)
{
}

KyNetworkManager *KyNetworkManager::instance()
{
    static KyNetworkManager *object = new KyNetworkManager;
    return object;
}
