// What the window needs of a field's widget in the file to draw the field as
// the page shows it: the widget drawn into an image (here a push button's own
// picture; the states of check boxes and radio buttons are drawn through the
// same step), and how far the page turns the field's contents.

#include "kydocument.h"

#include "ky_widget_look.h"
#include "kyformmodel.h"

#include <QMutexLocker>

namespace {

bool hasOwnLook(const KyFormModel *form)
{
    return form && form->objNum() > 0 && form->type() == KyFormModel::PushButton;
}

} // namespace

QImage KyDocument::drawnFormWidget(const KyFormModel *form, const QSize &pixels,
                                   const std::function<int(pdf_annot *widget, QImage &image)> &draw)
{
    if (!form || form->objNum() <= 0 || pixels.isEmpty() || pixels.width() > 4096 || pixels.height() > 4096)
        return QImage();
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return QImage();
    QMutexLocker engine(&m_engineMutex);
    pdf_annot *widget = findWidgetByObjNum(form->objNum(), form->page());
    return widget && draw(widget, image) == 1 ? image : QImage();
}

QImage KyDocument::formOwnLook(const KyFormModel *form, const QSize &pixels)
{
    if (!hasOwnLook(form))
        return QImage();
    return drawnFormWidget(form, pixels, [this](pdf_annot *widget, QImage &image) {
        return ky_widget_draw_look(m_engineContext, widget, image.width(), image.height(), image.bits(),
                                   int(image.bytesPerLine()));
    });
}

bool KyDocument::formHasOwnLook(const KyFormModel *form)
{
    if (!hasOwnLook(form))
        return false;
    QMutexLocker engine(&m_engineMutex);
    pdf_annot *widget = findWidgetByObjNum(form->objNum(), form->page());
    return widget && ky_widget_has_look(m_engineContext, widget);
}

int KyDocument::formContentTurn(KyFormModel *form)
{
    if (!form || form->objNum() <= 0)
        return 0;
    QMutexLocker engine(&m_engineMutex);
    pdf_annot *widget = findWidgetByObjNum(form->objNum(), form->page());
    // A check box's or radio button's drawing of its states is turned by its
    // own matrix already.
    const bool matrixTurns = form->type() == KyFormModel::CheckBox || form->type() == KyFormModel::RadioButton;
    return widget ? ky_widget_content_turn(m_engineContext, widget, matrixTurns ? 1 : 0) : 0;
}
