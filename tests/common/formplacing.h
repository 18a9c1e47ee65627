#ifndef FORMPLACING_H
#define FORMPLACING_H

#include "kysigntype.h"

#include <QList>
#include <QPointF>
#include <QSize>

class KyDocument;
class KyFormModel;

// Placing form fields as the page view does, for the form tests.
namespace FormPlacing {

// A page of 595 x 842 points shown at 100 %.
inline constexpr QSize kViewSize(595, 842);

// Places a field with a form tool at the point of a page shown at viewSize;
// returns the new (selected) field.
KyFormModel *place(KyDocument &doc, KySignType::ReaderState tool, const QPointF &at, int page = 0,
                   const QSize &viewSize = kViewSize);

// The field models of a page, as the views get them.
QList<KyFormModel *> formsOn(KyDocument &doc, int page);

} // namespace FormPlacing

#endif
