#include "kysigndata.h"

KySignData::KySignData(QObject *parent)
    : QObject(parent)
{
}

KySignData::~KySignData() = default;
