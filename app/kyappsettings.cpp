/*
 * Keeps the one settings object, which owns the settings store and the user's profile as its
 * children. Sign-in questions go to the account gate, which in turn asks isLogin() here.
 */
#include "kyappsettings.h"

#include "kyaccountgate.h"
#include "kynetworkmanager.h"
#include "kyusermodel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>

KyAppSettings::KyAppSettings(QObject *parent)
    : QObject(parent)
    , m_store(new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("com.tolmar.Varnel"),
                            QCoreApplication::applicationName(), this))
    , m_user(new KyUserModel(this))
{
}

KyAppSettings *KyAppSettings::instance()
{
    // Made on first use and not deleted here; the application's name must be set before that, as
    // the constructor names the store by it.
    static KyAppSettings *object = new KyAppSettings;
    return object;
}

bool KyAppSettings::serviceConfigured() const
{
    return KyAccountGate::serviceConfigured();
}

bool KyAppSettings::passSignInGate()
{
    return KyAccountGate::passOrAskSignIn();
}

bool KyAppSettings::isLogin() const
{
    return !m_user->token().isEmpty();
}

void KyAppSettings::getUserInfo()
{
    if (!isLogin())
        return;
    KyNetworkManager::instance()->getUserInfo(
        [](bool success, int, const QString &, const QJsonObject &data) {
            if (success)
                KyAppSettings::instance()->user()->saveFromMap(data.toVariantMap());
        });
}
