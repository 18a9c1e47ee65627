// The drawings a form gives its check boxes and radio buttons for their
// states, for the window to show in place of a generic mark.

#include "kydocument.h"

#include "ky_widget_state.h"
#include "kyformmodel.h"

#include <QMutexLocker>

namespace {

bool drawsStates(const KyFormModel *form)
{
    return form && form->objNum() > 0
        && (form->type() == KyFormModel::CheckBox || form->type() == KyFormModel::RadioButton);
}

} // namespace

QImage KyDocument::formStateAppearance(const KyFormModel *form, bool on, const QSize &pixels)
{
    if (!drawsStates(form))
        return QImage();
    return drawnFormWidget(form, pixels, [this, on](pdf_annot *widget, QImage &image) {
        return ky_widget_draw_state(m_engineContext, widget, on ? 1 : 0, image.width(), image.height(),
                                    image.bits(), int(image.bytesPerLine()));
    });
}

bool KyDocument::formHasStateAppearance(const KyFormModel *form)
{
    if (!drawsStates(form))
        return false;
    QMutexLocker engine(&m_engineMutex);
    pdf_annot *widget = findWidgetByObjNum(form->objNum(), form->page());
    return widget
        && (ky_widget_has_state_appearance(m_engineContext, widget, 1)
            || ky_widget_has_state_appearance(m_engineContext, widget, 0));
}
