#include "kyfilehelper.h"

KyFileHelper::KyFileHelper(QObject *parent)
    : QObject(parent)
{
}

KyFileHelper *KyFileHelper::instance()
{
    static KyFileHelper *object = new KyFileHelper;
    return object;
}

void KyFileHelper::clearAllTempFiles()
{
}
