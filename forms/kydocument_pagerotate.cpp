// Turning pages: one page, or the odd, even or all pages of a range.

#include "kydocument.h"

#include "kykeeppainting.h"
#include "ky_context.h"
#include "ky_render.h"
#include "rv_page_ops.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(lcPageOps)

namespace {

// Page type 0 takes the odd page numbers (even indexes), 1 the even ones, 2 all.
bool pageTypeTakes(int type, int index)
{
    switch (type) {
    case 0:
        return index % 2 == 0;
    case 1:
        return index % 2 == 1;
    case 2:
        return true;
    default:
        return false;
    }
}

} // namespace

// Adds `rotate` degrees (a multiple of 90) to the rotation of the page
// startPage when it equals endPage, whatever the type; else to the pages of
// startPage .. endPage (limited to the last page) that the type takes. Pending
// edits are saved first and the change is saved afterwards.
void KyDocument::updatePageRotate(int startPage, int endPage, int type, int rotate)
{
    settleOpen();
    const int count = freshPageCount();
    if (count <= 0 || startPage < 0 || startPage >= count || endPage < startPage) {
        qCWarning(lcPageOps) << "旋转页面范围错误:" << startPage << endPage << "/" << count;
        emit pageOperationFailed(QStringLiteral("页面范围错误"));
        return;
    }
    if (rotate % 90 != 0) {
        qCWarning(lcPageOps) << "旋转角度必须是90的倍数:" << rotate;
        emit pageOperationFailed(QStringLiteral("旋转角度必须是90度的倍数"));
        return;
    }

    QVector<int> pages;
    if (startPage == endPage) {
        pages.append(startPage);
    } else {
        for (int page = startPage; page <= qMin(endPage, count - 1); ++page) {
            if (pageTypeTakes(type, page))
                pages.append(page);
        }
    }
    if (pages.isEmpty())
        return;
    if (!savePendingBeforePageOperation())
        return;
    const PageOperationMark running(this, QStringLiteral("正在旋转页面…"));

    const QVector<int> angles(pages.size(), rotate);
    const auto turn = [this, pages, angles] {
        QMutexLocker engine(&m_engineMutex);
        return rv_rotate_pages(m_engineContext, pdf_document_from_fz_document(m_engineContext, m_engineDocument),
                               pages.constData(), angles.constData(), int(pages.size()))
            == 0;
    };
    dropPagesBeforePageChange();
    // Every page of a long document takes a while: the window keeps painting,
    // and the pages are turned on a context of their own, a slice at a time,
    // so that the window's own use of the engine (a page drawn, a thumbnail)
    // never waits for all of them.
    KyKeepPainting::run([this, &pages, &angles] {
        constexpr int kSlice = 50;
        fz_context *ctx = cloneBaseContext();
        if (!ctx)
            return;
        for (int first = 0; first < pages.size(); first += kSlice) {
            {
                QMutexLocker engine(&m_engineMutex);
                const int count = int(qMin<qsizetype>(kSlice, pages.size() - first));
                if (rv_rotate_pages(ctx, pdf_document_from_fz_document(ctx, m_engineDocument),
                                    pages.constData() + first, angles.constData() + first, count)
                    != 0)
                    qCWarning(lcPageOps) << "旋转页面失败:" << pages.at(first) << "+" << count;
            }
            // A window waiting for the engine takes it between two slices.
            QThread::msleep(1);
        }
        ky_drop_clone_context(ctx);
    });
    for (int page : std::as_const(pages))
        m_pageRotations.insert(page, rotate);

    if (!saveAfterPageOperation(turn))
        refreshAfterPageChange();
    emit pageRotateChanged();
    emit signDataChanged(0);
    emit saveChanged();
}
