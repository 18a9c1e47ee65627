// Inserting pages: every page of another PDF file, or a blank page.

#include "kydocument.h"

#include "ky_document_engine.h"
#include "kyfileurl.h"
#include "kykeeppainting.h"
#include "ky_context.h"
#include "ky_render.h"
#include "rv_page_io.h"
#include "rv_page_merge.h"
#include "rv_page_ops.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>

// Adds pages to the open document, from another PDF or blank. Both ways keep one order: check the
// request, save pending edits, drop the loaded pages, change the page tree under the engine lock,
// shift the per-page tables, save, and move the current page. The save is given a function that
// repeats the insertion, for when a failed save has gone back to the file. The two password
// methods only open and close the source, so a caller can settle the password before inserting.
Q_DECLARE_LOGGING_CATEGORY(lcPageOps)

namespace {

// The local path of a file URL or a plain path; empty for anything else.
QString localSource(const QUrl &url)
{
    return url.isEmpty() ? QString() : KyFileUrl::toLocalPath(url);
}

} // namespace

// A source that needs a password ends in -1 here, with the message saying so.
int KyDocument::insertDocToCurrentDoc(const QUrl &srcDocUrl, int insert_at)
{
    return insertDocWithPassword(srcDocUrl, insert_at, QString());
}

// Puts all pages of the source before the page at index insertAt. Returns 1 once the pages are in,
// even if the save that follows fails, and -1 when nothing was inserted.
int KyDocument::insertDocWithPassword(const QUrl &srcDocUrl, int insertAt, const QString &password)
{
    settleOpen();
    qCDebug(lcPageOps) << "srcDocUrl:" << srcDocUrl;
    qCDebug(lcPageOps) << "insert_at:" << insertAt;
    const QString path = localSource(srcDocUrl);
    if (path.isEmpty())
        return -1;
    const int count = freshPageCount();
    // insertAt may equal the page count, which appends after the last page.
    if (count <= 0 || insertAt < 0 || insertAt > count) {
        qCWarning(lcPageOps) << "插入位置超出范围:" << insertAt << "/" << count;
        emit pageOperationFailed(QStringLiteral("插入位置超出范围"));
        return -1;
    }

    // The source is opened before anything is saved: a file that cannot be
    // used leaves the document exactly as it was.
    pdf_document *source = nullptr;
    const int opened = rv_open_pdf_file(m_engineContext, QFile::encodeName(path).constData(),
                                        password.toUtf8().constData(), &source);
    if (opened != 0) {
        qCWarning(lcPageOps) << "cannot open the file to insert:" << path << opened;
        // -5 stands for both a missing and a wrong password; whether one was given picks the
        // message.
        if (opened == -5)
            emit pageOperationFailed(password.isEmpty() ? QStringLiteral("要插入的文件需要打开密码")
                                                        : QStringLiteral("密码错误，无法插入该文件"));
        else
            emit pageOperationFailed(QStringLiteral("无法读取要插入的文件，文件可能已损坏"));
        return -1;
    }
    // From here on the source is open and each way out has to drop it.
    if (!savePendingBeforePageOperation()) {
        pdf_drop_document(m_engineContext, source);
        return -1;
    }
    const PageOperationMark running(this, QStringLiteral("正在插入页面…"));

    dropPagesBeforePageChange();
    int inserted = -1;
    int sourcePages = 0;
    // A long file's pages take a while to copy: the window keeps painting.
    KyKeepPainting::run([&] {
        // A MuPDF context serves one thread at a time, so the copying uses a clone of its own.
        // Without one, inserted stays -1 and the failure below is reported.
        fz_context *ctx = cloneBaseContext();
        if (!ctx)
            return;
        {
            QMutexLocker engine(&m_engineMutex);
            pdf_document *target = pdf_document_from_fz_document(ctx, m_engineDocument);
            sourcePages = ky_document_count_pages(ctx, &source->super);
            // Both ends of the source range are included, hence the - 1. A source without pages
            // leaves inserted at -1.
            if (target && sourcePages > 0)
                inserted = rv_insert_pages_from_doc(ctx, target, source, 0, sourcePages - 1, insertAt);
        }
        ky_drop_clone_context(ctx);
    });
    pdf_drop_document(m_engineContext, source);
    // The loaded pages were dropped above, so they are taken in again after a failure too.
    if (inserted != 0) {
        refreshAfterPageChange();
        emit pageOperationFailed(QStringLiteral("插入页面失败"));
        return -1;
    }

    qCDebug(lcPageOps) << "haveSignData():" << haveSignData();
    // With 3 pages inserted at 4, the entries of pages 4 and up move to 7 and up, leaving 4 to 6
    // for the new ones.
    shiftPageTables(insertAt, sourcePages);
    m_pagesAdded = true;
    // The source was closed after the first insertion, so the repeat opens it again from its path.
    const bool readAgain = saveAfterPageOperation([this, path, password, insertAt, sourcePages] {
        pdf_document *again = nullptr;
        if (rv_open_pdf_file(m_engineContext, QFile::encodeName(path).constData(), password.toUtf8().constData(),
                             &again)
            != 0)
            return false;
        int result = -1;
        {
            QMutexLocker engine(&m_engineMutex);
            pdf_document *target = pdf_document_from_fz_document(m_engineContext, m_engineDocument);
            // The tables were already shifted by sourcePages. A source that has a different number
            // of pages by now would leave them pointing at wrong pages, so the repeat fails
            // instead.
            if (target && ky_document_count_pages(m_engineContext, &again->super) == sourcePages)
                result = rv_insert_pages_from_doc(m_engineContext, target, again, 0, sourcePages - 1, insertAt);
        }
        pdf_drop_document(m_engineContext, again);
        return result == 0;
    });
    // When the save has read the document again, its pages are already fresh.
    if (!readAgain)
        refreshAfterPageChange();
    // No page was removed, so both bounds are insertAt: a current page at or behind it moves along
    // with its content.
    movePlaceAcrossPageChange(insertAt, insertAt, sourcePages, freshPageCount());
    return 1;
}

