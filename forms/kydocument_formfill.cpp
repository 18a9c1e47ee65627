// Filling form fields outside design mode: the reaction to a click on a field
// (ticking, choosing, giving a picture, signing) and the formatting of a typed
// value through the field's own actions. GUI thread; the engine calls take the
// engine lock, and no box or signal comes while it is held. Changed fields are
// recorded under their objId, so the next save writes them.

#include "kydocument.h"

#include "kyaccountgate.h"
#include "kydatehelper.h"
#include "kyfilehelper.h"
#include "kyfileurl.h"
#include "kyformengine.h"
#include "kyformmodel.h"
#include "kyjstool.h"
#include "kymessagebox.h"
#include "ky_form_fill.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcFormFill, "quillo.forms.fill")

namespace {

const char kPictureCaption[] = "选择 图片";
const char kPictureFilter[] = "图片文件 (*.png *.jpg *.jpeg *.bmp)";

// A picture chosen in the file dialog, as a local path; empty when cancelled.
QString choosePicture()
{
    const QString chosen =
        KyFileHelper::instance()->getOpenFileName(QString::fromUtf8(kPictureCaption), QString::fromUtf8(kPictureFilter));
    if (chosen.isEmpty()) {
        qCDebug(lcFormFill) << "文件选择被取消";
        return QString();
    }
    qCDebug(lcFormFill) << "选择的文件:" << chosen;
    return KyFileUrl::toLocalPath(chosen);
}

// A number as number fields take it: digits with an optional sign, thousands
// separators and decimal part. Fields written without a keystroke action of
// their own are held to it, as the engine's number keystroke would.
bool isNumberText(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d[\\d,]*(\\.\\d*)?|\\.\\d+)\\s*$"));
    return number.match(text).hasMatch();
}

void warnMismatch(const KyFormModel &form)
{
    KyMessageBox().warning(QStringLiteral("警告"),
                           QStringLiteral("输入的值与域格式不匹配[") + form.fieldName() + QStringLiteral("]"));
}

} // namespace

void KyDocument::recordFilledForm(const QSharedPointer<KyFormModel> &form)
{
    form->setHasEdit(true);
    m_editedForms.insert(form->objId(), form);
}

void KyDocument::clickFormData(KyFormModel *formModel)
{
    // A read-only field (a signature's lock makes its fields so) keeps its
    // value, its state and its picture whatever is clicked.
    if (!formModel || formModel->readOnly())
        return;
    qCDebug(lcFormFill) << "clickFormData:" << formModel->fieldName();
    const QList<QSharedPointer<KyFormModel>> forms = allForms();
    const QString objId = formModel->objId();
    // Focus follows the field's objId: fields not yet written all have the
    // object number 0, and must not gain or lose it together.
    auto focusOnly = [&forms, &objId]() {
        for (const auto &form : forms)
            form->setIsOnFocus(form->objId() == objId);
    };

    switch (formModel->type()) {
    case KyFormModel::RadioButton: {
        const bool wasOff = formModel->isSelect() != 1;
        for (const auto &form : forms) {
            const bool inGroup =
                form->type() == KyFormModel::RadioButton && form->fieldName() == formModel->fieldName();
            if (inGroup) {
                // Every button of the group is written again: one goes on, the others off.
                if (wasOff)
                    recordFilledForm(form);
                form->setIsSelect(form->objId() == objId || form->inUnisonWith(formModel) ? 1 : 0);
            }
            form->setIsOnFocus(form->objId() == objId);
        }
        emit formDataIsOnFocus(formModel);
        break;
    }
    case KyFormModel::TextField:
        focusOnly();
        emit formDataIsOnFocus(formModel);
        break;
    case KyFormModel::CheckBox:
        formModel->setIsSelect(formModel->isSelect() == 1 ? 0 : 1);
        focusOnly();
        if (const QSharedPointer<KyFormModel> form = formByObjId(objId))
            recordFilledForm(form);
        emit formDataIsOnFocus(formModel);
        break;
    case KyFormModel::PushButton: {
        if (formModel->subType() != 1)
            break;
        if (!editPermissionCheck())
            return;
        const QString picture = choosePicture();
        if (picture.isEmpty())
            return;
        formModel->setImgPath(picture);
        formModel->setHaveImg(1);
        focusOnly();
        if (const QSharedPointer<KyFormModel> form = formByObjId(objId))
            recordFilledForm(form);
        break;
    }
    case KyFormModel::SignatureField: {
        if (formModel->isSign() != 0)
            break;
        qCDebug(lcFormFill) << "电签!!";
        if (!KyAccountGate::passOrAskSignIn())
            return;
        const QString picture = choosePicture();
        if (picture.isEmpty())
            return;
        signFormField(formModel, picture);
        return;
    }
    default:
        break;
    }
    emit signDataChanged(0);
}

