#include "rv_acroform_internal.h"
#include "rv_form_script.h"

#include <stdio.h>

int rv_acroform_write_choice(fz_context *ctx, pdf_document *doc, int page_no, fz_rect rect, const char *name,
                             const char *tooltip, int number, int engine_type, pdf_obj *options,
                             int option_count, const char *const *selected, int selected_count,
                             const char *method)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = -1;
    if (!ctx || !doc) {
        pdf_drop_obj(ctx, options);
        return -1;
    }
    if (option_count <= 0 || !pdf_is_array(ctx, options)) {
        fprintf(stderr, "num_opts <= 0或 optArr == NULL\n");
        pdf_drop_obj(ctx, options);
        return 0;
    }

    fz_var(page);
    fz_var(widget);
    fz_try(ctx)
    {
        pdf_obj *obj;
        int created;

        page = pdf_load_page(ctx, doc, page_no);
        widget = rv_acroform_find_or_create(ctx, doc, page, number, engine_type, name, 1, &created);
        (void)created;
        obj = pdf_annot_obj(ctx, widget);
        pdf_set_annot_language(ctx, widget, FZ_LANG_zh_Hans);
        rv_acroform_set_name(ctx, obj, name);
        rv_acroform_set_tooltip(ctx, obj, tooltip, 1);
        pdf_set_annot_rect(ctx, widget, rect);
        pdf_dict_put(ctx, rv_acroform_field_of(ctx, obj), PDF_NAME(Opt), options);
        if (selected && selected_count >= 0)
            pdf_choice_widget_set_value(ctx, widget, selected_count, (const char **)selected);
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), 4);
        pdf_dirty_annot(ctx, widget);
        pdf_update_annot(ctx, widget);
        if (engine_type == RV_WIDGET_LIST_BOX && rv_highlight_list_box_rows(ctx, widget) < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot highlight the selected rows");
        result = pdf_to_num(ctx, obj);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, options);
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, method, engine_type);
        result = -1;
    }
    return result;
}

int rv_write_combo_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                       const char *tooltip, int number, pdf_obj *options, int option_count, const char *value)
{
    const char *selected[1];
    selected[0] = value;
    return rv_acroform_write_choice(ctx, doc, page, rect, name, tooltip, number, RV_WIDGET_COMBO_BOX, options,
                                    option_count, value ? selected : NULL, value ? 1 : 0, "rv_write_combo_box");
}

int rv_write_list_box(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, const char *name,
                      const char *tooltip, int number, pdf_obj *options, int option_count,
                      const char *const *selected, int selected_count)
{
    return rv_acroform_write_choice(ctx, doc, page, rect, name, tooltip, number, RV_WIDGET_LIST_BOX, options,
                                    option_count, selected, selected_count, "rv_write_list_box");
}
