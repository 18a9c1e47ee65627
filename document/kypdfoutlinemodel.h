#ifndef KYPDFOUTLINEMODEL_H
#define KYPDFOUTLINEMODEL_H

#include <QAbstractItemModel>
#include <QList>
#include <QString>

#include <memory>

// A document's outline (bookmarks) as a tree model for the outline panel. The
// tree is built once; a changed outline means a new model.
class KyPdfOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // One outline entry. Items own their children; the parent link is weak.
    struct OutlineItem
    {
        std::weak_ptr<OutlineItem> parent;
        QString title;
        QString uri;
        int page = -1;  // 0-based target page, -1 outside the document or none
        float x = 0;
        float y = 0;
        bool isOpen = false;
        int depth = 0;
        QList<std::shared_ptr<OutlineItem>> children;
    };

    enum Roles {
        TitleRole = Qt::UserRole + 1,
        UriRole,
        PageRole,
        XRole,
        YRole,
        IsOpenRole,
        HasChildrenRole,
        DepthRole
    };

    explicit KyPdfOutlineModel(QObject *parent = nullptr);

    // Replaces the whole tree.
    void setOutline(const QList<std::shared_ptr<OutlineItem>> &roots);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // False for the root: only items answer whether they have children.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    static OutlineItem *itemOf(const QModelIndex &index);

    QList<std::shared_ptr<OutlineItem>> m_roots;
};

#endif
