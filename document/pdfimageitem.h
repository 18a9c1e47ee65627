#ifndef PDFIMAGEITEM_H
#define PDFIMAGEITEM_H

#include <QQuickPaintedItem>

// The QML item that shows one page of a document from the page-image cache.
class PdfImageItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit PdfImageItem(QQuickItem *parent = nullptr);
    ~PdfImageItem() override;

    void paint(QPainter *painter) override;
};

#endif
