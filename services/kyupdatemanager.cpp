#include "kyupdatemanager.h"

KyUpdateManager::KyUpdateManager(QObject *parent)
    : QObject(parent)
{
}

KyUpdateManager::~KyUpdateManager() = default;

void KyUpdateManager::checkForUpdates()
{
    emit updateCheckFinished();
}
