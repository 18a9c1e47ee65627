#include "kydatehelper.h"

KyDateHelper::KyDateHelper(QObject *parent)
    : QObject(parent)
{
}

KyDateHelper *KyDateHelper::instance()
{
    static KyDateHelper *object = new KyDateHelper;
    return object;
}
