// Placing new form fields in design mode, their default names and the
// uniqueness of names. GUI thread.

#include "kydocument.h"

#include "kyformengine.h"
#include "kyformmodel.h"
#include "rv_form_script.h"

#include <QLoggingCategory>
#include <QUuid>

// Makes form fields from the active form tool or from an existing field, and decides what each one
// is called. Placing and copying take the same path: newFormModel builds the model, the rectangle
// is converted from view to page units and held inside the page, a name is settled, and the model
// joins m_formsByPage under m_documentMutex before it is selected and announced by signals. Names
// are proposed by getFormFieldName and checked by uniqueFieldName, which renaming uses too. Radio
// buttons are the exception throughout, because the buttons of one group share a name.
Q_LOGGING_CATEGORY(lcFormDesign, "quillo.forms.design")

namespace {

const QString kFirstOption = QStringLiteral("选项一");
const QString kSecondOption = QStringLiteral("选项二");

// What a form tool places: kind, format, size in view pixels.
struct FieldTemplate
{
    int type = 0;
    int subType = 0;
    QSizeF viewSize;
};

// Returns false, with the output untouched, for a state that is no placing tool; addFormData then
// does nothing.
bool templateFor(KySignType::ReaderState state, FieldTemplate *out)
{
    const QSizeF wide(210, 29);
    const QSizeF tall(210, 64);
    const QSizeF square(29, 29);
    switch (state) {
    case KySignType::FormAddText: *out = { KyFormModel::TextField, 0, wide }; return true;
    case KySignType::FormAddSign: *out = { KyFormModel::SignatureField, 0, wide }; return true;
    // Format 3 marks a text field as a date: applyDefaults gives it a date pattern and
    // getFormFieldName a date name. Format 1 on a push button likewise marks the image button, the
    // one kind of push button that reacts to a click.
    case KySignType::FormAddDate: *out = { KyFormModel::TextField, 3, wide }; return true;
    case KySignType::FormAddImage: *out = { KyFormModel::PushButton, 1, tall }; return true;
    case KySignType::FormAddCheckBox: *out = { KyFormModel::CheckBox, 0, square }; return true;
    case KySignType::FormAddRadio: *out = { KyFormModel::RadioButton, 0, square }; return true;
    case KySignType::FormAddDownList: *out = { KyFormModel::ComboBox, 0, wide }; return true;
    case KySignType::FormAddList: *out = { KyFormModel::ListBox, 0, tall }; return true;
    default: return false;
    }
}

QString baseName(int type)
{
    switch (type) {
    case KyFormModel::RadioButton: return QStringLiteral("单选按钮");
    case KyFormModel::TextField: return QStringLiteral("文本域");
    case KyFormModel::ComboBox: return QStringLiteral("下拉框");
    case KyFormModel::ListBox: return QStringLiteral("列表框");
    case KyFormModel::CheckBox: return QStringLiteral("多选框");
    case KyFormModel::SignatureField: return QStringLiteral("签名域");
    case KyFormModel::PushButton: return QStringLiteral("按钮");
    default: return QStringLiteral("未知域");
    }
}

// The kind's defaults beyond type, format and place. A field the user places
// is framed by a thin black line, so that whoever fills the form, here or in
// another reader, sees where it is; the image button keeps the frame its
// property panel sets.
void applyDefaults(KyFormModel *form)
{
    if (form->type() != KyFormModel::PushButton && form->type() != KyFormModel::RadioButton) {
        form->setBorderWidth(1);
        form->setBorderColor(Qt::black);
    }
    switch (form->type()) {
    case KyFormModel::TextField:
        form->setAligment(0);
        form->setTextColor(Qt::black);
        form->setMultiLine(0);
        if (form->subType() == 3)
            form->setTxFormat(QStringLiteral("yyyy/MM/dd"));
        break;
    case KyFormModel::PushButton:
        form->setBorderWidth(1);
        form->setBorderColor(Qt::transparent);
        break;
    case KyFormModel::CheckBox:
        form->setIsSelect(0);
        break;
    case KyFormModel::RadioButton:
        // A radio button's value is its own option within the group. addFormData asks for the
        // second option once this button is selected.
        form->setValue(kFirstOption);
        form->setIsSelect(1);
        break;
    case KyFormModel::ComboBox:
        form->setOpts({ kFirstOption, kSecondOption });
        // The value repeats one of the options, so a new combo box starts with its first entry
        // chosen; the list box does the same through its selected options.
        form->setValue(kFirstOption);
        break;
    case KyFormModel::ListBox:
        form->setOpts({ kFirstOption, kSecondOption });
        form->setSelOpts({ kFirstOption });
        break;
    default:
        break;
    }
}

// The rectangle moved (and, when larger, shrunk) into the page, so that a
// field placed or copied near an edge lies wholly on the page.
QRectF withinPage(const QRectF &rect, const QSizeF &pageSize)
{
    QRectF placed = rect;
    // The size is cut before the position is bounded, because a field wider than the page would
    // make the upper bound negative and qBound needs its minimum not above its maximum. On a page
    // 595 wide, a field 210 wide at 500 moves to 385; one 700 wide becomes 595 wide and starts at
    // 0.
    placed.setWidth(qMin(placed.width(), pageSize.width()));
    placed.setHeight(qMin(placed.height(), pageSize.height()));
    placed.moveLeft(qBound(0.0, placed.left(), pageSize.width() - placed.width()));
    placed.moveTop(qBound(0.0, placed.top(), pageSize.height() - placed.height()));
    return placed;
}

} // namespace

