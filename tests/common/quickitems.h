#ifndef QUICKITEMS_H
#define QUICKITEMS_H

#include <QList>
#include <QString>

class QQuickItem;

// Lookups through the visual item tree, which also reaches the delegates that
// list and tree views make (QObject::findChild does not).
namespace QuickItems {

// The first item below root (root included) with the object name; null when none.
QQuickItem *find(QQuickItem *root, const QString &name);

// Every item below root (root included) of the given QML or C++ type.
template<typename T>
void collect(QQuickItem *root, QList<T *> *items);

} // namespace QuickItems

#include <QQuickItem>

template<typename T>
void QuickItems::collect(QQuickItem *root, QList<T *> *items)
{
    if (!root)
        return;
    if (auto *item = qobject_cast<T *>(root))
        items->append(item);
    for (QQuickItem *child : root->childItems())
        collect(child, items);
}

#endif
