#include "kydocument.h"

#include "kyedithelpers.h"
#include "kyformmodel.h"
#include "kysigndata.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The pending edit objects of each page: storing, removing, deleting, the single
// selection and the crop frame. Everything runs on the GUI thread; the lists are
// changed under documentMutex for readers elsewhere, and every signal is emitted
// after the lock is released.

namespace {
bool isAnnotationKind(int type)
{
    return type >= KySignType::AnnotData && type <= KySignType::AnnotHighlightData;
}

// The kinds whose loaded objects the save deletes from the file; anything else
// is simply dropped from the store.
bool isDeletableAnnotation(int type)
{
    return (type >= KySignType::AnnotData && type <= KySignType::AnnotArrowLineData)
        || type == KySignType::AnnotDrawData || type == KySignType::AnnotHighlightData;
}

// A selected text box or free text that was never typed into.
bool isEmptyText(const KySignData &item)
{
    if (item.signType() == KySignType::AnnotFreeTextData)
        return item.content().isEmpty();
    if (item.signType() == KySignType::TextData)
        return item.text().isEmpty();
    return false;
}
} // namespace

KySignData *KyDocument::createSignData()
{
    auto *signData = new KySignData(this);
    // Owned by this document (and later by its store), never by the QML heap.
    QQmlEngine::setObjectOwnership(signData, QQmlEngine::CppOwnership);
    return signData;
}

QSharedPointer<KySignData> KyDocument::storedPointer(KySignData *signData) const
{
    for (const auto &items : m_signDataByPage) {
        for (const auto &item : items) {
            if (item.data() == signData)
                return item;
        }
    }
    for (const auto &replies : m_repliesByAnnotNum) {
        for (const auto &reply : replies) {
            if (reply.data() == signData)
                return reply;
        }
    }
    return {};
}

void KyDocument::insertSignData(int pageNumber, KySignData *signData)
{
    settleOpen();
    if (!signData)
        return;
    {
        QMutexLocker containers(&m_documentMutex);
        const QList<QSharedPointer<KySignData>> &items = m_signDataByPage[pageNumber];
        if (isAnnotationKind(signData->signType()) && signData->annotNum() > 0) {
            for (const auto &item : items) {
                if (item->signType() == signData->signType() && item->annotNum() == signData->annotNum())
                    return;
            }
        }
    }
    for (auto page = m_signDataByPage.cbegin(); page != m_signDataByPage.cend(); ++page) {
        for (const auto &item : page.value()) {
            if (item.data() != signData)
                item->setIsSelect(false);
        }
    }
    {
        QMutexLocker containers(&m_documentMutex);
        // An object stored twice shares one owner, so that it is deleted once.
        QSharedPointer<KySignData> owner = storedPointer(signData);
        if (!owner)
            owner.reset(signData);
        m_signDataByPage[pageNumber].append(owner);
    }
    emit signDataChanged(pageNumber);
}

void KyDocument::storeLoadedSignData(int page, const QList<KySignData *> &items,
                                     const QList<QPair<qint64, KySignData *>> &replies)
{
    if (items.isEmpty() && replies.isEmpty())
        return;
    QList<KySignData *> copies;
    {
        QMutexLocker containers(&m_documentMutex);
        QList<QSharedPointer<KySignData>> &stored = m_signDataByPage[page];
        // What the page holds already, by kind and object number.
        QSet<QPair<int, int>> known;
        known.reserve(stored.size() + items.size());
        for (const auto &item : std::as_const(stored)) {
            if (item->annotNum() > 0)
                known.insert({item->signType(), item->annotNum()});
        }
        stored.reserve(stored.size() + items.size());
        for (KySignData *item : items) {
            if (item->annotNum() > 0 && known.contains({item->signType(), item->annotNum()})) {
                copies.append(item);
                continue;
            }
            known.insert({item->signType(), item->annotNum()});
            stored.append(QSharedPointer<KySignData>(item));
        }
        for (const auto &[key, reply] : replies) {
            QList<QSharedPointer<KySignData>> &filed = m_repliesByAnnotNum[key];
            const bool twice = std::any_of(filed.cbegin(), filed.cend(), [reply = reply](const auto &other) {
                return other->signType() == reply->signType() && other->annotNum() == reply->annotNum();
            });
            if (twice)
                copies.append(reply);
            else
                filed.append(QSharedPointer<KySignData>(reply));
        }
    }
    qDeleteAll(copies);
    emit signDataChanged(page);
}

void KyDocument::removeSignData(KySignData *signData)
{
    if (!signData)
        return;
    const int page = signData->pageNumber();
    QSharedPointer<KySignData> removed;
    {
        QMutexLocker containers(&m_documentMutex);
        auto items = m_signDataByPage.find(page);
        if (items != m_signDataByPage.end()) {
            for (qsizetype i = 0; i < items->size(); ++i) {
                if (items->at(i).data() == signData) {
                    removed = items->takeAt(i);
                    break;
                }
            }
        }
    }
    // Dropping the last owner deletes the object, outside the lock.
    removed.reset();
    emit signDataChanged(page);
}

