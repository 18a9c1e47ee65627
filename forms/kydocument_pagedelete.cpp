// Deleting a range of pages.

#include "kydocument.h"

#include "kyaccountgate.h"
#include "kyappsettings.h"
#include "kykeeppainting.h"
#include "ky_annot_save.h"
#include "rv_page_delete.h"

#include <QFile>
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
    const PageOperationMark running(this, QStringLiteral("正在删除页面…"));
    if (deletePagesInFile(startPage, endPage, count))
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
    const bool readAgain = saveAfterPageOperation([this, first, endPage, deleted] {
        QMutexLocker engine(&m_engineMutex);
        return rv_delete_pages(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
                               first, endPage)
            == deleted;
    });
    if (!readAgain)
        refreshAfterPageChange();
    const int left = freshPageCount();
    qCDebug(lcPageOps) << "删除后的页面总数:" << left;
    movePlaceAcrossPageChange(first, endPage + 1, -deleted, left);
}

bool KyDocument::deletePagesInFile(int first, int last, int count)
{
    // The file must hold all the engine holds: a document of the program's
    // own, one read from a copy, one with unsaved changes (a change whose save
    // failed) or with pending edits, and a signed one, whose rewrite the save
    // refuses, go the engine's way.
    if (isFileCreatFromClipBoard() || m_filePath.isEmpty() || !m_tempFilePath.isEmpty()
        || !m_pendingBlankPage.isEmpty() || m_pageChangeElsewhere || haveSignData())
        return false;
    // The engine's way asks what a save asks: to sign in, the edit password.
    if ((KyAccountGate::serviceConfigured() && !KyAppSettings::instance()->isLogin())
        || (m_haveEditPWD && m_editPWD.isEmpty()))
        return false;
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument || ky_save_has_changes(m_engineContext, m_engineDocument) != 0
            || ky_save_is_signed(m_engineContext, m_engineDocument) != 0)
            return false;
    }

    const QByteArray path = QFile::encodeName(m_filePath);
    const QByteArray password = (m_openPWD.isEmpty() ? m_editPWD : m_openPWD).toUtf8();
    rv_file_identity *const guard = fileGuard(m_filePath);
    int written = 1;
    char error[256] = { 0 };
    KyKeepPainting::run([&] {
        written = ky_save_delete_pages_packed(path.constData(), password.constData(), first, last, count, guard,
                                              error, sizeof error);
    });
    if (written != 0) {
        // The file is as it was. The engine's deletion and save follow, and
        // tell the user why, should that save fail too.
        qCWarning(lcPageOps) << "the pages were not deleted in the file:" << written << error;
        return false;
    }

    const int deleted = last - first + 1;
    {
        QMutexLocker containers(&m_documentMutex);
        for (int page = last; page >= first; --page)
            updateSignDataAfterPageDelete(page);
    }
    shiftPageTables(last + 1, -deleted);
    // The document is read again from the file it now is.
    m_pagesDeleted = true;
    const quint64 reads = m_wholeReads;
    finishSave(false, m_filePath, false);
    if (m_wholeReads == reads)
        refreshAfterPageChange();
    const int left = freshPageCount();
    qCDebug(lcPageOps) << "删除后的页面总数:" << left;
    movePlaceAcrossPageChange(first, last + 1, -deleted, left);
    return true;
}
