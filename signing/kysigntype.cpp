/*
 * Gives the enum holder its constructor and destructor, both without logic.
 */
#include "kysigntype.h"

KySignType::KySignType(QObject *parent)
    : QObject(parent)
{
}

KySignType::~KySignType() = default;
