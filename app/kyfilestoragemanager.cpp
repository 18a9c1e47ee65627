#include "kyfilestoragemanager.h"

KyFileStorageManager::KyFileStorageManager(QObject *parent)
    : QObject(parent)
{
}

KyFileStorageManager *KyFileStorageManager::instance()
{
    static KyFileStorageManager *object = new KyFileStorageManager;
    return object;
}
