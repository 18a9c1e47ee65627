#include "pdfimageitem.h"

#include <QPainter>

PdfImageItem::PdfImageItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

PdfImageItem::~PdfImageItem() = default;

void PdfImageItem::paint(QPainter *painter)
{
    painter->fillRect(boundingRect(), Qt::white);
}
