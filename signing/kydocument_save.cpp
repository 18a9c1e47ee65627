#include "kydocument.h"

#include "kyaccountgate.h"
#include "kyappsettings.h"
#include "kymessagebox.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "kysaverun.h"
#include "kysavefailure.h"
#include "kykeeppainting.h"
#include "kysavewriters.h"
#include "ky_render.h"
#include "ky_context.h"
#include "kyformmodel.h"
#include "ky_annot_save.h"
#include "ky_document_engine.h"
#include "rv_save_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <limits>

Q_LOGGING_CATEGORY(lcSave, "quillo.signing.save")

namespace {
const QString kEditsNotWritten = QStringLiteral("有编辑内容无法写入文件，文件未保存，编辑内容已保留");
} // namespace

// Saving a document: every pending edit object and reply is written into the
// engine document, which is then written through a temporary file beside the
// target: appended to a copy of the file when the save only adds or changes
// objects, rewritten without what nothing uses when it removed something. An
// appending save reads again only the pages it wrote (kydocument_savereload.cpp);
// a document without changes saved as another file is copied. GUI thread only.
// The engine lock is held while the edits are written and while the file is
// written; the render worker waits for it and never sees a half-written page.

int KyDocument::saveDocument()
{
    // The copy that a failed signing was to write is where the next save goes.
    if (m_saveAsPath.isEmpty())
        m_saveAsPath = m_signingTarget;
    const int result = writeSave();
    // Whatever the outcome, the target belongs to this save alone: a later
    // reading of the file must not take it for a move.
    m_saveAsPath.clear();
    return result;
}

int KyDocument::writeSave()
{
    settleOpen();
    // Text still in an editor (Ctrl+S pressed while typing) is part of the save.
    emit aboutToSave();
    if (!KyAccountGate::passOrAskSignIn())
        return -1;
    if (isFileCreatFromClipBoard() && m_saveAsPath.isEmpty()) {
        emit KyAppSettings::instance()->currentFileSaveAs();
        return -1;
    }
    if (!m_isOpened || !m_engineDocument)
        return -1;
    const bool pending = haveSignData();
    // A new protection is written whether or not anything else changed.
    const bool protecting = m_newProtection.has_value();
    if (!pending && m_saveAsPath.isEmpty() && !protecting)
        return -1;
    if (!pending && m_pendingBlankPage.isEmpty() && !protecting)
        return copyUnchangedFile();
    if (m_saveAsPath.isEmpty() && (readOnlyFileCheck() || refuseChangedFile()))
        return -9;
    // A save as of a document whose large file another program wrote in place
    // would write whatever that program left where the pages were.
    if (!m_saveAsPath.isEmpty() && m_tempFilePath.isEmpty() && !bytesIntact()) {
        qCWarning(lcSave) << "another program wrote the file in place: the document cannot be read whole";
        m_saveAsPath.clear();
        KySaveFailure::show(KySaveFailure::unreadableText());
        return -10;
    }
    if (pending && !editPermissionCheck()) {
        qCInfo(lcSave) << "the edit password was not given: nothing is saved";
        return -1;
    }

    // A snapshot of what to write: the views do not change the stores while the
    // GUI thread is here, and the engine lock is never taken inside documentMutex.
    QHash<int, QList<QSharedPointer<KySignData>>> items;
    {
        QMutexLocker containers(&m_documentMutex);
        items = m_signDataByPage;
    }
    QList<int> pages = items.keys();
    std::sort(pages.begin(), pages.end());

    SaveRun run;
    run.saveTime = QDateTime::currentSecsSinceEpoch();
    // Fonts are found and copied, and boxes laid out, before the lock is taken.
    run.prepared = KySaveWriters::prepare(items);

    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_changesRedoable && ky_save_has_changes(m_engineContext, m_engineDocument)) {
            unsigned char *data = nullptr;
            size_t length = 0;
            if (ky_save_snapshot(m_engineContext, m_engineDocument, &data, &length) == 0)
                run.before = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
            std::free(data);
        }
        writePendingEditsLocked(run, pages, items);
    }
    if (run.failedWrites > 0) {
        // Nothing is written: the file stays as it was, the engine document goes
        // back to it, and every pending edit stays for the user to keep or remove.
        restoreAfterFailedSave(run);
        qCWarning(lcSave) << run.failedWrites << "edits could not be written: nothing is saved";
        const bool saveAs = !m_saveAsPath.isEmpty();
        m_saveAsPath.clear();
        QString message = kEditsNotWritten;
        if (!run.failedNames.isEmpty())
            message += QStringLiteral("：") + run.failedNames.join(QStringLiteral("、"));
        KyMessageBox().warning(QStringLiteral("提示"), message);
        return saveAs ? -10 : -9;
    }

    // The form writer takes the engine lock itself. When it wrote a signature
    // field waiting for its signature, the signing save writes the file, and
    // its result is this save's: a failed signing must not pass for a save.
    for (auto form = m_editedForms.cbegin(); form != m_editedForms.cend(); ++form)
        run.formNumbers.insert(form.key(), form.value()->objNum());
    if (writeFormsToPdf())
        return saveWithSignatures(run);
    return commitSave(run);
}

