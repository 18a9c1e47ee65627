#ifndef KYFORMSTATEITEM_H
#define KYFORMSTATEITEM_H

#include <QPointer>
#include <QQuickPaintedItem>

class KyDocument;
class KyFormModel;

// A check box or radio button as its form draws it: the widget's own
// appearance for the state shown, drawn by the engine at the item's size; a
// push button as the page shows it, its own picture. drawsItself tells
// whether the widget has such a drawing (for either state); where it has none
// the window draws its own mark instead.
class KyFormStateItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(KyDocument *document READ document WRITE setDocument NOTIFY documentChanged FINAL)
    Q_PROPERTY(KyFormModel *formModel READ formModel WRITE setFormModel NOTIFY formModelChanged FINAL)
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged FINAL)
    Q_PROPERTY(bool drawsItself READ drawsItself NOTIFY drawsItselfChanged FINAL)

public:
    explicit KyFormStateItem(QQuickItem *parent = nullptr);

    KyDocument *document() const { return m_document; }
    void setDocument(KyDocument *document);
    KyFormModel *formModel() const { return m_formModel; }
    void setFormModel(KyFormModel *formModel);
    bool on() const { return m_on; }
    void setOn(bool on);
    bool drawsItself() const { return m_drawsItself; }

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void documentChanged();
    void formModelChanged();
    void onChanged();
    void drawsItselfChanged();

private:
    void refresh();

    QPointer<KyDocument> m_document;
    QPointer<KyFormModel> m_formModel;
    bool m_on = false;
    bool m_drawsItself = false;
};

#endif
