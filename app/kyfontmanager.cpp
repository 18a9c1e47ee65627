#include "kyfontmanager.h"

KyFontManager::KyFontManager(QObject *parent)
    : QObject(parent)
{
}

KyFontManager *KyFontManager::instance()
{
    static KyFontManager *object = new KyFontManager;
    return object;
}
