/*
 * Searches the visual item tree depth first, testing a parent before its children, and stops at
 * the first match.
 */
#include "quickitems.h"

QQuickItem *QuickItems::find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}
