#include "kyscreenmanager.h"

KyScreenManager::KyScreenManager(QObject *parent)
    : QObject(parent)
{
}

KyScreenManager::~KyScreenManager() = default;
