// Selecting, recording, copying and deleting form fields and editing their
// options in design mode. GUI thread; the containers are changed under the
// document mutex, which readers on other threads take.

#include "kydocument.h"

#include "kyformmodel.h"
#include "kyformtree.h"

#include <QLoggingCategory>
#include <QUuid>

// Edits in design mode run from a selection or an object id to a changed model, then to a record
// in m_editedForms, then to a signal that tells the window. Adding, choosing or removing an option
// acts on m_selectFormModel, so a field has to be selected first; without a selection these calls
// do nothing. A field with an object number in the file is flagged as deleted and stays in its
// page's list, while one not yet in the file is simply taken out. Radio buttons are separate
// models tied together by an equal field name, so group operations search for that name.
Q_LOGGING_CATEGORY(lcForms, "quillo.forms")

namespace {

// The place of a button added to a radio group: below the lowest (then
// rightmost) button of the group on the page, else right of it, else on it.
QRectF nextRadioRect(const QList<QSharedPointer<KyFormModel>> &buttons, const QSizeF &pageSize)
{
    // The list must not be empty, since first() is taken unchecked; currentFormAddNewOpt tests for
    // that before calling.
    const KyFormModel *reference = buttons.first().data();
    for (const auto &button : buttons) {
        const QRectF candidate = button->rectInPDF();
        const QRectF best = reference->rectInPDF();
        // Y grows downwards here, so a larger bottom is lower on the page. It has to exceed the
        // best by more than 1 to win outright; the right edge decides only between practically
        // equal bottoms.
        const bool lower = candidate.bottom() > best.bottom() + 1;
        const bool sameBottom = qFuzzyCompare(candidate.bottom(), best.bottom());
        if (lower || (sameBottom && candidate.right() > best.right()))
            reference = button.data();
    }
    const QRectF base = reference->rectInPDF();
    // With a reference at (10, 100) of size 20 x 20, the new button starts at y 125 and ends at
    // 145. On a page 140 high that does not fit, so the place beside it, starting at x 35, is
    // tried next.
    const QRectF below(base.x(), base.bottom() + 5, base.width(), base.height());
    if (below.bottom() <= pageSize.height())
        return below;
    const QRectF beside(base.right() + 5, base.y(), base.width(), base.height());
    if (beside.right() <= pageSize.width())
        return beside;
    return base;
}

bool isChoice(const KyFormModel *form)
{
    return form->type() == KyFormModel::ComboBox || form->type() == KyFormModel::ListBox;
}

} // namespace

// An unknown id leaves the current selection as it is rather than clearing it.
void KyDocument::selectFormByObjId(const QString &objId)
{
    if (const QSharedPointer<KyFormModel> form = formByObjId(objId))
        setSelectFormModel(form.data());
}

// Collects the group across the whole document, leaving out buttons flagged as deleted. A name
// that no button carries gives an empty list.
QVariantList KyDocument::getRadioOpts(const QString &fieldName)
{
    QVariantList options;
    for (const auto &form : allForms()) {
        if (form->type() != KyFormModel::RadioButton || form->fieldName() != fieldName || form->hasDelete())
            continue;
        options.append(QVariantMap{ { QStringLiteral("name"), form->value() },
                                    { QStringLiteral("selected"), form->isSelect() == 1 },
                                    { QStringLiteral("objId"), form->objId() } });
    }
    return options;
}

