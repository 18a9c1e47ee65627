// Signing signature fields at save: the fields the user gave a signature
// picture are signed with the configured identity and a timestamp from the
// configured authority, and the document is written (appended to the file
// where the engine can, so earlier signatures stay valid) and read again.
// Called on the GUI thread by saveDocument. The engine work runs on a thread of
// its own that holds the engine lock from the first signature to the written
// file, while the GUI thread keeps painting the busy state; the timestamp
// exchange inside the write is bounded by the client's own deadline.

#include "kydocument.h"

#include "kyfileurl.h"
#include "kyformmodel.h"
#include "kykeeppainting.h"
#include "kymessagebox.h"
#include "kysavefailure.h"
#include "kysaverun.h"
#include "kypkcs7signer.h"
#include "kysigningerror.h"
#include "kysigningidentity.h"
#include "kysigningnotice.h"
#include "kytsasettings.h"
#include "ky_annot_save.h"
#include "ky_context.h"
#include "ky_render.h"
#include "ky_sign_save.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>


Q_LOGGING_CATEGORY(lcSignSave, "quillo.signing.signsave")

namespace {

// The value's Reason, and the organisation that stands as its Name, Location
// and ContactInfo.
const char kReason[] = "Merovan系统防伪造防篡改数字校验";
const char kOrganisation[] = "Quillo";

void showFailure(const QString &text)
{
    KyMessageBox().warning(QStringLiteral("提示"), text);
}

} // namespace

