// Carrying the form fields between the document's models and the PDF: writing
// the edited fields into the engine document before a save, and rebuilding the
// models from the file's widgets after it was opened, saved, stamped or its
// pages changed. GUI thread; each takes the engine lock itself.

#include "kydocument.h"

#include "ky_field_info.h"
#include "ky_field_info_format.h"
#include "ky_widget_state.h"
#include "kydatehelper.h"
#include "kyformengine.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_render.h"
#include "kyformmodel.h"
#include "kyjstool.h"
#include "rv_acroform.h"
#include "rv_form_support.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcFormIo, "quillo.forms.io")

namespace {

fz_rect toEngineRect(const QRectF &rect)
{
    return fz_make_rect(float(rect.x()), float(rect.y()), float(rect.x() + rect.width()),
                        float(rect.y() + rect.height()));
}

int toEngineColor(const QColor &color)
{
    return int(color.rgb() & 0xFFFFFF);
}

QColor colorFromText(const char *text)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    if (!rv_parse_rgb_text(text, &red, &green, &blue))
        return QColor(Qt::transparent);
    return QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255));
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A C text from the engine-side format helpers, released with free().
QString takeText(char *text)
{
    const QString result = fromUtf8(text);
    free(text);
    return result;
}

QRectF rectFromText(const char *text)
{
    const QStringList parts = fromUtf8(text).split(QLatin1Char(','));
    if (parts.size() != 4)
        return QRectF();
    return QRectF(parts[0].toFloat(), parts[1].toFloat(), parts[2].toFloat(), parts[3].toFloat());
}

// The format script of the date, number or built-in kinds as the writer wants
// its format text: the model's date pattern in the script's notation.
QByteArray formatTextForWriter(const KyFormModel &form)
{
    if (form.subType() != 3)
        return form.txFormat().toUtf8();
    const QByteArray modelFormat = form.txFormat().toUtf8();
    return takeText(ky_format_text_to_script(modelFormat.constData())).toUtf8();
}


// The frame a field placed in the window is first written with: its own when
// it has a visible one. A field already in the file keeps the frame it has.
float newFrameWidth(const KyFormModel &form)
{
    if (form.objNum() > 0 || form.borderColor().alpha() == 0)
        return 0;
    return float(qMax(0.0, form.borderWidth()));
}

// Whether the widget in the file already stands as the form shows it, apart
// from its state: then a tick or untick, or a radio button switched on or
// off, changes only /V and /AS, and the form's own drawing of the states stays.
bool onlyStateDiffers(fz_context *ctx, pdf_document *doc, const KyFormModel &form)
{
    if (form.objNum() <= 0)
        return false;
    field_info *infos = nullptr;
    const int count = get_page_field_infos(ctx, doc, form.page(), &infos);
    bool same = false;
    for (int i = 0; i < count; ++i) {
        const field_info &info = infos[i];
        if (info.obj_num != form.objNum())
            continue;
        const QRectF rect = rectFromText(info.rect_text);
        const QRectF shown = form.rectInPDF();
        const qreal slack = 0.01;
        same = info.type == form.type() && fromUtf8(info.field_name) == form.fieldName()
            && fromUtf8(info.tooltip) == form.tips() && qAbs(info.border_width - form.borderWidth()) < slack
            && colorFromText(info.border_color) == form.borderColor() && qAbs(rect.x() - shown.x()) < slack
            && qAbs(rect.y() - shown.y()) < slack && qAbs(rect.width() - shown.width()) < slack
            && qAbs(rect.height() - shown.height()) < slack
            && (form.type() != KyFormModel::RadioButton || fromUtf8(info.value) == form.value());
        break;
    }
    if (infos) {
        free_field_infos(ctx, infos, count);
        fz_free(ctx, infos);
    }
    return same;
}
} // namespace

pdf_annot *KyDocument::findWidgetByObjNum(int objNum, int page)
{
    if (!m_engineDocument)
        return nullptr;
    return KyFormEngine::findWidget(m_engineContext, cachedPageLocked(page), objNum);
}

bool KyDocument::writeFormsToPdf()
{
    // An image button is written back with its picture.
    finishFieldPictures();
    QMutexLocker engine(&m_engineMutex);
    // The models learn their new object numbers once the lock is released:
    // what listens to a model (a check box drawing its states) asks the
    // engine, and taking the lock again from here would never return.
    QList<QPair<QSharedPointer<KyFormModel>, int>> numbered;
    bool deleted = false;
    const bool signaturesWaiting = writeFormsInto(m_engineContext, m_engineDocument, &numbered, &deleted);
    if (deleted)
        m_formFieldDeleted = true;
    engine.unlock();
    for (const auto &[form, number] : std::as_const(numbered))
        form->setObjNum(number);
    return signaturesWaiting;
}

