#include "kydocument.h"

// Some form operations are not built yet: until they
// are, these operations change nothing and report failure where they can.

void KyDocument::clickFormData(KyFormModel *)
{
}

QString KyDocument::formatFormString(KyFormModel *, const QString &value)
{
    return value;
}