// 0 when the file opens without a password, 1 when it needs one, -1 when it has no local path or
// cannot be read.
int KyDocument::sourceDocNeedsPassword(const QUrl &srcDocUrl)
{
    const QString path = localSource(srcDocUrl);
    if (path.isEmpty())
        return -1;
    pdf_document *source = nullptr;
    const int opened = rv_open_pdf_file(m_engineContext, QFile::encodeName(path).constData(), nullptr, &source);
    if (opened == 0)
        pdf_drop_document(m_engineContext, source);
    return opened == 0 ? 0 : opened == -5 ? 1 : -1;
}

// False also covers a file that cannot be read, not just a wrong password.
bool KyDocument::sourceDocPasswordAccepted(const QUrl &srcDocUrl, const QString &password)
{
    const QString path = localSource(srcDocUrl);
    if (path.isEmpty())
        return false;
    pdf_document *source = nullptr;
    if (rv_open_pdf_file(m_engineContext, QFile::encodeName(path).constData(), password.toUtf8().constData(),
                         &source) != 0)
        return false;
    pdf_drop_document(m_engineContext, source);
    return true;
}

// Inserts one blank page after (type 1) or before (any other type) the page
// pageNum, of pageSize in points, or of that page's displayed size when
// pageSize is not positive in both directions.
void KyDocument::addBlankPage(int pageNum, int type, const QSize &pageSize)
{
    settleOpen();
    const int count = freshPageCount();
    if (pageNum < 0 || pageNum >= count) {
        qCWarning(lcPageOps) << "页码超出范围:" << pageNum << "/" << count;
        emit pageOperationFailed(QStringLiteral("页码超出范围"));
        return;
    }
    QSizeF size = pageSize;
    // One bad dimension discards both: 0 by 842 takes the whole size of page pageNum. That size
    // can be unreadable as well, so it is checked again.
    if (pageSize.width() <= 0 || pageSize.height() <= 0)
        size = getPageSize(pageNum);
    if (size.width() <= 0 || size.height() <= 0) {
        emit pageOperationFailed(QStringLiteral("无法读取页面大小"));
        return;
    }
    if (!savePendingBeforePageOperation())
        return;
    const PageOperationMark running(this, QStringLiteral("正在插入页面…"));

    qCDebug(lcPageOps) << "新增空白页";
    // For pageNum 4, type 1 gives index 5; any other type gives 4 and pushes the old page 4 to 5.
    // After the last page the index equals the count, which appends.
    const int index = type == 1 ? pageNum + 1 : pageNum;
    const fz_rect mediaBox = {0, 0, float(size.width()), float(size.height())};
    // Used for the first insertion and again as the repeat after a failed save. It takes the
    // engine lock itself, and the fixed index puts the page in the same place both times.
    const auto insertBlank = [this, mediaBox, index] {
        QMutexLocker engine(&m_engineMutex);
        return rv_insert_blank_pages(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
                                     mediaBox, 0, index, 1)
            == 0;
    };
    dropPagesBeforePageChange();
    if (!insertBlank()) {
        refreshAfterPageChange();
        emit pageOperationFailed(QStringLiteral("插入空白页失败"));
        return;
    }
    shiftPageTables(index, 1);
    m_pagesAdded = true;
    if (!saveAfterPageOperation(insertBlank))
        refreshAfterPageChange();
    // A page added before the current one moves the current index up by one, so the reader stays
    // on the same content.
    movePlaceAcrossPageChange(index, index, 1, freshPageCount());
}
