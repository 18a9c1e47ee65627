/*
 * Exposes a tree of shared outline items through Qt's index/parent/rowCount/data interface. Each
 * valid index carries a raw pointer to its item, which itemOf() reads back, while m_roots and the
 * child lists hold the shared references. Walking down uses the children lists; walking up uses
 * the weak parent links. An index is therefore usable only while its tree is installed.
 */
#include "kypdfoutlinemodel.h"

KyPdfOutlineModel::KyPdfOutlineModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void KyPdfOutlineModel::setOutline(const QList<std::shared_ptr<OutlineItem>> &roots)
{
    // The reset brackets the swap because indexes hold raw pointers: assigning m_roots may free
    // the old items.
    beginResetModel();
    m_roots = roots;
    endResetModel();
}

KyPdfOutlineModel::OutlineItem *KyPdfOutlineModel::itemOf(const QModelIndex &index)
{
    return static_cast<OutlineItem *>(index.internalPointer());
}

QModelIndex KyPdfOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks against rowCount() and columnCount(), so at(row) below stays in range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, m_roots.at(row).get());
    const OutlineItem *item = itemOf(parent);
    if (row < item->children.size())
        return createIndex(row, column, item->children.at(row).get());
    return QModelIndex();
}

QModelIndex KyPdfOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    // Top-level items have no parent to lock, so they map to the invalid root index.
    const std::shared_ptr<OutlineItem> up = itemOf(child)->parent.lock();
    if (!up)
        return QModelIndex();
    const std::shared_ptr<OutlineItem> grand = up->parent.lock();
    // An index needs its row, which items don't store, so the parent is searched for among its own
    // siblings. If it is the third root, the result is row 2. The cost grows with the sibling
    // count.
    const QList<std::shared_ptr<OutlineItem>> &siblings = grand ? grand->children : m_roots;
    for (int row = 0; row < siblings.size(); ++row) {
        if (siblings.at(row) == up)
            return createIndex(row, 0, up.get());
    }
    return QModelIndex();
}

int KyPdfOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    return int(itemOf(parent)->children.size());
}

int KyPdfOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool KyPdfOutlineModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return false;
    return !itemOf(parent)->children.isEmpty();
}

QVariant KyPdfOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const OutlineItem *item = itemOf(index);
    // Standard roles such as Qt::DisplayRole get an empty value; delegates must use the names from
    // roleNames().
    switch (role) {
    case TitleRole: return item->title;
    case UriRole: return item->uri;
    case PageRole: return item->page;
    case XRole: return item->x;
    case YRole: return item->y;
    case IsOpenRole: return item->isOpen;
    case HasChildrenRole: return !item->children.isEmpty();
    case DepthRole: return item->depth;
    default: return QVariant();
    }
}

Qt::ItemFlags KyPdfOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> KyPdfOutlineModel::roleNames() const
{
    return {
        {TitleRole, "title"},   {UriRole, "uri"},         {PageRole, "page"},
        {XRole, "x"},           {YRole, "y"},             {IsOpenRole, "isOpen"},
        {HasChildrenRole, "hasChildren"}, {DepthRole, "depth"},
    };
}
