#include "kydocument.h"

// Saving and loading annotations are not built yet: until they are, a save
// writes nothing (-1) and opened files show none of their annotations.

int KyDocument::saveDocument()
{
    return -1;
}

int KyDocument::saveDocumentAs(const QString &)
{
    return -1;
}

bool KyDocument::resetPWD(const QString &, const QString &)
{
    return false;
}

void KyDocument::loadAnnotsFromPdf()
{
}
