#include "notefixtures.h"

#include "kydocument.h"
#include "kysigndata.h"

#include <QDateTime>

namespace NoteFixtures {

KySignData *addNote(KyDocument &doc, int page, const QString &text, const QRectF &rect)
{
    KySignData *item = doc.createSignData();
    item->setSignType(KySignType::AnnotData);
    item->setPageNumber(page);
    item->setPageSize(doc.getPageSize(page));
    item->setRectInPDF(rect);
    item->setAuthor(QStringLiteral("tester"));
    item->setContent(text);
    item->setFillColor(QStringLiteral("#FFD700"));
    // Distinct per page even for notes made within one millisecond.
    item->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch() + page * 1000);
    doc.insertSignData(page, item);
    return item;
}

} // namespace NoteFixtures