QSharedPointer<KyFormModel> KyDocument::newFormModel(int page)
{
    // Deleted later, so that a view still bound to a dropped field sees it go
    // through the event loop rather than mid-signal.
    QSharedPointer<KyFormModel> form(new KyFormModel(this), &QObject::deleteLater);
    form->setPage(page);
    form->setPageSize(getPageSize(page));
    // The id identifies the model, not the field in the file: reading a page's fields comes
    // through here too, so a field read again gets a new id. Fields not yet written all have
    // object number 0, so this is what tells them apart.
    form->setObjId(QUuid::createUuid().toString(QUuid::WithBraces));
    return form;
}

QList<QSharedPointer<KyFormModel>> KyDocument::allForms()
{
    // Pages not read yet would otherwise be absent from the list.
    finishFormLoad();
    QList<QSharedPointer<KyFormModel>> forms;
    for (const auto &page : m_formsByPage)
        forms.append(page);
    return forms;
}

QSharedPointer<KyFormModel> KyDocument::formByObjId(const QString &objId) const
{
    // Searches just the models already loaded, without finishing the load as allForms does, and
    // gives a null pointer when none matches.
    for (const auto &page : m_formsByPage) {
        for (const auto &form : page) {
            if (form->objId() == objId)
                return form;
        }
    }
    return {};
}

void KyDocument::addFormData(int pageNumber, const QSize &viewSize, const QPointF &pointInView)
{
    settleOpen();
    FieldTemplate kind;
    if (!templateFor(readerType(), &kind) || viewSize.isEmpty())
        return;
    const QSizeF pageSize = getPageSize(pageNumber);
    // The view size and the page size are the two sides of the conversion below, so neither may be
    // empty.
    if (pageSize.width() <= 0 || pageSize.height() <= 0)
        return;

    QSharedPointer<KyFormModel> form = newFormModel(pageNumber);
    form->setType(kind.type);
    form->setSubType(kind.subType);
    // The clamp comes after the conversion because its limits are in page units.
    form->setRectInPDF(
        withinPage(form->convertRect(QRectF(pointInView, kind.viewSize), QSizeF(viewSize), pageSize), pageSize));
    // Named before it joins the document, so that it does not count itself; a
    // new radio group too must not share a name, or it would join another group.
    form->setFieldName(verifyFieldName(kind.type, kind.subType, getFormFieldName(kind.type, kind.subType)));
    applyDefaults(form.data());
    {
        // The lock covers the append alone; the selection and the signals below run after its
        // release, so a slot that takes this mutex does not find it held here.
        QMutexLocker containers(&m_documentMutex);
        m_formsByPage[pageNumber].append(form);
    }
    qCDebug(lcFormDesign) << "新增表单域:" << form->fieldName() << form->objId();

    // Placing one field ends the placing tool: the state becomes FormEdit, for which templateFor
    // returns false, so another field needs its tool chosen again.
    if (readerType() != KySignType::FormEdit) {
        if (readerType() == KySignType::EditCrop)
            removeCropData();
        setReaderType(KySignType::FormEdit);
        selectSignData(nullptr);
    }
    updateEditFormData(form.data());
    setSelectFormModel(form.data());
    if (form->type() == KyFormModel::RadioButton) {
        // A radio field starts as two buttons. This call is given the option text but no field,
        // and it comes after the new button has been selected.
        currentFormAddNewOpt(kSecondOption);
        emit selectFormModelChanged();
    }
    emit signDataChanged(pageNumber);
    emit deleFormData();
    emit newFormCreate();
}

