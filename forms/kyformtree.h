#ifndef KYFORMTREE_H
#define KYFORMTREE_H

#include <QList>
#include <QMap>
#include <QObjectList>
#include <QSharedPointer>

class KyFormModel;
class QObject;

// The form list's tree: a node per page, under it a node per field, and for
// radio groups a group node (type -1) holding the group's buttons. The nodes
// are KyFormModel copies, a snapshot that changes nothing in the document.
namespace KyFormTree {

// The page nodes in page order, owned by `owner`; fields marked deleted are left out.
QObjectList build(const QMap<int, QList<QSharedPointer<KyFormModel>>> &formsByPage, QObject *owner);

} // namespace KyFormTree

#endif
