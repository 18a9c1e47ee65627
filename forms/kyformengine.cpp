// Engine calls of the form layer. Nothing with a destructor is made inside
// fz_try: texts are converted before the block and results after it.

#include "kyformengine.h"

#include "ky_document_engine.h"
#include "ky_form_fill.h"
#include "ky_widget_picture.h"
#include "kyjstool.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QList>

namespace KyFormEngine {

pdf_document *pdfDocument(fz_context *ctx, fz_document *doc)
{
    if (!ctx || !doc)
        return nullptr;
    // The result is the same document seen as a PDF, without a reference of its own, so it must
    // not be dropped separately.
    return pdf_specifics(ctx, doc);
}

pdf_annot *findWidget(fz_context *ctx, fz_page *page, int objNum)
{
    pdf_annot *found = nullptr;
    pdf_page *pdfPage = page ? pdf_page_from_fz_page(ctx, page) : nullptr;
    // pdf_to_num answers 0 for an object that is not an indirect reference, so looking for 0 would
    // match the first widget of that kind.
    if (!pdfPage || objNum <= 0)
        return nullptr;
    // The engine's errors leave the block by a long jump; fz_var keeps a local that is changed
    // inside it from having an indefinite value afterwards.
    fz_var(found);
    fz_try(ctx)
    {
        for (pdf_annot *widget = pdf_first_widget(ctx, pdfPage); widget; widget = pdf_next_widget(ctx, widget)) {
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == objNum) {
                found = widget;
                break;
            }
        }
    }
    fz_catch(ctx)
        found = nullptr;
    return found;
}

int alignment(fz_context *ctx, pdf_annot *widget)
{
    int quadding = 0;
    fz_var(quadding);
    fz_try(ctx)
        quadding = pdf_annot_quadding(ctx, widget);
    fz_catch(ctx)
        quadding = 0;
    // A value outside the three known ones, such as 3 or -1, counts as left.
    return quadding >= 0 && quadding <= 2 ? quadding : 0;
}

bool enableScripts(fz_context *ctx, pdf_document *doc)
{
    bool enabled = false;
    // The engine's scripts run without a time limit: only documents whose
    // scripts are plain calls of the built-in format functions, or the
    // program's own checks, get them.
    const QByteArray phone = KyJSTool::builtinFormatScript(KyJSTool::PhoneNumberScript).toUtf8();
    // Both byte arrays have names because the table below only points into them; the bytes of a
    // temporary would be gone before the check reads them.
    const QByteArray idCard = KyJSTool::builtinFormatScript(KyJSTool::IdCardScript).toUtf8();
    const char *const ours[] = { phone.constData(), idCard.constData() };
    // This must come before pdf_enable_js, which already runs the document-level scripts while it
    // switches scripting on.
    if (!ky_form_scripts_are_plain(ctx, doc, ours, 2))
        return false;
    fz_var(enabled);
    fz_try(ctx)
    {
        pdf_enable_js(ctx, doc);
        // An engine built without scripting accepts the call above and does nothing, so support is
        // asked for separately.
        enabled = pdf_js_supported(ctx, doc) != 0;
    }
    fz_catch(ctx)
        enabled = false;
    return enabled;
}

QByteArray formatEventText(fz_context *ctx, pdf_document *doc, pdf_annot *widget)
{
    char *text = nullptr;
    bool local = false;
    fz_var(local);
    fz_var(text);
    fz_try(ctx)
    {
        // Running the action writes into the document; what it writes goes
        // to the widget's scratch table and is thrown away, so reading how a
        // field shows its value changes nothing.
        pdf_annot_ensure_local_xref(ctx, widget);
        pdf_annot_push_local_xref(ctx, widget);
        // Set only after the push has succeeded, so an error in the two calls above does not pop a
        // table that was never pushed.
        local = true;
        text = pdf_field_event_format(ctx, doc, pdf_annot_obj(ctx, widget));
    }
    fz_always(ctx)
    {
        if (local)
            pdf_annot_pop_and_discard_local_xref(ctx, widget);
    }
    fz_catch(ctx)
        text = nullptr;
    if (!text)
        return QByteArray();
    const QByteArray result(text);
    // The text belongs to the engine's allocator: it is copied first and then released with
    // fz_free, not with free or delete.
    fz_free(ctx, text);
    return result;
}

fz_display_list *recordAppearance(fz_context *ctx, fz_document *doc, int page, int objNum)
{
    float width = 0;
    float height = 0;
    fz_page *loaded = ctx && doc ? ky_document_load_page(ctx, doc, page, &width, &height) : nullptr;
    // The widget is borrowed from the loaded page, so the page may be dropped only after the
    // recording is finished. A missing page or widget leaves the list null.
    pdf_annot *widget = findWidget(ctx, loaded, objNum);
    fz_display_list *list = nullptr;
    fz_var(list);
    fz_try(ctx)
    {
        if (widget)
            list = ky_widget_picture_record(ctx, widget);
    }
    fz_always(ctx)
        fz_drop_page(ctx, loaded);
    fz_catch(ctx)
        list = nullptr;
    return list;
}

bool saveRecordedPng(fz_context *ctx, fz_display_list *list, const QByteArray &path)
{
    fz_pixmap *pixmap = nullptr;
    bool saved = false;
    const char *file = path.constData();
    fz_var(pixmap);
    fz_var(saved);
    fz_try(ctx)
    {
        pixmap = ky_widget_picture_draw(ctx, list, KY_WIDGET_PICTURE_ZOOM);
        fz_save_pixmap_as_png(ctx, pixmap, file);
        // Reached only when both drawing and writing went through; an error in either jumps past
        // it.
        saved = true;
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        // The recording is released on success and on failure alike, so a caller must not use or
        // drop the list after this call.
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx)
        saved = false;
    return saved;
}

pdf_obj *textArray(fz_context *ctx, pdf_document *doc, const QStringList &texts)
{
    QList<QByteArray> utf8;
    for (const QString &text : texts)
        utf8.append(text.toUtf8());
    const int count = int(utf8.size());
    const QByteArray *items = utf8.constData();
    pdf_obj *array = nullptr;
    fz_var(array);
    fz_try(ctx)
    {
        // The number is only the initial room: no texts give an array with room for one entry and
        // a length of 0, so null still means an error.
        array = pdf_new_array(ctx, doc, count > 0 ? count : 1);
        for (int i = 0; i < count; ++i)
            pdf_array_push_text_string(ctx, array, items[i].constData());
    }
    fz_catch(ctx)
    {
        // An error halfway, say at the third of five texts, gives up the whole array instead of
        // returning the first two.
        pdf_drop_obj(ctx, array);
        array = nullptr;
    }
    return array;
}

} // namespace KyFormEngine
