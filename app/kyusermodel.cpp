#include "kyusermodel.h"

KyUserModel::KyUserModel(QObject *parent)
    : QObject(parent)
{
}

KyUserModel::~KyUserModel() = default;

void KyUserModel::setToken(const QString &token)
{
    if (m_token == token)
        return;
    m_token = token;
    emit tokenChanged();
}

void KyUserModel::load()
{
}

void KyUserModel::save()
{
}
