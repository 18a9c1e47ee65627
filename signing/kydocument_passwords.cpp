#include "kydocument.h"

#include "kymessagebox.h"
#include "ky_annot_save.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// Setting a new open or edit password: the file is written again, its pending
// edits with it, encrypted with AES-256 through a temporary file beside it that
// is renamed over it. GUI thread only.

namespace {
// Write options hold at most 127 bytes of each password.
constexpr int kMaxPasswordBytes = 127;
// Printing, modifying, copying, annotating, filling forms, accessibility,
// assembling and high-quality printing.
constexpr int kAllPermissions = 0xF3C;
constexpr int kAes256 = 5;
} // namespace

bool KyDocument::resetPWD(const QString &openPWD, const QString &editPWD)
{
    settleOpen();
    if (openPWD.isEmpty() && editPWD.isEmpty())
        return false;
    if (!openPWD.isEmpty() && m_haveEditPWD && !m_editPWD.isEmpty() && m_editPWD == openPWD) {
        KyMessageBox().warning(QString(), QStringLiteral("查看密码不能与编辑密码相同"));
        return false;
    }
    if (!editPWD.isEmpty() && m_haveOpenPWD && !m_openPWD.isEmpty() && m_openPWD == editPWD) {
        KyMessageBox().warning(QString(), QStringLiteral("编辑密码不能与查看密码相同"));
        return false;
    }
    if (!m_isOpened || !m_engineDocument)
        return false;
    bool elsewhere = false;
    if (!mayRewriteForProtection(&elsewhere))
        return false;
    // Whoever changes the protection must be allowed to edit the file.
    if (!editPermissionCheck())
        return false;
    // The open password is written back as the user password when an edit
    // password is set, so it must be known: a protection is never dropped silently.
    if (!editPWD.isEmpty() && openPWD.isEmpty() && m_haveOpenPWD && m_openPWD.isEmpty()) {
        emit errorOccurred(QStringLiteral("设置编辑密码前需先验证打开密码"));
        return false;
    }

    QString user;
    QString owner;
    int permissions = kAllPermissions;
    if (!openPWD.isEmpty()) {
        user = openPWD;
        if (m_haveEditPWD && !m_editPWD.isEmpty()) {
            // The edit password stays, and with it what it forbids: every other
            // reader would otherwise allow all to whoever has the open password.
            // It forbids what an edit password set here forbids.
            owner = m_editPWD;
            permissions = 0;
        } else {
            // An empty owner password would let anyone change the protection: with
            // no edit password the open password is the owner password too.
            owner = openPWD;
        }
    }
    if (!editPWD.isEmpty()) {
        permissions = 0;
        owner = editPWD;
        user = openPWD.isEmpty() ? m_openPWD : openPWD;
    }
    const QByteArray ownerBytes = owner.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    if (ownerBytes.size() > kMaxPasswordBytes || userBytes.size() > kMaxPasswordBytes) {
        emit errorOccurred(QStringLiteral("密码过长,最多127个字节"));
        return false;
    }
    const auto adopt = [this, openPWD, editPWD] {
        m_encrypted = true;
        if (!openPWD.isEmpty()) {
            m_openPWD = openPWD;
            m_haveOpenPWD = true;
        }
        if (!editPWD.isEmpty()) {
            // The new edit password is not remembered: the next edit asks for
            // it, and an older one known before can no longer come back as
            // owner password.
            m_haveEditPWD = true;
            m_editPWD.clear();
        }
    };
    NewProtection protection{ kAes256, permissions, ownerBytes, userBytes, false, adopt };
    return writeProtected(std::move(protection), elsewhere,
                          QStringLiteral("未设置密码：原文件已被其他程序修改，未写入原文件，也未另存为其他文件"));
}

bool KyDocument::mayRewriteForProtection(bool *elsewhere)
{
    *elsewhere = false;
    if (readOnlyFileCheck())
        return false;
    // A file another program changed is not written over: the document goes
    // where the user says instead, unless it can no longer read all of itself.
    // Nor is anything written beside a folder that is gone: the box says so.
    if (!isFileCreatFromClipBoard() && fileFolderGone()) {
        refuseChangedFile();
        return false;
    }
    *elsewhere = fileChangedElsewhere();
    if (*elsewhere && !bytesIntact()) {
        refuseChangedFile();
        return false;
    }
    return true;
}

bool KyDocument::writeProtected(NewProtection protection, bool elsewhere, const QString &declined)
{
    bool signedDocument = false;
    {
        QMutexLocker engine(&m_engineMutex);
        // Encrypting rewrites every object, which would break the signatures.
        signedDocument = ky_save_is_signed(m_engineContext, m_engineDocument);
    }
    // A signature field waiting for its signature is signed by the save, in
    // an appended update that no new protection can go with.
    if (signedDocument || signaturesWaitingForSave()) {
        const QString why = protection.lifting ? QStringLiteral("此文档已签名, 无法清除密码")
                                               : QStringLiteral("此文档已签名, 无法设置密码");
        emit errorOccurred(why);
        return false;
    }
    // The pending edits and the protection are written together, through a
    // temporary file beside the target that is renamed over it once written
    // whole: the file never holds the edits without the protection.
    m_newProtection = std::move(protection);
    const bool written = elsewhere ? saveElsewhereBeforeProtecting(declined) : saveDocument() >= 0;
    m_newProtection.reset();
    if (written && !m_tempFilePath.isEmpty()) {
        // The working copy holds the document without the new protection.
        QFile::remove(m_tempFilePath);
        m_tempFilePath.clear();
        reopenDocument();
    }
    return written;
}
