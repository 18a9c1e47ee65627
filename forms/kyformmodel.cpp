#include "kyformmodel.h"

KyFormModel::KyFormModel(QObject *parent)
    : QObject(parent)
{
}

KyFormModel::~KyFormModel() = default;
