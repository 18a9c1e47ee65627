#include "kydocument.h"

// Edit objects are not built yet: until they are, the document holds no edit
// objects.

void KyDocument::insertSignData(int, KySignData *)
{
}

int KyDocument::addPicData(int, const QUrl &, const QPointF &, const QSize &)
{
    return -1;
}

int KyDocument::addTextData(int, const QSize &, const QPointF &)
{
    return -1;
}

int KyDocument::addAnnotData(int, const QSize &, const QPointF &)
{
    return -1;
}

int KyDocument::addFreeTextAnnot(int, const QSize &, const QPointF &)
{
    return -1;
}

int KyDocument::addAnnotRectData(int, const QSize &, const QPointF &, const QPointF &, bool)
{
    return -1;
}

int KyDocument::addCropData(int, const QSize &, const QPointF &, const QPointF &)
{
    return -1;
}

int KyDocument::addAnnotCircleData(int, const QSize &, const QPointF &, const QPointF &, bool)
{
    return -1;
}

int KyDocument::addAnnotLineData(int, const QSize &, const QPointF &, const QPointF &, bool, int)
{
    return -1;
}

void KyDocument::clearAllSignData()
{
}

void KyDocument::removeCropData()
{
}

void KyDocument::removeSignData(KySignData *)
{
}

void KyDocument::deleteSignData(KySignData *)
{
}

KySignData *KyDocument::createSignData()
{
    return nullptr;
}

void KyDocument::selectSignData(KySignData *)
{
}

void KyDocument::selectReplySignData(KySignData *)
{
}

bool KyDocument::haveSelectedReplySignData(KySignData *)
{
    return false;
}

void KyDocument::replyAnnot(KySignData *, const QString &)
{
}

void KyDocument::deleteReplyAnnot(KySignData *)
{
}

void KyDocument::finishAddAnnot()
{
}

void KyDocument::eraserLine(const QPointF &, int)
{
}

QRectF KyDocument::calculateArrowBoundingRect(const QPointF &, const QPointF &, float)
{
    return QRectF();
}

// Signing signature fields at save is not built yet. Nothing reaches it while the
// form writer reports no signature field waiting for a signature.
int KyDocument::saveWithSignatures()
{
    return -9;
}
