#include "kyformstateitem.h"

#include "kydocument.h"
#include "kyformmodel.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

KyFormStateItem::KyFormStateItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void KyFormStateItem::setDocument(KyDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    emit documentChanged();
    refresh();
}

void KyFormStateItem::setFormModel(KyFormModel *formModel)
{
    if (m_formModel == formModel)
        return;
    if (m_formModel)
        disconnect(m_formModel, nullptr, this, nullptr);
    m_formModel = formModel;
    // A save writes the widget and gives the model its object number.
    if (m_formModel)
        connect(m_formModel, &KyFormModel::objNumChanged, this, &KyFormStateItem::refresh);
    emit formModelChanged();
    refresh();
}

void KyFormStateItem::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    emit onChanged();
    update();
}

void KyFormStateItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The drawing is made for the item's size in pixels: a zoom that resizes
    // the item needs it made again, whole, or only the part the last paint
    // covered (its upper left, once the item grew) would show it.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void KyFormStateItem::refresh()
{
    const bool draws = m_document && m_formModel
        && (m_formModel->type() == KyFormModel::PushButton ? m_document->formHasOwnLook(m_formModel)
                                                           : m_document->formHasStateAppearance(m_formModel));
    if (draws != m_drawsItself) {
        m_drawsItself = draws;
        emit drawsItselfChanged();
    }
    update();
}

void KyFormStateItem::paint(QPainter *painter)
{
    if (!m_drawsItself || !m_document || !m_formModel)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const QImage image = m_formModel->type() == KyFormModel::PushButton
        ? m_document->formOwnLook(m_formModel, pixels)
        : m_document->formStateAppearance(m_formModel, m_on, pixels);
    if (!image.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), image);
}
