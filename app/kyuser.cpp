#include "kyuser.h"

KyUser::KyUser(QObject *parent)
    : QObject(parent)
{
}

KyUser *KyUser::instance()
{
    static KyUser *object = new KyUser;
    return object;
}
