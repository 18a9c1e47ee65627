#ifndef PAGESETTLE_H
#define PAGESETTLE_H

class QQuickItem;

namespace PageSettle {

// Waits until the item stops moving on the screen (at most two seconds):
// selecting an annotation opens the annotation bar and list, which move the
// pages down and narrow and rescale them.
void wait(QQuickItem *item);

} // namespace PageSettle

#endif