// Records a model that has already been changed. The maps hold shared pointers, so the raw pointer
// is matched by object id against the stored models; a field that is in no page list is not
// recorded. For a radio button the whole group is recorded, though only the given button gets the
// edit flag.
void KyDocument::updateEditFormData(KyFormModel *formModel)
{
    if (!formModel)
        return;
    // Must be read before the insertions below, which would make every edit look like a repeated
    // one.
    const bool wasPending = m_editedForms.contains(formModel->objId());
    formModel->setHasEdit(true);
    if (formModel->type() == KyFormModel::RadioButton) {
        for (const auto &form : allForms()) {
            if (form->type() == KyFormModel::RadioButton && form->fieldName() == formModel->fieldName())
                m_editedForms.insert(form->objId(), form);
        }
    } else {
        for (const auto &form : m_formsByPage.value(formModel->page())) {
            if (form->objId() == formModel->objId())
                m_editedForms.insert(form->objId(), form);
        }
    }
    if (readerType() == KySignType::FormEdit)
        emit formDataChanged();
    else if (formModel->type() != KyFormModel::TextField && formModel->type() != KyFormModel::ListBox)
        emit signDataChanged(formModel->page());
    // Text and list boxes are filled without their page's items being made
    // again, so nothing above tells the save button; the first edit of a
    // field does.
    if (!wasPending)
        emit editsChanged();
}

// Returns the object id of a new radio button, and an empty string in every other case, also when
// a combo or list box did gain the option.
QString KyDocument::currentFormAddNewOpt(const QString &name)
{
    KyFormModel *selected = m_selectFormModel;
    if (!selected)
        return QString();
    if (isChoice(selected)) {
        selected->setOpts(selected->opts() << name);
        updateEditFormData(selected);
        return QString();
    }
    if (selected->type() != KyFormModel::RadioButton)
        return QString();

    QSharedPointer<KyFormModel> button = newFormModel(selected->page());
    button->setType(KyFormModel::RadioButton);
    button->setPageSize(selected->pageSize());
    // Marks the button as not yet in the file: storePageForms keeps such fields over a reload, and
    // currentFormRemoveOpt drops them outright.
    button->setObjNum(-1);
    button->setFieldName(selected->fieldName());
    button->setIsSelect(0);
    button->setValue(name);
    qCDebug(lcForms) << "新增radio:" << button->objId();

    QList<QSharedPointer<KyFormModel>> group;
    for (const auto &form : m_formsByPage.value(selected->page())) {
        if (form->type() == KyFormModel::RadioButton && form->fieldName() == selected->fieldName()
            && !form->hasDelete())
            group.append(form);
    }
    // The group can be empty when the selected button is itself flagged as deleted; the new one
    // then takes its rectangle.
    button->setRectInPDF(group.isEmpty() ? selected->rectInPDF() : nextRadioRect(group, selected->pageSize()));
    {
        // The lock ends with this block, before the signal goes out, because a slot may call back
        // into code that takes the same mutex, as dealFormData does.
        QMutexLocker containers(&m_documentMutex);
        m_formsByPage[selected->page()].append(button);
    }
    button->setHasEdit(true);
    m_editedForms.insert(button->objId(), button);
    emit signDataChanged(selected->page());
    return button->objId();
}

void KyDocument::currentFormSelectOpt(const QString &name, const QString &objId)
{
    qCDebug(lcForms) << "currentFormSelectOpt-name:" << name << "-objid:" << objId;
    KyFormModel *selected = m_selectFormModel;
    if (!selected)
        return;
    switch (selected->type()) {
    case KyFormModel::ComboBox:
        selected->setValue(name);
        updateEditFormData(selected);
        emit signDataChanged(selected->page());
        break;
    case KyFormModel::ListBox: {
        // Only the first chosen entry is replaced: with A and C chosen, picking B leaves B and C.
        QStringList chosen = selected->selOpts();
        if (chosen.isEmpty())
            chosen.append(name);
        else
            chosen[0] = name;
        selected->setSelOpts(chosen);
        updateEditFormData(selected);
        emit signDataChanged(selected->page());
        break;
    }
    case KyFormModel::RadioButton: {
        const QString group = selected->fieldName();
        for (const auto &form : allForms()) {
            if (form->type() == KyFormModel::RadioButton && form->fieldName() == group) {
                if (form->objId() == objId) {
                    form->setIsSelect(1);
                    form->setHasEdit(true);
                    m_editedForms.insert(form->objId(), form);
                } else {
                    form->setIsSelect(0);
                }
            }
            // Runs for fields of every type, not just for the group, so no field keeps the focus.
            form->setIsOnFocus(false);
        }
        emit signDataChanged(0);
        break;
    }
    default:
        break;
    }
}

