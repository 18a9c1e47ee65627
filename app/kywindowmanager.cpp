#include "kywindowmanager.h"

KyWindowManager::KyWindowManager(QQmlApplicationEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

KyWindowManager::~KyWindowManager() = default;