void KyDocument::writePendingEditsLocked(SaveRun &run, const QList<int> &pages,
                                         const QHash<int, QList<QSharedPointer<KySignData>>> &items)
{
    KySaveWriters::Target target{m_engineContext, m_engineDocument, run.saveTime};
    const int pageCount = countPagesLocked();
    for (int page : pages) {
        if (page < 0 || page >= pageCount)
            continue;
        for (const QSharedPointer<KySignData> &item : items.value(page)) {
            if (!item)
                continue;
            if (item->annotNum() < 1 || item->hasEdit() || item->hasDelete())
                run.changedPages.insert(page);
            const KySaveWriters::Outcome outcome = KySaveWriters::writeItem(target, page, *item, run.prepared);
            if (outcome.failed) {
                ++run.failedWrites;
                run.failedNames.append(KySaveWriters::describe(page, *item));
            }
            if (outcome.deleted)
                run.deleted = true;
            if (outcome.hasResult)
                run.result = outcome.result;
            if (outcome.newNumber > 0 && item->tmpAnnotNum() != 0) {
                // The replies of a new annotation go under the number it was written with.
                run.newNumbers.insert(item->tmpAnnotNum(), outcome.newNumber);
                updateReplyAnnotNum(item->tmpAnnotNum(), outcome.newNumber);
            }
        }
    }

    QHash<qint64, QList<QSharedPointer<KySignData>>> replies;
    {
        QMutexLocker containers(&m_documentMutex);
        replies = m_repliesByAnnotNum;
    }
    for (auto entry = replies.cbegin(); entry != replies.cend(); ++entry) {
        // A reply is written only under an annotation the file holds: a saved
        // one, or one this save has just written. Replies of a new annotation
        // that was removed have nowhere to go (they are still under its
        // temporary key, beyond the object numbers) and are dropped.
        const qint64 key = entry.key();
        const int parent = key >= 1 && key <= std::numeric_limits<int>::max() ? int(key) : 0;
        for (const QSharedPointer<KySignData> &reply : entry.value()) {
            if (!reply)
                continue;
            if (reply->annotNum() == 0 || reply->hasEdit() || reply->hasDelete())
                run.changedPages.insert(reply->pageNumber());
            const KySaveWriters::Outcome outcome = KySaveWriters::writeReply(target, parent, *reply);
            if (outcome.failed)
                ++run.failedWrites;
            if (outcome.deleted)
                run.deleted = true;
        }
    }
}

