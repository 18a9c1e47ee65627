#include "kydocument.h"

// Forms, page decorations and page operations are not built yet: until they
// are, these operations change nothing and report failure where they can.

void KyDocument::updatePageRotate(int, int, int, int)
{
}

void KyDocument::clickFormData(KyFormModel *)
{
}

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

void KyDocument::cropPage(int, int, int, float, float, float, float)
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

void KyDocument::deletePage(int, int)
{
}

void KyDocument::addBlankPage(int, int, const QSize &)
{
}

int KyDocument::insertDocToCurrentDoc(const QUrl &, int)
{
    return -1;
}

int KyDocument::guardHeaderBeforeInSetWindow()
{
    return 0;
}

QString KyDocument::formatFormString(KyFormModel *, const QString &value)
{
    return value;
}