void KyDocument::deleteOrMarkSignData(KySignData *signData)
{
    if (!signData)
        return;
    if (isDeletableAnnotation(signData->signType()) && signData->annotNum() > 0) {
        signData->setHasDelete(true);
        emit signDataChanged(signData->pageNumber());
        emit allSignDataCancled();
        return;
    }
    removeSignData(signData);
    emit allSignDataCancled();
}

void KyDocument::deleteSignData(KySignData *signData)
{
    if (!signData || !editPermissionCheck())
        return;
    deleteOrMarkSignData(signData);
}

void KyDocument::selectSignData(KySignData *signData)
{
    const int pageCount = getPageCount();
    QList<int> changedPages;
    if (signData) {
        if (!editPermissionCheck())
            return;
        for (int page = 0; page < pageCount; ++page) {
            // A copy: a handler of selectSignDataChanged may change the store.
            const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
            for (const auto &item : items) {
                if (item.data() == signData) {
                    if (!item->isSelect()) {
                        item->setIsSelect(true);
                        emit selectSignDataChanged(signData);
                        changedPages.append(page);
                    }
                } else if (item->isSelect()) {
                    item->setIsSelect(false);
                    changedPages.append(page);
                }
            }
        }
        for (int page : std::as_const(changedPages))
            emit signDataChanged(page);
        return;
    }

    for (int page = 0; page < pageCount; ++page) {
        const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
        for (const auto &item : items) {
            if (!item->isSelect())
                continue;
            if (isEmptyText(*item)) {
                // Nothing was typed: the box goes, unless editing is refused.
                if (editPermissionCheck())
                    deleteOrMarkSignData(item.data());
                continue;
            }
            item->setIsSelect(false);
            changedPages.append(page);
        }
    }
    selectReplySignData(nullptr);
    for (int page = 0; page < pageCount; ++page) {
        const QList<QSharedPointer<KyFormModel>> forms = m_formsByPage.value(page);
        for (const auto &form : forms) {
            form->setIsOnFocus(false);
            if (form->hasEdit())
                changedPages.append(page);
        }
    }
    emit allSignDataCancled();
    for (int page : std::as_const(changedPages))
        emit signDataChanged(page);
}

void KyDocument::clearAllSignData()
{
    // A reading of the fields going on would fill the emptied tables again.
    stopFormLoad();
    clearImgCache();
    QHash<qint64, QList<QSharedPointer<KySignData>>> replies;
    {
        QMutexLocker containers(&m_documentMutex);
        replies.swap(m_repliesByAnnotNum);
    }
    replies.clear();

    QList<int> pages = m_signDataByPage.keys();
    std::sort(pages.begin(), pages.end());
    for (int page : std::as_const(pages)) {
        QList<QSharedPointer<KySignData>> dropped;
        {
            QMutexLocker containers(&m_documentMutex);
            auto items = m_signDataByPage.find(page);
            if (items == m_signDataByPage.end() || items->isEmpty())
                continue;
            dropped.swap(*items);
        }
        dropped.clear();
        emit signDataChanged(page);
    }

    QMap<int, QList<QSharedPointer<KyFormModel>>> forms;
    QMap<QString, QSharedPointer<KyFormModel>> editedForms;
    {
        QMutexLocker containers(&m_documentMutex);
        forms.swap(m_formsByPage);
        editedForms.swap(m_editedForms);
        m_signDataByPage.clear();
        m_annotsShownAsDrawn.clear();
        m_pageRotations.clear();
    }
    // The selected form field may be among those dropped below.
    setSelectFormModel(nullptr);
    editedForms.clear();
    forms.clear();

    m_pagesDeleted = false;
    m_pagesCropped = false;
    m_pagesAdded = false;
    m_formsWritten = false;
    m_deleteOriginHeader = false;
    m_haveWaterMark = false;
    m_decorationGarbage = false;
    // Made again on next use; views that still hold the old ones keep them alive
    // as children of this document.
    m_outlineModel = nullptr;
    m_headerFooterSetModel = nullptr;
    // What the file itself carries, read again (the saves come here after reloading).
    probeOriginDecorations();
}

int KyDocument::addCropData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                            const QPointF &endPointInView)
{
    KySignData *crop = kyNewPlacedObject(*this, KySignType::CropData, pageNumber,
                                         kySpannedRect(startPointInView, endPointInView), viewSize);
    // A zero view size: nothing non-finite is ever stored.
    if (!crop)
        return -1;
    crop->setFillColor(m_fillColor);
    crop->setBorderColor(m_borderColor);
    crop->setAlpha(m_alpha);
    crop->setThickness(m_thickness);
    insertSignData(pageNumber, crop);
    emit selectSignDataChanged(crop);
    return 1;
}

void KyDocument::removeCropData()
{
    const int pageCount = getPageCount();
    for (int page = 0; page < pageCount; ++page) {
        const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
        for (const auto &item : items) {
            if (item->signType() == KySignType::CropData) {
                removeSignData(item.data());
                break;
            }
        }
    }
}

void KyDocument::finishAddAnnot()
{
    emit addAnnotFinished();
}