int KyDocument::commitSave(SaveRun &run)
{
    const bool saveAs = !m_saveAsPath.isEmpty();
    const QString target = saveAs ? m_saveAsPath : m_filePath;
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray sourcePath = QFile::encodeName(m_filePath);
    const QByteArray password = (m_openPWD.isEmpty() ? m_editPWD : m_openPWD).toUtf8();
    // A new protection means the whole file is written again, encrypted anew.
    const std::optional<NewProtection> protection = m_newProtection;
    bool refused = false;
    bool addedPage = false;
    int written = -1;
    char error[256] = {0};
    // It takes the engine lock on its own thread, and emits nothing.
    const auto write = [&](fz_context *ctx) {
        QMutexLocker engine(&m_engineMutex);
        addedPage = insertPendingBlankPageLocked(ctx);

        // What only adds or changes objects is appended to the file: its bytes,
        // object streams included, stay as they are. Whatever removes something
        // rewrites the file without it, so that nothing removed stays readable.
        const bool removed = run.deleted || m_pagesDeleted || m_formFieldDeleted || m_deleteOriginHeader
            || m_deleteOriginWater || m_decorationGarbage;
        ky_save_options options{};
        options.compress = 1;
        options.like = sourcePath.constData();
        options.password = password.constData();
        options.guard = fileGuard(target);
        if (!removed && ky_save_can_append(ctx, m_engineDocument)) {
            options.incremental = 1;
        } else if (run.deleted || m_pagesDeleted || m_formFieldDeleted || m_deleteOriginWater) {
            options.garbage = 1;
            // Without object streams the rewrite of a document that had them
            // would be about twice its size. The document is read again after
            // a page deletion, so its objects may be numbered anew.
            options.pack = m_pagesDeleted;
        } else if (m_deleteOriginHeader) {
            options.garbage = 1;
            options.clean = 1;
        } else if (m_decorationGarbage) {
            // What the watermark and header/footer windows replaced and
            // previewed is gone, numbers and all.
            options.garbage = 2;
        }
        if (protection) {
            options.incremental = 0;
            // Packed by qpdf, the file would be read with the old password.
            options.pack = 0;
            options.encrypt = protection->encrypt;
            options.permissions = protection->permissions;
            options.owner_password = protection->owner.constData();
            options.user_password = protection->user.constData();
        }
        if (ky_save_is_signed(ctx, m_engineDocument)) {
            // Earlier signatures stay valid only when the changes are appended.
            if (!protection && ky_save_can_append(ctx, m_engineDocument)) {
                options.incremental = 1;
                options.garbage = 0;
                options.clean = 0;
            } else {
                refused = true;
            }
        }
        if (!refused)
            written = ky_save_write(ctx, m_engineDocument, targetPath.constData(), &options, error,
                                    sizeof error);
        run.appended = options.incremental != 0;
    };
    // The file is written, and flushed to disk, beside the window, which
    // keeps painting: a long document's file, or a busy disk, takes a while.
    // On a context of its own, as every engine call off the window's thread.
    // What the user types meanwhile is held back for after the save.
    setSaving(true);
    KyKeepPainting::runHoldingInput([&] {
        fz_context *ctx = cloneBaseContext();
        if (!ctx) {
            qstrncpy(error, "no engine context", sizeof error);
            return;
        }
        write(ctx);
        ky_drop_clone_context(ctx);
    });
    setSaving(false);
    if (written != 0)
        qCDebug(lcSave) << "fz_catch-fz_caught_message:" << error;

    if (written != 0) {
        // The engine document goes back to what the file holds, so a retry writes
        // every pending object exactly once.
        restoreAfterFailedSave(run);
        if (refused) {
            const QString why = QStringLiteral("此文档已签名, 无法完整重写文件");
            emit errorOccurred(why);
            KySaveFailure::show(why);
        }
        if (saveAs) {
            qCWarning(lcSave) << "另存为失败:" << target << error;
            m_saveAsPath.clear();
            if (!refused)
                KySaveFailure::show(KySaveFailure::saveAsText(QString::fromUtf8(error)));
            return -10;
        }
        qCWarning(lcSave) << "重命名文件失败:" << target;
        if (!refused)
            KySaveFailure::show(KySaveFailure::text(QString::fromUtf8(error)));
        return -9;
    }

    // The file has the new protection: the document reads it with the
    // passwords it now knows.
    if (protection && protection->adopt)
        protection->adopt();
    finishSave(saveAs, target, addedPage, &run);
    return run.result;
}

