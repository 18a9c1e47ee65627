/*
 * Polls the item's scene rectangle every 30 ms, up to 60 times, until two successive non-empty
 * readings agree; the QPointer notices an item destroyed while events run.
 */
#include "pagesettle.h"

#include <QPointer>
#include <QQuickItem>
#include <QTest>

namespace PageSettle {

void wait(QQuickItem *item)
{
    QPointer<QQuickItem> watched(item);
    QRectF last;
    for (int i = 0; i < 60 && watched; ++i) {
        QTest::qWait(30);
        if (!watched)
            return;
        const QRectF now = watched->mapRectToScene(watched->boundingRect());
        if (!now.isEmpty() && now == last)
            return;
        last = now;
    }
}

} // namespace PageSettle
