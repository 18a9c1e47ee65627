// The steps every page operation shares: saving before and after the change,
// dropping loaded pages while the page tree changes, moving the per-page tables
// and taking the pages in again afterwards. GUI thread only.

#include "kydocument.h"

#include "kycloseguard.h"
#include "kyformmodel.h"
#include "kysigndata.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPageOps, "quillo.pageops")

KyDocument::PageOperationMark::PageOperationMark(KyDocument *document, const QString &text)
    : m_document(document)
    , m_was(document->m_pageOperationRunning)
{
    if (m_was)
        return;
    m_document->m_pageOperationRunning = true;
    m_document->m_pageOperationText = text;
    emit m_document->pageOperationRunningChanged();
}

KyDocument::PageOperationMark::~PageOperationMark()
{
    if (m_was)
        return;
    m_document->m_pageOperationRunning = false;
    m_document->m_pageOperationText.clear();
    emit m_document->pageOperationRunningChanged();
}

bool KyDocument::savePendingBeforePageOperation()
{
    m_pageChangeElsewhere = false;
    // A file the user may not write is not changed at all, nor one whose
    // folder is gone (the box says so and offers Save As).
    if (readOnlyFileCheck())
        return false;
    if (!isFileCreatFromClipBoard() && fileFolderGone())
        return !refuseChangedFile();
    if (fileChangedElsewhere()) {
        // A document that can no longer read all of itself is not changed.
        if (!bytesIntact()) {
            refuseChangedFile();
            return false;
        }
        // Another program's file now: the change is made on the document as
        // it was read, its pending edits kept with it, and the whole is
        // offered for Save As once the change is made.
        m_pageChangeElsewhere = true;
        return true;
    }
    // Only pending edits need the file first; a document without any has
    // nothing to save, and the save would answer that with -1. A generated
    // document has no file of its own yet: its edits stay in memory until the
    // save as that names one.
    if (isFileCreatFromClipBoard() || !haveSignData())
        return true;
    const int result = saveDocument();
    if (result >= 0)
        return true;
    qCWarning(lcPageOps) << "save before the page operation failed:" << result;
    emit pageOperationFailed(QStringLiteral("文档保存失败，页面操作已取消"));
    return false;
}

bool KyDocument::saveAfterPageOperation(const std::function<bool()> &redo)
{
    // A generated document has no file of its own yet: its changes reach a
    // file with the save as that names one.
    if (isFileCreatFromClipBoard())
        return false;
    if (m_pageChangeElsewhere) {
        m_pageChangeElsewhere = false;
        // Asked once the operation is done and no box or wait runs: its busy
        // text is gone, and the window shows the change the save is to keep.
        KyCloseGuard::instance()->afterLoops([document = QPointer<KyDocument>(this)] {
            if (document)
                document->offerPageChangeElsewhere();
        });
        return false;
    }
    // The pending edits went to the file before the operation, so its change is
    // all the file lacks: a save that fails goes back to the file and the
    // change is made again, with no copy of the whole document kept meanwhile.
    const fz_document *before = m_engineDocument;
    const quint64 reads = m_wholeReads;
    m_changesRedoable = true;
    const int result = saveDocument();
    m_changesRedoable = false;
    if (result >= 0)
        return m_wholeReads != reads;
    qCWarning(lcPageOps) << "save after the page operation failed:" << result;
    if (m_engineDocument != before) {
        // The failed save read the file again: the change is made anew. Should
        // that fail, the document is what its file holds, and is read whole.
        dropPagesBeforePageChange();
        if (!redo()) {
            qCWarning(lcPageOps) << "the page operation could not be made again after the failed save";
            reopenDocument();
            emit pageOperationFailed(QStringLiteral("文档保存失败，页面操作已取消"));
            return false;
        }
    }
    emit pageOperationFailed(QStringLiteral("页面已修改，但文档保存失败，请稍后重新保存"));
    return false;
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

void KyDocument::movePlaceAcrossPageChange(int first, int from, int delta, int count)
{
    // Pages from `from` on moved by delta; the pages first .. from - 1 are gone.
    const int before = m_currentPage;
    int page = before;
    if (page >= from)
        page += delta;
    else if (page >= first)
        page = first;
    page = qBound(0, page, qMax(0, count - 1));
    // The views find the new current page when they hear of the new count.
    m_currentPage = page;
    emit pageCountChanged();
    if (page != before)
        emit currentPageChanged(page);
}

int KyDocument::freshPageCount()
{
    QMutexLocker engine(&m_engineMutex);
    return countPagesLocked();
}

namespace {

// The table with its pages from `from` on moved by `delta`, leaving out the
// pages removed just before them; the objects that move are listed in *moved
// with their new page.
template<typename Table, typename Object>
Table shiftedTable(const Table &table, int from, int delta, QList<QPair<Object *, int>> *moved)
{
    Table shifted;
    for (auto page = table.cbegin(); page != table.cend(); ++page) {
        if (delta < 0 && page.key() >= from + delta && page.key() < from)
            continue;
        const int target = page.key() >= from ? page.key() + delta : page.key();
        shifted.insert(target, page.value());
        if (page.key() >= from) {
            for (const auto &object : page.value())
                moved->append({object.data(), target});
        }
    }
    return shifted;
}

} // namespace

void KyDocument::shiftPageTables(int from, int delta)
{
    if (delta == 0)
        return;
    QList<QPair<KySignData *, int>> signData;
    QList<QPair<KyFormModel *, int>> forms;
    {
        QMutexLocker containers(&m_documentMutex);
        m_signDataByPage = shiftedTable(m_signDataByPage, from, delta, &signData);
        m_formsByPage = shiftedTable(m_formsByPage, from, delta, &forms);
        QHash<int, int> rotations;
        for (auto page = m_pageRotations.cbegin(); page != m_pageRotations.cend(); ++page) {
            if (delta < 0 && page.key() >= from + delta && page.key() < from)
                continue;
            rotations.insert(page.key() >= from ? page.key() + delta : page.key(), page.value());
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
