#include "searchwait.h"

#include "kydocument.h"

#include <QTest>

namespace SearchWait {

bool finished(KyDocument &doc, int timeoutMs)
{
    // Once more round the loop after the end: what was announced with it has arrived.
    const bool ended = QTest::qWaitFor([&] { return !doc.isSearching(); }, timeoutMs);
    QCoreApplication::processEvents();
    return ended;
}

bool search(KyDocument &doc, const QString &text, int timeoutMs)
{
    doc.search(text);
    return finished(doc, timeoutMs);
}

} // namespace SearchWait
