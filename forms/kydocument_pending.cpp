#include "kydocument.h"

// Forms, page decorations and page operations are not built yet: until they
// are, these operations change nothing and report failure where they can.

void KyDocument::updatePageRotate(int, int, int, int)
{
}

void KyDocument::addFormData(int, const QSize &, const QPointF &)
{
}

void KyDocument::clickFormData(KyFormModel *)
{
}

void KyDocument::updateEditFormData(KyFormModel *)
{
}

void KyDocument::updateEditRadioFormData(const QString &, const QString &, const QString &, const QString &)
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

QObjectList KyDocument::dealFormData()
{
    return QObjectList();
}

void KyDocument::selectFormByObjId(const QString &)
{
}

QString KyDocument::getFormFieldName(int, int)
{
    return QString();
}

QString KyDocument::verifyFieldName(int, int, const QString &fieldName)
{
    return fieldName;
}

QVariantList KyDocument::getRadioOpts(const QString &)
{
    return QVariantList();
}

QString KyDocument::currentFormAddNewOpt(const QString &)
{
    return QString();
}

void KyDocument::currentFormRemoveOpt(const QString &, const QString &)
{
}

void KyDocument::currentFormSelectOpt(const QString &, const QString &)
{
}

void KyDocument::deleteFormDataById(const QString &)
{
}

void KyDocument::copyFormData(const QString &, const QRectF &, const QSizeF &)
{
}

void KyDocument::loadFormsFromPdf()
{
}

bool KyDocument::writeFormsToPdf()
{
    return false;
}
