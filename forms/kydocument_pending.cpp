#include "kydocument.h"

// Forms and page decorations are not built yet: until they
// are, these operations change nothing and report failure where they can.

QString KyDocument::getFormatHeadeFootString(const QString &string, int)
{
    return string;
}

void KyDocument::updateHeaderFooterToDocument()
{
}

void KyDocument::updateWaterMarkToDocument(int)
{
}

void KyDocument::clearWaterMark()
{
}

void KyDocument::clearHeaderFooter()
{
}

float KyDocument::getWaterTextWidth()
{
    return 0;
}

float KyDocument::getWaterFontHeight()
{
    return 0;
}

int KyDocument::guardHeaderBeforeInSetWindow()
{
    return 0;
}
