#include "kydocument.h"

#include "kyaccountgate.h"
#include "kyformmodel.h"
#include "kykeeppainting.h"
#include "kysavewriters.h"
#include "kysigndata.h"
#include "ky_annot_save.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_render.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// A copy of the document as the user sees it, for a file the document does not
// become (the compressed copy). The open engine document is only read, under
// its lock, into a snapshot; a second engine document read from that snapshot
// takes the pending edits as a save writes them, and is written into memory.
// Nothing of the open document changes: not its engine document, its file, its
// pending edits, the numbers its form fields and replies go by, nor what it
// counts as changed. GUI thread only.

namespace {
const QString kCopyNotWritten = QStringLiteral("有编辑内容无法写入副本，未生成压缩文件");

struct CopyWrite
{
    QByteArray bytes;
    int failedWrites = 0;
    QStringList failedNames;
    QString error;
};
} // namespace

bool KyDocument::signaturesWaitingForSave() const
{
    for (const QSharedPointer<KyFormModel> &form : m_editedForms) {
        if (!form->hasDelete() && form->type() == KyFormModel::SignatureField && !form->isSign()
            && !form->imgPath().isEmpty())
            return true;
    }
    return false;
}

bool KyDocument::writeCopyWithEdits(QByteArray *bytes, QString *failure)
{
    settleOpen();
    // Text still in an editor is part of what the user sees.
    emit aboutToSave();
    if (!KyAccountGate::passOrAskSignIn())
        return false;
    if (!m_isOpened || !m_engineDocument) {
        *failure = kCopyNotWritten;
        return false;
    }
    if (!editPermissionCheck()) {
        qCInfo(lcSave) << "the edit password was not given: no copy with the edits is written";
        return false;
    }
    // An image button's picture is part of its field.
    finishFieldPictures();

    QHash<int, QList<QSharedPointer<KySignData>>> items;
    QHash<qint64, QList<QSharedPointer<KySignData>>> replies;
    {
        QMutexLocker containers(&m_documentMutex);
        items = m_signDataByPage;
        replies = m_repliesByAnnotNum;
    }
    QList<int> pages = items.keys();
    std::sort(pages.begin(), pages.end());
    const qint64 saveTime = QDateTime::currentSecsSinceEpoch();
    const KySaveWriters::Prepared prepared = KySaveWriters::prepare(items);

    // A queued blank page (a generated document's) is in the copy as a save puts it.
    int blankIndex = -1;
    QSizeF blankSize;
    if (!m_pendingBlankPage.isEmpty()) {
        const int pageNum = m_pendingBlankPage.value(QStringLiteral("pageNum")).toInt();
        const int type = m_pendingBlankPage.value(QStringLiteral("type")).toInt();
        blankSize = getPageSize(pageNum);
        const QSize asked = m_pendingBlankPage.value(QStringLiteral("pageSize")).toSize();
        if (asked.width() >= 1 && asked.height() >= 1)
            blankSize = asked;
        blankIndex = type == 1 ? pageNum + 1 : pageNum;
    }
    const QByteArray password = (m_openPWD.isEmpty() ? m_editPWD : m_openPWD).toUtf8();
    const QByteArray magic = m_filePath.toUtf8();

    CopyWrite copy;
    const auto write = [&](fz_context *ctx) {
        unsigned char *data = nullptr;
        size_t length = 0;
        int taken = -1;
        {
            QMutexLocker engine(&m_engineMutex);
            if (m_engineDocument)
                taken = ky_save_snapshot(ctx, m_engineDocument, &data, &length);
        }
        ky_document_bytes *buffer = nullptr;
        if (taken == 0)
            buffer = ky_document_new_bytes(ctx, data, length);
        std::free(data);
        if (!buffer) {
            copy.error = QStringLiteral("the document could not be written into memory");
            return;
        }
        char error[256] = { 0 };
        fz_document *document = ky_document_open_bytes(ctx, buffer, magic.constData(), error, sizeof error);
        ky_document_drop_bytes(ctx, buffer);
        if (!document || ky_document_authenticate(ctx, document, password.constData()) <= 0) {
            copy.error = QString::fromUtf8(error);
            ky_document_drop(ctx, document);
            return;
        }

        // The same writers as a save's, into the second document.
        const KySaveWriters::Target target { ctx, document, saveTime };
        const int pageCount = ky_document_count_pages(ctx, document);
        QHash<qint64, int> newNumbers;
        for (int page : std::as_const(pages)) {
            if (page < 0 || page >= pageCount)
                continue;
            for (const QSharedPointer<KySignData> &item : items.value(page)) {
                if (!item)
                    continue;
                const KySaveWriters::Outcome outcome = KySaveWriters::writeItem(target, page, *item, prepared);
                if (outcome.failed) {
                    ++copy.failedWrites;
                    copy.failedNames.append(KySaveWriters::describe(page, *item));
                }
                if (outcome.newNumber > 0 && item->tmpAnnotNum() != 0)
                    newNumbers.insert(item->tmpAnnotNum(), outcome.newNumber);
            }
        }
        // A new annotation's replies go under the number it was written with
        // here; the document's own replies keep their temporary keys.
        for (auto entry = replies.cbegin(); entry != replies.cend(); ++entry) {
            const qint64 key = entry.key();
            int parent = newNumbers.value(key, 0);
            if (parent == 0 && key >= 1 && key <= std::numeric_limits<int>::max())
                parent = int(key);
            for (const QSharedPointer<KySignData> &reply : entry.value()) {
                if (reply && KySaveWriters::writeReply(target, parent, *reply).failed)
                    ++copy.failedWrites;
            }
        }
        QList<QPair<QSharedPointer<KyFormModel>, int>> numbered;
        bool deleted = false;
        writeFormsInto(ctx, document, &numbered, &deleted);
        if (blankIndex >= 0
            && (blankSize.width() < 1 || blankSize.height() < 1
                || ky_save_insert_blank_page(ctx, document, float(blankSize.width()), float(blankSize.height()),
                                             blankIndex)
                       != 0))
            ++copy.failedWrites;

        if (copy.failedWrites == 0) {
            if (ky_save_snapshot(ctx, document, &data, &length) == 0)
                copy.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
            else
                copy.error = QStringLiteral("the copy could not be written into memory");
            std::free(data);
        }
        ky_document_drop(ctx, document);
    };
    // On a context of its own, beside the window, which keeps painting.
    KyKeepPainting::run([&] {
        fz_context *ctx = cloneBaseContext();
        if (!ctx) {
            copy.error = QStringLiteral("no engine context");
            return;
        }
        write(ctx);
        ky_drop_clone_context(ctx);
    });

    if (copy.failedWrites > 0) {
        qCWarning(lcSave) << copy.failedWrites << "edits could not be written into the copy: none is made";
        *failure = kCopyNotWritten;
        if (!copy.failedNames.isEmpty())
            *failure += QStringLiteral("：") + copy.failedNames.join(QStringLiteral("、"));
        return false;
    }
    if (copy.bytes.isEmpty()) {
        qCWarning(lcSave) << "the copy with the edits could not be written:" << copy.error;
        *failure = kCopyNotWritten;
        return false;
    }
    *bytes = copy.bytes;
    return true;
}