int KyDocument::signFormField(KyFormModel *formModel, const QString &picture)
{
    settleOpen();
    if (!formModel || formModel->type() != KyFormModel::SignatureField || formModel->isSign() != 0
        || formModel->readOnly())
        return -1;
    const QSharedPointer<KyFormModel> form = formByObjId(formModel->objId());
    const QString local = KyFileUrl::toLocalPath(picture);
    if (!form || local.isEmpty() || !QFileInfo(local).isFile())
        return -1;
    if (!KyAccountGate::passOrAskSignIn() || !editPermissionCheck())
        return -1;

    form->setImgPath(local);
    // The dialog opens where Save As opens: in the document's own folder (not
    // the picture's, which the dialog before it left behind); a document the
    // program made, whose file lives in the cache, is proposed where its
    // save proposes it.
    const QString ownFile = KyFileUrl::toLocalPath(m_filePath);
    const QString start = isFileCreatFromClipBoard()
        ? KyFileHelper::instance()->generatedSavePath(QString(), QFileInfo(ownFile).fileName())
        : QFileInfo(ownFile).absolutePath();
    const QString chosen = KyFileHelper::instance()->getSaveFileName(QStringLiteral("另存为 PDF"),
                                                                     QStringLiteral("PDF 文件 (*.pdf)"), start);
    if (chosen.isEmpty()) {
        qCDebug(lcFormFill) << "文件选择被取消";
        form->setImgPath(QString());
        emit signDataChanged(form->page());
        return -1;
    }
    qCDebug(lcFormFill) << "另存为文件:" << chosen;
    QString target = QFileInfo(KyFileUrl::toLocalPath(chosen)).absoluteFilePath();
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");
    // The document's own file is signed in place, and read again afterwards.
    const bool inPlace = QFileInfo(target).canonicalFilePath() == QFileInfo(m_filePath).canonicalFilePath()
        && QFileInfo::exists(target);
    // The file chosen here replaces any that an earlier signing chose.
    m_signingTarget.clear();
    m_saveAsPath = inPlace ? QString() : target;
    recordFilledForm(form);
    const int result = saveDocument();
    if (result < 0) {
        // The save said why. The field keeps its picture and the document its
        // change, and the next save signs into the file chosen here.
        m_signingTarget = inPlace ? QString() : target;
    }
    emit signDataChanged(0);
    return result;
}

QString KyDocument::formatFormString(KyFormModel *formModel, const QString &value)
{
    if (!formModel || value.isEmpty())
        return QString();
    if (formModel->readOnly())
        return formModel->formatValue().isEmpty() ? formModel->value() : formModel->formatValue();
    if (value == formModel->value())
        return formModel->formatValue();
    const bool text = formModel->type() == KyFormModel::TextField;
    if (text && formModel->subType() == 4 && !KyDateHelper::instance()->isValidTime(value)) {
        warnMismatch(*formModel);
        return QString();
    }
    if (text && (formModel->subType() == KyJSTool::PhoneNumberScript || formModel->subType() == KyJSTool::IdCardScript)
        && !formModel->jsStr().isEmpty()) {
        // The check runs in the script tool's bare engine, under its watchdog;
        // it may tell the user itself.
        KyJSTool tool;
        tool.runFormatScript(formModel->jsStr(), value);
    }
    if (!text)
        return value;

    enum { NotInFile, Refused, Taken } outcome = NotInFile;
    QString formatted;
    bool percent = false;
    {
        QMutexLocker engine(&m_engineMutex);
        pdf_document *doc = KyFormEngine::pdfDocument(m_engineContext, m_engineDocument);
        pdf_annot *widget = doc ? findWidgetByObjNum(formModel->objNum(), formModel->page()) : nullptr;
        if (widget) {
            // The field's own keystroke and validation actions decide, when the
            // document's scripts may run at all.
            KyFormEngine::enableScripts(m_engineContext, doc);
            const QByteArray typed = value.toUtf8();
            const bool numberOk = formModel->subType() != 1 || isNumberText(value);
            if (numberOk && ky_form_set_text_value(m_engineContext, widget, typed.constData()) == 1) {
                outcome = Taken;
                formatted = QString::fromUtf8(KyFormEngine::formatEventText(m_engineContext, doc, widget));
                if (formatted.isEmpty())
                    formatted = value;
                percent = ky_form_format_is_percent(m_engineContext, widget) == 1;
            } else {
                outcome = Refused;
                if (numberOk) {
                    const QByteArray previous = formModel->value().toUtf8();
                    ky_form_restore_text_value(m_engineContext, doc, widget, previous.constData());
                }
            }
        }
    }
    if (outcome == NotInFile) {
        // A field not written yet keeps what was typed; its format applies
        // once the save has written it with its format action.
        formModel->setValue(value);
        formModel->setFormatValue(QString());
        updateEditFormData(formModel);
        return value;
    }
    if (outcome == Refused) {
        warnMismatch(*formModel);
        return formModel->formatValue().isEmpty() ? formModel->value() : formModel->formatValue();
    }
    if (percent && !formatted.contains(QLatin1Char('%')))
        formatted += QLatin1Char('%');
    formModel->setFormatValue(formatted);
    formModel->setValue(value);
    updateEditFormData(formModel);
    emit signDataChanged(formModel->page());
    qCDebug(lcFormFill) << "格式化后的文本:" << formatted;
    return formatted;
}