int KyDocument::copyUnchangedFile()
{
    const QString target = m_saveAsPath;
    const QString source = m_tempFilePath.isEmpty() ? m_filePath : m_tempFilePath;
    char error[256] = {0};
    int written = -1;
    if (m_tempFilePath.isEmpty() && (fileChangedElsewhere() || !QFileInfo::exists(m_filePath))) {
        // The file is another program's now, or gone: the copy is made of the
        // bytes the document read, when it can still read all of them.
        if (!bytesIntact()) {
            m_saveAsPath.clear();
            KySaveFailure::show(KySaveFailure::unreadableText());
            return -10;
        }
        const QByteArray targetPath = QFile::encodeName(target);
        QMutexLocker engine(&m_engineMutex);
        written = ky_save_copy_read_bytes(m_engineBytes, targetPath.constData(), error, sizeof error);
    } else {
        written = ky_save_copy(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), error,
                               sizeof error);
    }
    if (written != 0) {
        qCWarning(lcSave) << "另存为失败:" << target << error;
        m_saveAsPath.clear();
        KySaveFailure::show(KySaveFailure::saveAsText(QString::fromUtf8(error)));
        return -10;
    }
    finishSave(true, target, false);
    return 0;
}

bool KyDocument::readOnlyFileCheck()
{
    // A document the program made has no file of its own yet.
    if (isFileCreatFromClipBoard() || m_filePath.isEmpty())
        return false;
    if (!rv_save_is_read_only(QFile::encodeName(m_filePath).constData()))
        return false;
    qCInfo(lcSave) << "the file is read-only: nothing is written" << m_filePath;
    KySaveFailure::show(KySaveFailure::readOnlyText());
    return true;
}

bool KyDocument::insertPendingBlankPageLocked(fz_context *ctx)
{
    if (m_pendingBlankPage.isEmpty())
        return false;
    const int pageNum = m_pendingBlankPage.value(QStringLiteral("pageNum")).toInt();
    const int type = m_pendingBlankPage.value(QStringLiteral("type")).toInt();
    QSizeF size = getPageSize(pageNum);
    const QSize asked = m_pendingBlankPage.value(QStringLiteral("pageSize")).toSize();
    if (asked.width() >= 1 && asked.height() >= 1)
        size = asked;
    if (size.width() < 1 || size.height() < 1
        || ky_save_insert_blank_page(ctx, m_engineDocument, float(size.width()), float(size.height()),
                                     type == 1 ? pageNum + 1 : pageNum)
               != 0)
        return false;
    m_pagesAdded = true;
    m_pageCount = 0;
    return true;
}

void KyDocument::restoreAfterFailedSave(SaveRun &run)
{
    restoreFromFile(run.before);
    {
        // The new annotations are new again: their replies go back under
        // their temporary keys, for the next save to number them anew.
        QMutexLocker containers(&m_documentMutex);
        for (auto moved = run.newNumbers.cbegin(); moved != run.newNumbers.cend(); ++moved) {
            QList<QSharedPointer<KySignData>> replies = m_repliesByAnnotNum.take(moved.value());
            if (!replies.isEmpty())
                m_repliesByAnnotNum[moved.key()].append(replies);
        }
    }
    run.newNumbers.clear();
    for (auto form = m_editedForms.cbegin(); form != m_editedForms.cend(); ++form) {
        const auto number = run.formNumbers.constFind(form.key());
        if (number != run.formNumbers.cend())
            form.value()->setObjNum(number.value());
    }
}

