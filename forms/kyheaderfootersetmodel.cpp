#include "kyheaderfootersetmodel.h"

KyHeaderFooterSetModel::KyHeaderFooterSetModel(QObject *parent)
    : QObject(parent)
{
}

KyHeaderFooterSetModel::~KyHeaderFooterSetModel() = default;

KyHeaderFooterSetModel *KyHeaderFooterSetModel::deepCopy() const
{
    return new KyHeaderFooterSetModel;
}
