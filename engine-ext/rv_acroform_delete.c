/*
 * Deletes one form widget, found on its page by object number, together with what its removal
 * leaves empty: ancestor fields without kids, the form dictionary and the page's annotation array.
 * The field tree is unlinked first, while the widget's parent link can still be read; the
 * annotation and its object go last.
 */
#include "rv_acroform_internal.h"

#include <stdio.h>

// The index of the entry of the array with the object number, or -1.
static int rv_kid_index(fz_context *ctx, pdf_obj *kids, int number)
{
    int i, n = pdf_array_len(ctx, kids);
    for (i = 0; i < n; ++i)
        if (pdf_to_num(ctx, pdf_array_get(ctx, kids, i)) == number)
            return i;
    return -1;
}

// Takes the widget out of the field tree: out of its parent's kids, and every
// field left without kids out of its own parent or the form, up the tree.
static void rv_unlink_from_fields(fz_context *ctx, pdf_document *doc, pdf_obj *widget)
{
    pdf_obj *node = widget;
    int depth = 0;
    rv_acroform_remove_field(ctx, doc, widget);
    // Climbs one level per pass. With widget 12 as the only kid of root field 7, the first pass
    // empties 7's kids and the second unlists and deletes 7; had 7 another kid, the first pass
    // would return.
    for (;;) {
        pdf_obj *parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
        int number = pdf_to_num(ctx, node);
        // The depth limit ends the climb on a looping parent chain; the node reached is then
        // treated as a root.
        if (!pdf_is_dict(ctx, parent) || depth++ > 32) {
            rv_acroform_remove_field(ctx, doc, node);
            // The widget's own object is spared here because the caller still works with its
            // annotation.
            if (node != widget && number > 0)
                pdf_delete_object(ctx, doc, number);
            return;
        }
        rv_acroform_remove_kid(ctx, parent, rv_kid_index(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), number));
        if (node != widget && number > 0)
            pdf_delete_object(ctx, doc, number);
        if (pdf_array_len(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids))) > 0)
            return;
        node = parent;
    }
}

// Returns 1 when deleted, 0 when the page has no such widget and -1 on bad arguments or an engine
// error.
int rv_delete_form_field(fz_context *ctx, pdf_document *doc, int page_no, int number)
{
    pdf_page *page = NULL;
    pdf_annot *widget = NULL;
    int result = 0;
    if (!ctx || !doc || number <= 0)
        return -1;

    fz_var(page);
    fz_var(widget);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_annot *candidate;
        pdf_obj *trailer = pdf_trailer(ctx, doc);
        int annots;

        page = pdf_load_page(ctx, doc, page_no);
        for (candidate = pdf_first_widget(ctx, page); candidate; candidate = pdf_next_widget(ctx, candidate))
            if (pdf_to_num(ctx, pdf_annot_obj(ctx, candidate)) == number)
                break;
        // Leaves the fz_try block, not a loop, so the cleanup still runs and the result stays 0.
        if (!candidate)
            break;
        widget = pdf_keep_annot(ctx, candidate);

        rv_unlink_from_fields(ctx, doc, pdf_annot_obj(ctx, widget));
        if (pdf_array_len(ctx, pdf_dict_getp(ctx, trailer, "Root/AcroForm/Fields")) == 0)
            pdf_dict_del(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Root)), PDF_NAME(AcroForm));

        // Counted before the deletion: 1 means this widget was the last annotation, so the array
        // goes as well.
        annots = pdf_array_len(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Annots)));
        pdf_delete_annot(ctx, page, widget);
        if (annots == 1)
            pdf_dict_del(ctx, page->obj, PDF_NAME(Annots));
        pdf_delete_object(ctx, doc, number);
        result = 1;
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
    }
    fz_catch(ctx)
    {
        rv_acroform_report_failure(ctx, "rv_delete_form_field", 9);
        result = -1;
    }
    return result;
}