// Does one of two jobs. When the names differ, the whole group is renamed, and objId and value are
// not used; when they are equal, the button with objId gets the new value.
void KyDocument::updateEditRadioFormData(const QString &objId, const QString &value, const QString &oldFieldName,
                                         const QString &newFieldName)
{
    const QList<QSharedPointer<KyFormModel>> forms = allForms();
    if (oldFieldName != newFieldName) {
        for (const auto &form : forms) {
            if (form->type() == KyFormModel::RadioButton && form->fieldName() == oldFieldName) {
                form->setFieldName(newFieldName);
                form->setHasEdit(true);
                m_editedForms.insert(form->objId(), form);
            }
        }
    } else {
        QString group;
        // Without this flag an unknown id would leave the group name empty, and radio buttons with
        // an empty field name would be marked as edited.
        bool found = false;
        for (const auto &form : forms) {
            if (form->type() == KyFormModel::RadioButton && form->objId() == objId) {
                form->setValue(value);
                group = form->fieldName();
                found = true;
                break;
            }
        }
        for (const auto &form : forms) {
            if (found && form->type() == KyFormModel::RadioButton && form->fieldName() == group) {
                form->setHasEdit(true);
                m_editedForms.insert(form->objId(), form);
            }
        }
    }
    emit formDataChanged();
}

void KyDocument::currentFormRemoveOpt(const QString &name, const QString &objId)
{
    KyFormModel *selected = m_selectFormModel;
    if (!selected)
        return;
    if (isChoice(selected)) {
        QStringList options = selected->opts();
        // Removes every equal entry: A, B, A without A leaves B. The objId argument matters only
        // for radio buttons.
        options.removeAll(name);
        selected->setOpts(options);
        updateEditFormData(selected);
        return;
    }
    if (selected->type() != KyFormModel::RadioButton)
        return;
    // The button may lie on another page than the selected one: a group can span pages.
    const QSharedPointer<KyFormModel> button = formByObjId(objId);
    if (!button || button->type() != KyFormModel::RadioButton)
        return;
    // A button that was never in the file leaves both containers at once. The local shared pointer
    // keeps the model alive for the selection test and the signal below.
    if (button->objNum() == -1) {
        QMutexLocker containers(&m_documentMutex);
        m_formsByPage[button->page()].removeAll(button);
        m_editedForms.remove(objId);
    } else {
        button->setHasDelete(true);
        m_editedForms.insert(objId, button);
    }
    if (m_selectFormModel == button.data())
        setSelectFormModel(nullptr);
    emit signDataChanged(button->page());
}

void KyDocument::deleteFormDataById(const QString &objId)
{
    const QSharedPointer<KyFormModel> form = formByObjId(objId);
    if (!form)
        return;
    // Covers 0 as well as -1, the same limit by which storePageForms tells fields that are not in
    // the file.
    if (form->objNum() < 1) {
        m_editedForms.remove(objId);
        QMutexLocker containers(&m_documentMutex);
        m_formsByPage[form->page()].removeAll(form);
    } else {
        form->setHasDelete(true);
        // Being recorded also protects the deletion: a reload keeps the flagged model instead of
        // the fresh one read from the file.
        m_editedForms.insert(objId, form);
    }
    qCDebug(lcForms) << "待删除的objid:" << objId << "m_selectFormModel-objid:"
                     << (m_selectFormModel ? m_selectFormModel->objId() : QString());
    if (m_selectFormModel == form.data())
        setSelectFormModel(nullptr);
    emit signDataChanged(form->page());
    emit deleFormData();
}

QObjectList KyDocument::dealFormData()
{
    // Held for the whole build, so the page lists cannot change under the walk.
    QMutexLocker containers(&m_documentMutex);
    return KyFormTree::build(m_formsByPage, this);
}
