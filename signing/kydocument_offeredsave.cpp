#include "kydocument.h"

#include "kycloseguard.h"
#include "kyfilehelper.h"
#include "kysavefailure.h"
#include "ky_annot_save.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// Save As where the document's own file is another program's now, asked for
// there and then by whatever cannot go on without the save: a page operation
// whose change is made, a new protection, a close or a quit waiting for the
// save. GUI thread only.

namespace {
const QString kPageChangeNotSaved = QStringLiteral(
    "页面已修改，但尚未保存：原文件已被其他程序修改，未写入原文件。修改保留在窗口中，可用“另存为”保存到其他文件");
} // namespace

QString KyDocument::askWhereToSaveElsewhere()
{
    if (!KySaveFailure::offerSaveAs(KySaveFailure::changedElsewhereText()))
        return QString();
    KyFileHelper *files = KyFileHelper::instance();
    return files->getSaveFileName(QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)"),
                                  files->adjustSavePath(m_filePath));
}

int KyDocument::saveForClosing()
{
    settleOpen();
    if (isFileCreatFromClipBoard() || !haveSignData() || !fileChangedElsewhere() || !bytesIntact())
        return saveDocument();
    qCInfo(lcSave) << "another program changed the file: the close asks where to save the document instead";
    const QString target = askWhereToSaveElsewhere();
    if (target.isEmpty())
        return kSaveDeclined;
    return saveDocumentAs(target);
}

void KyDocument::offerPageChangeElsewhere()
{
    // A save since (the window's Save As) has put the change somewhere.
    if (!haveSignData())
        return;
    if (!fileChangedElsewhere()) {
        // The file is the document's again (the other program put it back):
        // the change goes there, as after any page operation.
        saveDocument();
        return;
    }
    const QString target = askWhereToSaveElsewhere();
    if (target.isEmpty()) {
        emit pageOperationFailed(kPageChangeNotSaved);
        return;
    }
    // A failure says why; the change stays in the window either way.
    saveDocumentAs(target);
}

bool KyDocument::saveElsewhereBeforeProtecting(const QString &declined)
{
    bool signedDocument = false;
    {
        QMutexLocker engine(&m_engineMutex);
        signedDocument = ky_save_is_signed(m_engineContext, m_engineDocument);
    }
    if (signedDocument) {
        emit errorOccurred(QStringLiteral("此文档已签名, 无法设置密码"));
        return false;
    }
    const QString target = askWhereToSaveElsewhere();
    if (target.isEmpty()) {
        emit errorOccurred(declined);
        KySaveFailure::show(declined);
        return false;
    }
    // The document, its edits with it, is written there with the new
    // protection (m_newProtection) and becomes the new file's; a failure says
    // why.
    if (saveDocumentAs(target) < 0)
        return false;
    if (QFileInfo(m_filePath) != QFileInfo(target)) {
        qCWarning(lcSave) << "the document did not follow its Save As:" << m_filePath << target;
        return false;
    }
    return true;
}
