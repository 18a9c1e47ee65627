#include "kydocument.h"

KyDocument::KyDocument(fz_context *engineContext, QObject *parent)
    : QObject(parent)
    , m_engineContext(engineContext)
{
}

KyDocument::~KyDocument() = default;

int KyDocument::openDocument(const QUrl &, const QString &)
{
    return -1;
}

void KyDocument::closeDocument()
{
}

bool KyDocument::haveSignData()
{
    return false;
}

int KyDocument::saveDocument()
{
    return -1;
}

void KyDocument::clearAllSignData()
{
}

void KyDocument::reopenDocument()
{
}
