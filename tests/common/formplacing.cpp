/*
 * Places form fields through the document's own calls. The tool is set first, since addFormData()
 * is given only the page, view size and point, and the new field is then read back as the
 * selection.
 */
#include "formplacing.h"

#include "kydocument.h"
#include "kyformmodel.h"

namespace FormPlacing {

KyFormModel *place(KyDocument &doc, KySignType::ReaderState tool, const QPointF &at, int page, const QSize &viewSize)
{
    doc.setReaderType(tool);
    doc.addFormData(page, viewSize, at);
    return doc.selectFormModel();
}

QList<KyFormModel *> formsOn(KyDocument &doc, int page)
{
    QList<KyFormModel *> forms;
    // An object of another class would give a null entry here.
    for (QObject *object : doc.getFormDataWithPage(page))
        forms.append(qobject_cast<KyFormModel *>(object));
    return forms;
}

} // namespace FormPlacing
