#include "kydocument.h"

// Signing signature fields at save is not built yet. Nothing reaches it while the
// form writer reports no signature field waiting for a signature.
int KyDocument::saveWithSignatures()
{
    return -9;
}