QList<QSharedPointer<KyFormModel>> KyDocument::editedFormsInOrder() const
{
    // In the order of the pages and of the fields on them, the order the user
    // made them in: a radio group's buttons join it, and their options come
    // back after a reopen, in that order, not in the order of their keys.
    QSet<const KyFormModel *> edited;
    for (const auto &form : m_editedForms)
        edited.insert(form.data());
    QList<QSharedPointer<KyFormModel>> ordered;
    for (const auto &page : m_formsByPage) {
        for (const auto &form : page) {
            if (edited.remove(form.data()))
                ordered.append(form);
        }
    }
    // Those no page lists any more, after them.
    for (const auto &form : m_editedForms) {
        if (edited.remove(form.data()))
            ordered.append(form);
    }
    return ordered;
}

bool KyDocument::writeFormsInto(fz_context *ctx, fz_document *document,
                                QList<QPair<QSharedPointer<KyFormModel>, int>> *numbered, bool *deleted) const
{
    pdf_document *doc = KyFormEngine::pdfDocument(ctx, document);
    if (!doc)
        return false;

    bool signaturesWaiting = false;
    QMap<int, int> radiosToSwitchOn;
    for (const QSharedPointer<KyFormModel> &form : editedFormsInOrder()) {
        const int page = form->page();
        if (form->hasDelete()) {
            if (form->objNum() > 0 && rv_delete_form_field(ctx, doc, page, form->objNum()) == 1)
                *deleted = true;
            continue;
        }

        const fz_rect rect = toEngineRect(form->rectInPDF());
        const QByteArray name = form->fieldName().toUtf8();
        const QByteArray tips = form->tips().toUtf8();
        const QByteArray value = form->value().toUtf8();
        const int number = form->objNum();
        int written = 0;
        switch (form->type()) {
        case KyFormModel::RadioButton:
            if (onlyStateDiffers(ctx, doc, *form)) {
                written = rv_set_button_state_by_xref(ctx, doc, page, number, form->isSelect() == 1) > 0 ? number : -1;
                break;
            }
            written = rv_write_radio_button(ctx, doc, page, rect, name.constData(), value.constData(), number, 1.0f,
                                            0x000000);
            if (written > 0 && form->isSelect())
                radiosToSwitchOn.insert(written, page);
            break;
        case KyFormModel::TextField: {
            const QByteArray formatText = formatTextForWriter(*form);
            // A date field keeps the date as it shows it ("2025年3月04日"):
            // readers that run no scripts show the value as it stands, and
            // reading it back formats it the same again.
            const bool shownDate = form->subType() == 3 && !form->formatValue().isEmpty();
            const QByteArray fieldValue = shownDate ? form->formatValue().toUtf8() : value;
            // The checks of phone and identity-card numbers are the program's
            // own scripts, never a script text taken from the file.
            const QByteArray script = KyJSTool::builtinFormatScript(form->subType()).toUtf8();
            written = rv_write_text_field(ctx, doc, page, rect, name.constData(), fieldValue.constData(), number,
                                          tips.constData(), form->multiLine(), form->maxLen(),
                                          newFrameWidth(*form), toEngineColor(form->borderColor()),
                                          form->subType(), formatText.constData(), script.constData(),
                                          form->aligment(), toEngineColor(form->textColor()));
            break;
        }
        case KyFormModel::ComboBox:
        case KyFormModel::ListBox: {
            const QStringList options = form->opts();
            pdf_obj *array = KyFormEngine::textArray(ctx, doc, options);
            if (!array) {
                written = -1;
                break;
            }
            if (form->type() == KyFormModel::ComboBox) {
                written = rv_write_combo_box(ctx, doc, page, rect, name.constData(), tips.constData(), number, array,
                                             int(options.size()), value.constData(), newFrameWidth(*form),
                                             toEngineColor(form->borderColor()));
                break;
            }
            QList<QByteArray> chosen;
            for (const QString &text : form->selOpts())
                chosen.append(text.toUtf8());
            QList<const char *> chosenTexts;
            for (const QByteArray &text : std::as_const(chosen))
                chosenTexts.append(text.constData());
            written = rv_write_list_box(ctx, doc, page, rect, name.constData(), tips.constData(), number, array,
                                        int(options.size()), chosenTexts.constData(), int(chosenTexts.size()),
                                        newFrameWidth(*form), toEngineColor(form->borderColor()));
            break;
        }
        case KyFormModel::CheckBox:
            if (onlyStateDiffers(ctx, doc, *form)) {
                written = rv_set_button_state_by_xref(ctx, doc, page, number, form->isSelect() == 1) > 0 ? number : -1;
                break;
            }
            written = rv_write_check_box(ctx, doc, page, rect, name.constData(), tips.constData(), number,
                                         form->isSelect(), 1.0f, toEngineColor(form->borderColor()));
            break;
        case KyFormModel::SignatureField:
            if (form->isSign())
                break;
            written = rv_write_signature_field(ctx, doc, page, rect, name.constData(), tips.constData(), number,
                                               1.0f, toEngineColor(form->borderColor()));
            if (written > 0 && !form->imgPath().isEmpty())
                signaturesWaiting = true;
            break;
        case KyFormModel::PushButton: {
            if (form->subType() != 1)
                break;
            const QByteArray picture = form->imgPath().toUtf8();
            written = rv_write_image_button(ctx, doc, page, rect, name.constData(), tips.constData(), number,
                                            float(form->borderWidth()), toEngineColor(form->borderColor()),
                                            picture.constData());
            break;
        }
        default:
            break;
        }
        if (written > 0)
            numbered->append({ form, written });
        else if (written < 0)
            qCWarning(lcFormIo) << "表单域写入失败:" << form->fieldName() << form->type();
    }
    // A QMap walks in ascending object numbers: of two buttons of one group
    // switched on, the later one ends on.
    for (auto button = radiosToSwitchOn.cbegin(); button != radiosToSwitchOn.cend(); ++button)
        rv_set_button_state_by_xref(ctx, doc, button.value(), button.key(), 1);
    return signaturesWaiting;
}

