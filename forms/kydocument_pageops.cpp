// The steps every page operation shares: saving before and after the change,
// dropping loaded pages while the page tree changes, moving the per-page tables
// and taking the pages in again afterwards. GUI thread only.

#include "kydocument.h"

#include "kyformmodel.h"
#include "kysigndata.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcPageOps, "quillo.pageops")

bool KyDocument::savePendingBeforePageOperation()
{
    // Only pending edits need the file first; a document without any has
    // nothing to save, and the save would answer that with -1.
    if (!haveSignData())
        return true;
    const int result = saveDocument();
    if (result >= 0)
        return true;
    qCWarning(lcPageOps) << "save before the page operation failed:" << result;
    emit pageOperationFailed(QStringLiteral("文档保存失败，页面操作已取消"));
    return false;
}

void KyDocument::saveAfterPageOperation()
{
    // A generated document has no file of its own yet: its changes reach a
    // file with the save as that names one.
    if (isFileCreatFromClipBoard())
        return;
    const int result = saveDocument();
    if (result >= 0)
        return;
    qCWarning(lcPageOps) << "save after the page operation failed:" << result;
    emit pageOperationFailed(QStringLiteral("页面已修改，但文档保存失败，请稍后重新保存"));
}

void KyDocument::dropPagesBeforePageChange()
{
    QMutexLocker engine(&m_engineMutex);
    dropCachedPagesLocked();
}

void KyDocument::refreshAfterPageChange()
{
    {
        QMutexLocker engine(&m_engineMutex);
        m_pageCount = 0;
    }
    if (m_isOpened)
        reloadPages();
    clearImgCache();
    clearPageText();
    loadFormsFromPdf();
}

int KyDocument::freshPageCount()
{
    QMutexLocker engine(&m_engineMutex);
    return countPagesLocked();
}

void KyDocument::shiftPageTables(int from, int delta)
{
    if (delta == 0)
        return;
    const auto moved = [from, delta](int page) { return page >= from ? page + delta : page; };
    // With pages removed, whatever still stands under them goes with them.
    const auto removed = [from, delta](int page) { return delta < 0 && page >= from + delta && page < from; };

    QList<QPair<KySignData *, int>> signData;
    QList<QPair<KyFormModel *, int>> forms;
    {
        QMutexLocker containers(&m_documentMutex);
        QHash<int, QList<QSharedPointer<KySignData>>> signByPage;
        for (auto page = m_signDataByPage.cbegin(); page != m_signDataByPage.cend(); ++page) {
            if (removed(page.key()))
                continue;
            signByPage.insert(moved(page.key()), page.value());
            if (page.key() >= from) {
                for (const auto &item : page.value())
                    signData.append({item.data(), moved(page.key())});
            }
        }
        m_signDataByPage = signByPage;

        QMap<int, QList<QSharedPointer<KyFormModel>>> formsByPage;
        for (auto page = m_formsByPage.cbegin(); page != m_formsByPage.cend(); ++page) {
            if (removed(page.key()))
                continue;
            formsByPage.insert(moved(page.key()), page.value());
            if (page.key() >= from) {
                for (const auto &form : page.value())
                    forms.append({form.data(), moved(page.key())});
            }
        }
        m_formsByPage = formsByPage;

        QHash<int, int> rotations;
        for (auto page = m_pageRotations.cbegin(); page != m_pageRotations.cend(); ++page) {
            if (!removed(page.key()))
                rotations.insert(moved(page.key()), page.value());
        }
        m_pageRotations = rotations;
    }
    // The objects announce their new page outside the lock: a view that hears
    // it may well ask the document for the page's objects.
    for (const auto &entry : std::as_const(signData))
        entry.first->setPageNumber(entry.second);
    for (const auto &entry : std::as_const(forms))
        entry.first->setPage(entry.second);
}
