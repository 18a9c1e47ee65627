#include "kydocument.h"

#include "ky_document_outline.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

using OutlineItem = KyPdfOutlineModel::OutlineItem;

QList<std::shared_ptr<OutlineItem>> KyDocument::kyGetOutline()
{
    ky_outline_entry *entries = nullptr;
    int count;
    // An outline read with the document serves once; it frees itself.
    const std::shared_ptr<ky_outline_entry> read = std::move(m_readOutline);
    if (read) {
        entries = read.get();
        count = m_readOutlineCount;
    } else {
        QMutexLocker engine(&m_engineMutex);
        count = ky_document_load_outline(m_engineContext, m_engineDocument, &entries);
    }
    QList<std::shared_ptr<OutlineItem>> roots;
    if (count <= 0) {
        qCDebug(lcDocument) << "没有目录，返回空的列表";
        return roots;
    }

    // Entries come parent first; the open chain holds the last item of each depth.
    QList<std::shared_ptr<OutlineItem>> chain;
    for (int i = 0; i < count; ++i) {
        const ky_outline_entry &entry = entries[i];
        auto item = std::make_shared<OutlineItem>();
        item->title = QString::fromUtf8(entry.title);
        item->uri = QString::fromUtf8(entry.uri);
        item->page = entry.page;
        item->x = entry.x;
        item->y = entry.y;
        item->isOpen = entry.is_open != 0;
        item->depth = entry.depth;
        chain.resize(qMin<qsizetype>(chain.size(), entry.depth));
        if (chain.isEmpty()) {
            item->depth = 0;
            roots.append(item);
        } else {
            item->depth = int(chain.size());
            item->parent = chain.last();
            chain.last()->children.append(item);
        }
        chain.append(item);
    }
    if (!read)
        ky_document_free_outline(entries, count);
    return roots;
}

KyPdfOutlineModel *KyDocument::outlineModel()
{
    // One model for the document's life: views keep the pointer they were given,
    // and a new reading only resets its rows.
    if (!m_outlineModel)
        m_outlineModel = new KyPdfOutlineModel(this);
    if (m_outlineStale) {
        m_outlineStale = false;
        m_outlineModel->setOutline(kyGetOutline());
    }
    return m_outlineModel;
}