QList<QSharedPointer<KyFormModel>> KyDocument::readPageFormsLocked(int page, bool *scriptsOn)
{
    fz_context *ctx = m_engineContext;
    pdf_document *doc = KyFormEngine::pdfDocument(ctx, m_engineDocument);
    QList<QSharedPointer<KyFormModel>> forms;
    if (!doc)
        return forms;
    // The page stays open while its fields are read, which then find their
    // widgets on it, and goes afterwards unless the page cache holds it: the
    // engine walks the annotations of every page left open each time it
    // opens another one, which grows with the square of a long form's pages.
    float width = 0;
    float height = 0;
    fz_page *open = ky_document_load_page(ctx, m_engineDocument, page, &width, &height);
    if (!open)
        return forms;
    field_info *infos = nullptr;
    const int count = get_page_field_infos(ctx, doc, page, &infos);
    for (int i = 0; i < count; ++i) {
        const field_info &info = infos[i];
        QSharedPointer<KyFormModel> form = newFormModel(page);
        form->setType(info.type);
        form->setObjNum(info.obj_num);
        form->setFieldName(fromUtf8(info.field_name));
        form->setBorderWidth(info.border_width);
        form->setReadOnly(info.read_only != 0);
        if (info.tooltip)
            form->setTips(fromUtf8(info.tooltip));
        form->setFillColor(colorFromText(info.fill_color));
        form->setTextColor(colorFromText(info.text_color));
        form->setBorderColor(colorFromText(info.border_color));
        const QRectF rect = rectFromText(info.rect_text);
        if (!rect.isNull())
            form->setRectInPDF(rect);
        if (info.value)
            form->setValue(fromUtf8(info.value));

        bool picture = false;
        switch (info.type) {
        case KyFormModel::RadioButton:
        case KyFormModel::CheckBox:
            form->setIsSelect(info.checked);
            if (info.type == KyFormModel::RadioButton)
                readUnisonState(form.data(), open);
            break;
        case KyFormModel::ComboBox:
        case KyFormModel::ListBox: {
            form->setFontSizeInPDF(info.font_size);
            form->setMultiSelect(info.multi_select);
            form->setSelOpt(info.selected_count);
            form->setNumOpts(info.option_count);
            QStringList options;
            for (int k = 0; info.options && k < info.option_count; ++k)
                options.append(fromUtf8(info.options[k]));
            form->setOpts(options);
            if (info.type == KyFormModel::ListBox && info.selected_values) {
                QStringList chosen;
                for (int k = 0; k < info.selected_count; ++k)
                    chosen.append(fromUtf8(info.selected_values[k]));
                form->setSelOpts(chosen);
            }
            break;
        }
        case KyFormModel::SignatureField:
            form->setIsSign(info.is_signed);
            if (info.is_signed) {
                m_isReal = true;
                picture = true;
            }
            break;
        case KyFormModel::PushButton:
            form->setSubType(info.text_format);
            form->setHaveImg(info.has_image);
            picture = info.has_image == 1;
            break;
        case KyFormModel::TextField:
            readTextFormat(form.data(), info, open, scriptsOn);
            break;
        default:
            break;
        }
        if (picture)
            queueFieldPicture(form);
        forms.append(form);
    }
    if (infos) {
        free_field_infos(ctx, infos, count);
        fz_free(ctx, infos);
    }
    ky_document_drop_page(ctx, open);
    return forms;
}

