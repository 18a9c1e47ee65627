// Deleting a range of pages.

#include "kydocument.h"

#include "rv_page_ops.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <stdio.h>

Q_DECLARE_LOGGING_CATEGORY(lcPageOps)

namespace {

// Deletes pages last down to first. Returns how many went, or -1 when the
// engine failed before any did. Call under the document's engine lock.
int deletePageRange(fz_context *ctx, pdf_document *doc, int first, int last)
{
    int deleted = 0;
    int page = last;
    if (!doc)
        return -1;
    fz_var(deleted);
    fz_var(page);
    fz_try(ctx)
    {
        for (; page >= first; --page) {
            pdf_delete_page(ctx, doc, page);
            ++deleted;
        }
    }
    fz_catch(ctx)
    {
        fprintf(stderr, "deletePageRange: page %d: %s\n", page, fz_caught_message(ctx));
        return deleted > 0 ? deleted : -1;
    }
    return deleted;
}

} // namespace

// Deletes the pages startPage .. endPage (0-based). A range outside the
// document, reversed, or covering every page is refused. Pending edits are
// saved first and the change is saved afterwards; the current page becomes 0.
void KyDocument::deletePage(int startPage, int endPage)
{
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
        deleted = deletePageRange(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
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
    saveAfterPageOperation();
    refreshAfterPageChange();
    qCDebug(lcPageOps) << "删除后的页面总数:" << freshPageCount();
    m_currentPage = 0;
    emit pageCountChanged();
}
