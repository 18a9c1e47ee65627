/*
 * Creates or updates a signature widget by handing its settings to rv_acroform_write_widget, with
 * rv_signature_field_body as the callback that fills in the widget. The callback leaves a signed
 * field as it is; otherwise it writes name, language, tooltip, box and border, then rebuilds the
 * appearance.
 */
#include "rv_acroform_internal.h"

struct rv_signature_field {
    fz_rect rect;
    const char *name;
    const char *tooltip;
    float border_width;
    int border_color;
};

static void rv_signature_field_body(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_annot *widget,
                                    int created, const void *data)
{
    const struct rv_signature_field *field = data;
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    (void)doc;
    (void)page;
    (void)created;
    // A signed field is never rewritten: any change would break its signature.
    if (pdf_widget_is_signed(ctx, widget))
        return;
    rv_acroform_set_name(ctx, obj, field->name);
    pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
    // A lock would make signing this field freeze the others.
    pdf_dict_del(ctx, obj, PDF_NAME(Lock));
    rv_acroform_set_tooltip(ctx, obj, field->tooltip, 0);
    pdf_set_annot_rect(ctx, widget, field->rect);
    rv_acroform_set_border(ctx, widget, field->border_width, field->border_color);
    // Comes after the setters, so that the rebuilt appearance uses the new box and border.
    pdf_dirty_annot(ctx, widget);
    pdf_update_annot(ctx, widget);
}

int rv_write_signature_field(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                             const char *tooltip, int number, float border_width, int border_color)
{
    // Borrows the caller's strings and lives on this stack frame, so the body must not keep
    // pointers to it.
    const struct rv_signature_field field = { rect, name, tooltip, border_width, border_color };
    return rv_acroform_write_widget(ctx, doc, page, number, RV_WIDGET_SIGNATURE, name, 0, rv_signature_field_body,
                                    &field, "rv_write_signature_field", 7);
}
