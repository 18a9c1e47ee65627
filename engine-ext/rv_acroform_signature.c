#include "rv_acroform_internal.h"

int rv_write_signature_field(fz_context *ctx, pdf_document *doc, int page_no, fz_rect rect, const char *name,
                             const char *tooltip, int number, float border_width, int border_color)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc)
        return -1;

    fz_var(page);
    fz_var(widget);
    fz_try(ctx)
    {
        pdf_obj *obj;
        int created;

        page = pdf_load_page(ctx, doc, page_no);
        widget = rv_acroform_find_or_create(ctx, doc, page, number, RV_WIDGET_SIGNATURE, name, 0, &created);
        (void)created;
        obj = pdf_annot_obj(ctx, widget);
        if (pdf_widget_is_signed(ctx, widget)) {
            // A signed field is never rewritten: any change would break its signature.
            result = pdf_to_num(ctx, obj);
            break;
        }
        rv_acroform_set_name(ctx, obj, name);
        pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
        // A lock would make signing this field freeze the others.
        pdf_dict_del(ctx, obj, PDF_NAME(Lock));
        rv_acroform_set_tooltip(ctx, obj, tooltip, 0);
        pdf_set_annot_rect(ctx, widget, rect);
        rv_acroform_set_border(ctx, widget, border_width, border_color);
        pdf_dirty_annot(ctx, widget);
        pdf_update_annot(ctx, widget);
        result = pdf_to_num(ctx, obj);
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, "rv_write_signature_field", 7);
        result = -1;
    }
    return result;
}
