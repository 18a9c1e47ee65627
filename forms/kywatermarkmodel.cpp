#include "kywatermarkmodel.h"

KyWaterMarkModel::KyWaterMarkModel(QObject *parent)
    : QObject(parent)
{
}

KyWaterMarkModel::~KyWaterMarkModel() = default;

KyWaterMarkModel *KyWaterMarkModel::deepCopy() const
{
    return new KyWaterMarkModel;
}