QString KyDocument::getFormFieldName(int type, int subType)
{
    int widgets = 0;
    {
        // The engine lock is released before the models are counted. Without a PDF document the
        // count stays 0, and a negative result is raised to 0.
        QMutexLocker engine(&m_engineMutex);
        if (pdf_document *doc = KyFormEngine::pdfDocument(m_engineContext, m_engineDocument))
            widgets = qMax(0, rv_count_form_widgets(m_engineContext, doc));
    }
    int models = 0;
    for (const auto &page : std::as_const(m_formsByPage))
        models += int(page.size());
    // Either count can be ahead: new fields are not in the file yet, and fields in the file may
    // not be loaded yet. With 12 widgets and 5 models the number is 13; with 5 widgets and 7
    // models it is 8. After deletions the number can belong to an existing field, so the result
    // still has to pass uniqueFieldName.
    const QString number = QString::number(qMax(widgets, models) + 1);

    // The special formats are tested before the general case, which looks at the type alone and
    // would name a date like any text field.
    if (type == KyFormModel::TextField && subType == 3)
        return QStringLiteral("日期_%1").arg(number);
    if (type == KyFormModel::PushButton && subType == 1)
        return QStringLiteral("图像_%1").arg(number);
    return QStringLiteral("%1_%2").arg(baseName(type), number);
}

QString KyDocument::verifyFieldName(int type, int subType, const QString &fieldName)
{
    // No field is excepted, so a field already in the document would find its own name taken;
    // renaming passes the field itself to uniqueFieldName instead.
    return uniqueFieldName(type, subType, fieldName, nullptr);
}

