#ifndef PDFIMAGEITEM_NODE_H
#define PDFIMAGEITEM_NODE_H

#include "pdfimageitem.h"

#include <QHash>
#include <QSGTransformNode>

class QQuickWindow;
class QSGTexture;

// The scene-graph node of a page item: the fill, the page's pictures as
// textures, the failure card and the marks over them. The textures are kept
// from frame to frame by the image they were made from, so a repaint that
// shows the same pictures uploads nothing; those a frame no longer shows go.
// A transform node (of no transform) as the parent: the software renderer
// places the children it is told were added by their parent's transform, which
// it keeps for transform nodes only.
//
// Threads: the scene graph's render thread (the GUI thread blocked).
class PdfPageNode : public QSGTransformNode
{
public:
    PdfPageNode() = default;
    ~PdfPageNode() override;
    PdfPageNode(const PdfPageNode &) = delete;
    PdfPageNode &operator=(const PdfPageNode &) = delete;

    // Shows the frame, drawn at the window's device pixel ratio.
    void show(QQuickWindow *window, const PdfImageItem::Frame &frame, qreal devicePixelRatio);

private:
    QSGTexture *texture(QQuickWindow *window, const QImage &image, QHash<qint64, QSGTexture *> &used);
    void addImage(QQuickWindow *window, const QImage &image, const QRectF &rect, const QRectF &source,
                  bool smooth, QHash<qint64, QSGTexture *> &used);
    void addRectangle(QQuickWindow *window, const QRectF &rect, const QColor &color);
    void removeChildren();

    QHash<qint64, QSGTexture *> m_textures;
};

#endif