void KyDocument::readUnisonState(KyFormModel *form, fz_page *page)
{
    pdf_annot *widget = KyFormEngine::findWidget(m_engineContext, page, form->objNum());
    char *state = widget ? ky_widget_unison_state(m_engineContext, widget) : nullptr;
    form->setUnisonState(fromUtf8(state));
    fz_free(m_engineContext, state);
}

void KyDocument::readTextFormat(KyFormModel *form, const field_info &info, fz_page *page, bool *scriptsOn)
{
    pdf_annot *widget = KyFormEngine::findWidget(m_engineContext, page, info.obj_num);
    form->setFontSizeInPDF(info.font_size);
    form->setMultiLine(info.multiline);
    form->setSubType(info.text_format);
    form->setMaxLen(info.max_len);
    form->setAligment(widget ? KyFormEngine::alignment(m_engineContext, widget) : 0);

    const QString script = fromUtf8(info.format_script);
    if (!script.isEmpty() && !script.trimmed().startsWith(QLatin1String("AF"))) {
        form->setJsStr(script);
        // The program's own check reads "/^1\d{10}$/.test", other writers' "/^1\d{10}$/;".
        if (script.contains(QLatin1String("/^1\\d{10}$/")))
            form->setSubType(KyJSTool::PhoneNumberScript);
        else if (script.contains(QStringLiteral("身份证")))
            form->setSubType(KyJSTool::IdCardScript);
    }
    if (!info.format_args)
        return;

    const QString args = takeText(ky_format_text_from_script(info.text_format, info.format_args));
    const QString value = form->value();
    if (info.text_format == 3) {
        const QString shown = KyDateHelper::instance()->parseAndFormatDate(value, args, value);
        form->setFormatValue(shown.isEmpty() ? value : shown);
    } else if (!value.isEmpty() && widget) {
        // Only a field whose format needs the engine's scripts turns them on.
        pdf_document *doc = KyFormEngine::pdfDocument(m_engineContext, m_engineDocument);
        if (!*scriptsOn)
            *scriptsOn = KyFormEngine::enableScripts(m_engineContext, doc);
        if (*scriptsOn)
            form->setFormatValue(QString::fromUtf8(KyFormEngine::formatEventText(m_engineContext, doc, widget)));
    }
    form->setTxFormat(args);
    if (form->subType() == 0) {
        int percentSign = 0;
        form->setSubType(ky_text_field_sub_type(0, info.format_args, &percentSign));
        if (percentSign && !form->formatValue().contains(QLatin1Char('%')))
            form->setFormatValue(form->formatValue() + QLatin1Char('%'));
    }
    if (KyDateHelper::instance()->isTimeFormat(args))
        form->setSubType(4);
}

void KyDocument::queueFieldPicture(const QSharedPointer<KyFormModel> &form)
{
    const QString folder = makeTempDir(false);
    if (folder.isEmpty())
        return;
    KyFieldPictureWorker::Request request;
    request.page = form->page();
    request.objNum = form->objNum();
    request.path = QDir(folder).filePath(QStringLiteral("annot__%1.png").arg(form->objNum()));
    request.run = m_fieldPictureRun;
    request.form = form;
    m_fieldPictures->enqueue(request);
}

bool KyDocument::drawFieldPicture(const KyFieldPictureWorker::Request &request)
{
    fz_context *ctx = cloneBaseContext();
    if (!ctx)
        return false;
    fz_display_list *recorded = nullptr;
    {
        QMutexLocker engine(&m_engineMutex);
        if (request.run == m_fieldPictureRun && m_engineDocument && !m_closed)
            recorded = KyFormEngine::recordAppearance(ctx, m_engineDocument, request.page, request.objNum);
    }
    bool written = false;
    if (recorded)
        written = KyFormEngine::saveRecordedPng(ctx, recorded, QFile::encodeName(request.path));
    else
        qCDebug(lcFormIo) << "no widget to draw for field" << request.objNum << "on page" << request.page;
    ky_drop_clone_context(ctx);
    return written;
}

void KyDocument::applyFieldPictures()
{
    for (const KyFieldPictureWorker::Drawn &drawn : m_fieldPictures->takeDrawn()) {
        const QSharedPointer<KyFormModel> form = drawn.request.form.toStrongRef();
        if (drawn.written && form && drawn.request.run == m_fieldPictureRun)
            form->setImgPath(drawn.request.path);
    }
}

void KyDocument::finishFieldPictures()
{
    m_fieldPictures->waitForIdle();
    applyFieldPictures();
}