QString KyDocument::uniqueFieldName(int type, int subType, const QString &fieldName, const KyFormModel *except)
{
    // A name is unique among every field of the file, read or not yet.
    finishFormLoad();
    const auto taken = [this, except](const QString &name) {
        for (const auto &page : std::as_const(m_formsByPage)) {
            for (const auto &form : page) {
                if (form.data() != except && form->fieldName() == name)
                    return true;
            }
        }
        return false;
    };
    if (!taken(fieldName))
        return fieldName;
    // The second choice drops the wished name altogether: if "phone" is taken in a document of 6
    // fields, a plain text field becomes "文本域_7".
    const QString byDefault = getFormFieldName(type, subType);
    if (!taken(byDefault))
        return byDefault;
    qCWarning(lcFormDesign) << "verifyFieldName: too many duplicates, returning fallback name";
    // The last resort returns to the wished name and is not checked again, since a random UUID
    // makes a clash practically impossible.
    return QStringLiteral("%1_%2").arg(fieldName, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Returns the name the field is to show afterwards, which may be the old one or a substitute, so
// the caller should display the result rather than the typed text.
QString KyDocument::renameFormField(KyFormModel *formModel, const QString &fieldName)
{
    if (!formModel)
        return QString();
    const QString name = fieldName.trimmed();
    // Compared after trimming, so added spaces around the old name count as no change and cause no
    // signal or note.
    if (name == formModel->fieldName())
        return name;
    if (name.isEmpty()) {
        emit fieldNameNote(QStringLiteral("名称不能为空，已恢复为“%1”").arg(formModel->fieldName()));
        return formModel->fieldName();
    }
    // A period parts a field's full name: other readers would take "info.phone"
    // for the field "phone" under a field "info".
    if (name.contains(QLatin1Char('.'))) {
        emit fieldNameNote(QStringLiteral("名称不能包含“.”，其他阅读器会把它读作上下级域，已恢复为“%1”")
                               .arg(formModel->fieldName()));
        return formModel->fieldName();
    }
    if (formModel->type() == KyFormModel::RadioButton) {
        // A group's buttons share the name: the whole group takes the new one,
        // unless a field outside the group bears it already.
        const QString oldName = formModel->fieldName();
        for (const auto &form : allForms()) {
            if (form->fieldName() == name && form->type() != KyFormModel::RadioButton) {
                qCDebug(lcFormDesign) << "单选组名称已被占用:" << name;
                emit fieldNameNote(QStringLiteral("名称“%1”已被其他域使用，已恢复为“%2”").arg(name, oldName));
                return oldName;
            }
        }
        // The model is not renamed directly here, as it is below; the call gets both names because
        // the change concerns every button under the old one.
        updateEditRadioFormData(formModel->objId(), QString(), oldName, name);
        return name;
    }
    // The field itself is excepted from the search, so its own present name never counts as taken.
    const QString unique = uniqueFieldName(formModel->type(), formModel->subType(), name, formModel);
    formModel->setFieldName(unique);
    updateEditFormData(formModel);
    emit deleFormData();
    if (unique != name)
        emit fieldNameNote(QStringLiteral("名称“%1”已被其他域使用，已改为“%2”").arg(name, unique));
    return unique;
}

void KyDocument::copyFormData(const QString &objId, const QRectF &viewRect, const QSizeF &viewSize)
{
    settleOpen();
    // A copied image button takes its picture along.
    finishFieldPictures();
    const QSharedPointer<KyFormModel> source = formByObjId(objId);
    if (!source)
        return;
    QSharedPointer<KyFormModel> copy = newFormModel(source->page());
    copy->setPageSize(source->pageSize());
    copy->setType(source->type());
    copy->setSubType(source->subType());
    copy->setTextColor(source->textColor());
    copy->setBorderColor(source->borderColor());
    copy->setBorderWidth(source->borderWidth());
    copy->setMultiLine(source->multiLine());
    copy->setValue(source->value());
    copy->setTxFormat(source->txFormat());
    copy->setAligment(source->aligment());
    copy->setFillColor(source->fillColor());
    copy->setFontSize(source->fontSize());
    copy->setHaveImg(source->haveImg());
    copy->setImgPath(source->imgPath());
    copy->setImg(source->img());
    copy->setMaxLen(source->maxLen());
    copy->setNumOpts(source->numOpts());
    copy->setOpts(source->opts());
    copy->setSelOpts(source->selOpts());
    if (source->type() == KyFormModel::RadioButton) {
        copy->setFieldName(source->fieldName());
        // The copy joins the source's group through the shared name, so it starts off and leaves
        // the group's present choice alone.
        copy->setIsSelect(0);
    } else {
        // The copy is not in m_formsByPage yet, so it is neither counted in its own number nor
        // found as a clash.
        const QString name = getFormFieldName(source->type(), source->subType());
        copy->setFieldName(verifyFieldName(source->type(), source->subType(), name));
        copy->setIsSelect(source->isSelect());
    }
    copy->setRectInPDF(withinPage(copy->convertRect(viewRect, viewSize, source->pageSize()), source->pageSize()));
    // Object number 0 means not in the file yet. With the source's number, the next save would
    // address the source's widget instead of adding one.
    copy->setObjNum(0);
    {
        QMutexLocker containers(&m_documentMutex);
        m_formsByPage[source->page()].append(copy);
    }
    copy->setHasEdit(true);
    // The save walks m_editedForms, not the page lists, so without this entry the copy would show
    // in the window but not be written.
    m_editedForms.insert(copy->objId(), copy);
    setSelectFormModel(copy.data());
    emit signDataChanged(copy->page());
    emit deleFormData();
}