void KyDocument::finishSave(bool saveAs, const QString &target, bool addedPage, const SaveRun *run)
{
    if (!saveAs && !m_tempFilePath.isEmpty()) {
        if (QFile::exists(m_tempFilePath) && !QFile::remove(m_tempFilePath))
            qCWarning(lcSave) << "删除临时文件失败:" << m_tempFilePath;
        else
            qCDebug(lcSave) << "已删除临时文件:" << m_tempFilePath;
        m_tempFilePath.clear();
    }
    // Whatever was to be removed is gone from the file now, and a signing
    // that failed before has written its copy.
    m_signingTarget.clear();
    m_formFieldDeleted = false;
    m_deleteOriginWater = false;
    const bool inPart = run && !addedPage && m_pendingBlankPage.isEmpty() && canReloadInPart(*run);
    if (inPart && !saveAs && reloadChangedParts(run->changedPages)) {
        emit saveChanged();
        emit signDataChanged(0);
        return;
    }
    if (inPart && saveAs && m_tempFilePath.isEmpty())
        m_reloadInPartOnMove = run->changedPages;
    else
        clearAllSignData();
    reopenDocument();
    // A save as hands the document to its target: the window that shows it moves
    // it there on the announcement. A document no window moved follows the
    // target all the same, so the next save never writes the old file.
    if (saveAs && m_filePath != target)
        followSaveAsTarget(target);
    if (m_reloadInPartOnMove) {
        // Nothing moved the document: it is read again whole.
        m_reloadInPartOnMove.reset();
        clearAllSignData();
        reopenDocument();
    }
    if (addedPage || !m_pendingBlankPage.isEmpty()) {
        m_pendingBlankPage.clear();
        emit pageCountChanged();
    }
    emit saveChanged();
    emit signDataChanged(0);
}

void KyDocument::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void KyDocument::followSaveAsTarget(const QString &target)
{
    KyMupdfManager *registry = KyMupdfManager::instance();
    const QUrl from = QUrl::fromLocalFile(m_filePath);
    if (registry->getDocWithFileUrl(from) == this) {
        registry->updateDocument(from, QUrl::fromLocalFile(target));
        return;
    }
    setFilePath(target);
    reopenDocument();
}

void KyDocument::restoreFromFile(const QByteArray &before)
{
    const QString path = m_tempFilePath.isEmpty() ? m_filePath : m_tempFilePath;
    ky_document_bytes *buffer = nullptr;
    if (!before.isEmpty()) {
        buffer = ky_document_new_bytes(m_engineContext, reinterpret_cast<const unsigned char *>(before.constData()),
                                       size_t(before.size()));
    } else if (m_tempFilePath.isEmpty() && (fileChangedElsewhere() || !QFileInfo::exists(m_filePath))) {
        // The file is another program's now, or gone: the document goes back
        // to the bytes it was read from.
        QMutexLocker engine(&m_engineMutex);
        buffer = ky_document_share_bytes(m_engineContext, m_engineBytes);
    } else {
        buffer = readFileIntoEngine(path);
    }
    if (!buffer) {
        qCWarning(lcSave) << "the document could not be read again after a failed save:" << path;
        return;
    }
    const QByteArray magic = path.toUtf8();
    fz_document *document = nullptr;
    {
        QMutexLocker engine(&m_engineMutex);
        document = ky_document_open_bytes(m_engineContext, buffer, magic.constData(), nullptr, 0);
        if (document) {
            const QString password = m_openPWD.isEmpty() ? m_editPWD : m_openPWD;
            if (ky_document_authenticate(m_engineContext, document, password.toUtf8().constData()) <= 0) {
                ky_document_drop(m_engineContext, document);
                document = nullptr;
            }
        }
    }
    if (!document) {
        ky_document_drop_bytes(m_engineContext, buffer);
        qCWarning(lcSave) << "the document could not be opened again after a failed save:" << path;
        return;
    }
    replaceEngineDocument(document, buffer);
    reloadPages();
    clearImgCache();
}