int KyDocument::saveWithSignatures(SaveRun &run)
{
    const bool saveAs = !m_saveAsPath.isEmpty();
    const QString target = saveAs ? m_saveAsPath : m_filePath;
    // A signing that fails leaves the file untouched and everything pending
    // for another try, which writes where this one was to write: a copy the
    // user chose is never traded for the original.
    const auto keepForRetry = [this, &run, saveAs, &target]() {
        restoreAfterFailedSave(run);
        m_signingTarget = saveAs ? target : QString();
    };

    // The fields to sign, in key order: written by the form writer just now,
    // signature fields with a picture that carry no signature yet.
    QList<QByteArray> pictures;
    QList<ky_sign_field> fields;
    {
        QMutexLocker engine(&m_engineMutex);
        for (const QSharedPointer<KyFormModel> &form : std::as_const(m_editedForms)) {
            if (form->type() != KyFormModel::SignatureField || form->imgPath().isEmpty() || form->isSign() != 0
                || form->hasDelete())
                continue;
            if (!findWidgetByObjNum(form->objNum(), form->page())) {
                qCWarning(lcSignSave) << "未获取到表单对象" << form->fieldName();
                continue;
            }
            pictures.append(QFile::encodeName(KyFileUrl::toLocalPath(form->imgPath())));
            fields.append(ky_sign_field{ form->page(), form->objNum(), nullptr });
        }
    }
    for (int i = 0; i < fields.size(); ++i)
        fields[i].picture = pictures[i].constData();

    // The document's password: a protected document is signed only with the
    // password that opens it for editing.
    if (m_haveEditPWD && m_editPWD.isEmpty() && !editPermissionCheck()) {
        keepForRetry();
        qCWarning(lcSignSave) << "签名失败: 没有文件的编辑密码";
        showFailure(QStringLiteral("签名失败: 需要文件的编辑密码"));
        return -9;
    }
    const QByteArray documentPassword = (m_haveEditPWD ? m_editPWD : m_haveOpenPWD ? m_openPWD : QString()).toUtf8();

    QString identityError;
    const QString identity = fields.isEmpty() ? QString() : KySigningIdentity::path(&identityError);
    if (!fields.isEmpty() && identity.isEmpty()) {
        keepForRetry();
        qCWarning(lcSignSave) << "签名失败:" << identityError;
        showFailure(QStringLiteral("签名失败: %1").arg(identityError));
        return -9;
    }
    const QByteArray identityPath = QFile::encodeName(identity);
    const QByteArray identityPassword = fields.isEmpty() ? QByteArray() : KySigningIdentity::password().toUtf8();
    const QByteArray tsaHost = KyTsaSettings::host().toUtf8();
    const QByteArray tsaPath = KyTsaSettings::path().toUtf8();
    const ky_sign_request request{ identityPath.constData(), identityPassword.constData(), kReason, kOrganisation,
                                   tsaHost.constData(),      KyTsaSettings::port(),       tsaPath.constData(),
                                   documentPassword.constData() };
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray sourcePath = QFile::encodeName(m_filePath);
    rv_file_identity *const guard = fileGuard(target);

    struct Outcome
    {
        bool addedPage = false;
        int signedFields = 0;
        bool written = false;
        QByteArray error;
        ky_pkcs7_outcome signer{};
    } outcome;

    m_signing = true;
    emit signingChanged();
    KyKeepPainting::run([&]() {
        fz_context *ctx = cloneBaseContext();
        if (!ctx) {
            outcome.signedFields = -1;
            outcome.error = "no engine context";
            return;
        }
        {
            QMutexLocker engine(&m_engineMutex);
            ky_pkcs7_reset_outcome();
            // The queued blank page goes in with this save, as with any other.
            outcome.addedPage = insertPendingBlankPageLocked(ctx);
            char error[512] = { 0 };
            outcome.signedFields = ky_sign_fields(ctx, m_engineDocument, fields.constData(), int(fields.size()),
                                                  &request, error, sizeof error);
            if (outcome.signedFields >= 0) {
                ky_save_options options{};
                // Appended where the engine can: the signatures of this save
                // and any earlier ones then cover the bytes they signed.
                options.incremental = ky_save_can_append(ctx, m_engineDocument);
                // The new objects are compressed as any save writes them: the
                // picture of a signature would otherwise go in as raw samples.
                options.compress = 1;
                options.like = sourcePath.constData();
                options.guard = guard;
                outcome.written = ky_save_write(ctx, m_engineDocument, targetPath.constData(), &options, error,
                                                sizeof error)
                    == 0;
            }
            outcome.error = QByteArray(error);
            outcome.signer = ky_pkcs7_last_outcome();
        }
        ky_drop_clone_context(ctx);
    });
    m_signing = false;
    emit signingChanged();

    if (outcome.signedFields < 0) {
        // The file was not touched; the engine document goes back to it.
        keepForRetry();
        const QString message = QString::fromUtf8(outcome.error);
        qCWarning(lcSignSave) << "签名失败:" << message;
        showFailure(KySigningError::userMessage(message));
        return -9;
    }
    if (outcome.signer.oversized > 0) {
        // A signature that does not fit its room would leave /Contents empty:
        // the engine refuses to finish such a file, and the original stays.
        keepForRetry();
        qCWarning(lcSignSave) << "签名失败:" << outcome.signer.oversized << "signatures larger than their room;"
                              << "written:" << outcome.written << outcome.error;
        if (outcome.written)
            qCCritical(lcSignSave) << "the engine wrote a file with an empty signature:" << target;
        showFailure(KySigningError::signatureTooLarge());
        return saveAs ? -10 : -9;
    }
    if (!outcome.written) {
        keepForRetry();
        qCDebug(lcSignSave) << "fz_catch-fz_caught_message:" << outcome.error;
        if (saveAs) {
            qCWarning(lcSignSave) << "另存为失败:" << target;
            showFailure(KySaveFailure::saveAsText(QString::fromUtf8(outcome.error)));
            return -10;
        }
        qCWarning(lcSignSave) << "重命名文件失败:" << target;
        showFailure(QStringLiteral("文件保存失败，因为源文件被占用，建议另存为"));
        return -9;
    }
    qCInfo(lcSignSave) << "signed" << outcome.signedFields << "signature fields";
    finishSave(saveAs, target, outcome.addedPage);
    if (outcome.signer.missed_timestamps > 0 && !tsaHost.isEmpty()) {
        // The signature stands (peers rely on it), but the user set up a
        // timestamp and must know it is not there.
        qCWarning(lcSignSave) << outcome.signer.missed_timestamps << "signatures without the timestamp asked for";
        showFailure(KySigningError::timestampMissing());
    }
    if (outcome.signedFields > 0)
        KySigningNotice::afterSigning(KySigningIdentity::configuredFile().isEmpty(), tsaHost.isEmpty());
    return 0;
}
