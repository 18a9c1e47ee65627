// Deleting a range of pages.

#include "kydocument.h"

#include "rv_page_delete.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcPageOps)

// Deletes the pages startPage .. endPage (0-based). A range outside the
// document, reversed, or covering every page is refused. Pending edits are
// saved first and the change is saved afterwards. The current page stays the
// page it was, or becomes the nearest one left when it was deleted.
void KyDocument::deletePage(int startPage, int endPage)
{
    settleOpen();
    const int count = freshPageCount();
    qCDebug(lcPageOps) << "删除前的页面总数:" << count;
    if (startPage < 0 || startPage >= count) {
        qCWarning(lcPageOps) << "待删除页超出范围:" << startPage;
        emit pageOperationFailed(QStringLiteral("待删除页超出范围"));
        return;
    }
    if (endPage < 0 || endPage >= count) {
        qCWarning(lcPageOps) << "待删除页超出范围:" << endPage;
        emit pageOperationFailed(QStringLiteral("待删除页超出范围"));
        return;
    }
    if (endPage < startPage) {
        qCWarning(lcPageOps) << "页面范围错误:起始页大于结束页";
        emit pageOperationFailed(QStringLiteral("页面范围错误:起始页大于结束页"));
        return;
    }
    if (endPage - startPage + 1 >= count) {
        qCWarning(lcPageOps) << "文档至少需要保留一页";
        emit pageOperationFailed(QStringLiteral("文档至少需要保留一页"));
        return;
    }
    if (!savePendingBeforePageOperation())
        return;

    dropPagesBeforePageChange();
    int deleted;
    {
        QMutexLocker engine(&m_engineMutex);
        deleted = rv_delete_pages(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
                                  startPage, endPage);
    }
    if (deleted < 0) {
        refreshAfterPageChange();
        emit pageOperationFailed(QStringLiteral("删除页面失败"));
        return;
    }
    // The pages went from the end of the range down; a failure part way kept
    // the first ones.
    const int first = endPage - deleted + 1;
    {
        QMutexLocker containers(&m_documentMutex);
        for (int page = endPage; page >= first; --page) {
            updateSignDataAfterPageDelete(page);
            qCDebug(lcPageOps) << "删除页面:" << page;
        }
    }
    shiftPageTables(endPage + 1, -deleted);
    if (deleted < endPage - startPage + 1)
        emit pageOperationFailed(QStringLiteral("部分页面删除失败"));

    m_pagesDeleted = true;
    saveAfterPageOperation([this, first, endPage, deleted] {
        QMutexLocker engine(&m_engineMutex);
        return rv_delete_pages(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
                               first, endPage)
            == deleted;
    });
    refreshAfterPageChange();
    const int left = freshPageCount();
    qCDebug(lcPageOps) << "删除后的页面总数:" << left;
    movePlaceAcrossPageChange(first, endPage + 1, -deleted, left);
}
