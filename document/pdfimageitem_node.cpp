/*
 * Builds the child nodes that draw one page frame. Each call of show discards the old child nodes
 * and makes new ones, while the textures behind them move from m_textures into a fresh hash as
 * they are used again. What is left in m_textures afterwards is deleted, and the fresh hash takes
 * its place. The image nodes do not own their textures, so deleting them is left to this class.
 */
#include "pdfimageitem_node.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

PdfPageNode::~PdfPageNode()
{
    // The image nodes point at the textures, so the nodes are deleted first.
    removeChildren();
    qDeleteAll(m_textures);
}

void PdfPageNode::removeChildren()
{
    while (QSGNode *child = firstChild()) {
        removeChildNode(child);
        delete child;
    }
}

QSGTexture *PdfPageNode::texture(QQuickWindow *window, const QImage &image, QHash<qint64, QSGTexture *> &used)
{
    const qint64 key = image.cacheKey();
    if (QSGTexture *kept = used.value(key))
        return kept;
    // take moves the texture out of m_textures, so the cleanup at the end of show does not delete
    // it.
    QSGTexture *made = m_textures.take(key);
    if (!made) {
        const bool opaque = !image.hasAlphaChannel();
        made = window->createTextureFromImage(image, opaque ? QQuickWindow::TextureIsOpaque
                                                            : QQuickWindow::CreateTextureOptions());
    }
    // A failed creation is not recorded, so no null texture enters the hash.
    if (made)
        used.insert(key, made);
    return made;
}

void PdfPageNode::addImage(QQuickWindow *window, const QImage &image, const QRectF &rect, const QRectF &source,
                           bool smooth, QHash<qint64, QSGTexture *> &used)
{
    QSGTexture *shown = texture(window, image, used);
    if (!shown)
        return;
    QSGImageNode *node = window->createImageNode();
    node->setOwnsTexture(false);
    node->setTexture(shown);
    node->setFiltering(smooth ? QSGTexture::Linear : QSGTexture::Nearest);
    node->setSourceRect(source);
    node->setRect(rect);
    appendChildNode(node);
}

void PdfPageNode::addRectangle(QQuickWindow *window, const QRectF &rect, const QColor &color)
{
    QSGRectangleNode *node = window->createRectangleNode();
    node->setRect(rect);
    node->setColor(color);
    appendChildNode(node);
}

void PdfPageNode::show(QQuickWindow *window, const PdfImageItem::Frame &frame, qreal devicePixelRatio)
{
    removeChildren();
    QHash<qint64, QSGTexture *> used;
    if (frame.fill.alpha() > 0)
        addRectangle(window, frame.area, frame.fill);
    for (const PdfImageItem::Picture &picture : frame.pictures) {
        if (picture.image.isNull() || picture.target.isEmpty())
            continue;
        if (picture.exact) {
            // Pixel for pixel, cut to the target should the image be a pixel larger.
            const QSizeF device = picture.target.size() * devicePixelRatio;
            // With a target 100.3 wide at ratio 1.5, the device width 150.45 rounds to 150. An
            // image 151 wide is then cut to 150 and drawn 100 wide, so one image pixel covers one
            // device pixel.
            const QRectF source(0, 0, qMin<qreal>(picture.image.width(), qRound(device.width())),
                                qMin<qreal>(picture.image.height(), qRound(device.height())));
            addImage(window, picture.image, QRectF(picture.target.topLeft(), source.size() / devicePixelRatio),
                     source, false, used);
        } else {
            addImage(window, picture.image, picture.target, QRectF(picture.image.rect()), true, used);
        }
    }
    if (frame.failure) {
        addRectangle(window, frame.area, QColor(0xee, 0xee, 0xee));
        if (!frame.failureText.isNull())
            addImage(window, frame.failureText, frame.failureTextRect, QRectF(frame.failureText.rect()), true, used);
    }
    for (const PdfImageItem::Mark &mark : frame.marks)
        addRectangle(window, mark.rect, mark.color);
    // Textures no frame shows any more go; their images may be gone already.
    qDeleteAll(m_textures);
    m_textures = used;
}
