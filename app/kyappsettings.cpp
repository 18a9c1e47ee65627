#include "kyappsettings.h"

#include "kyusermodel.h"

KyAppSettings::KyAppSettings(QObject *parent)
    : QObject(parent)
    , m_user(new KyUserModel(this))
{
}

KyAppSettings *KyAppSettings::instance()
{
    static KyAppSettings *object = new KyAppSettings;
    return object;
}

bool KyAppSettings::isLogin() const
{
    return !m_user->token().isEmpty();
}

void KyAppSettings::getUserInfo()
{
}
