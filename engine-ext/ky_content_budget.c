#include "ky_content_budget.h"

#include "ky_render.h"

#include <stdint.h>

// Drawing instructions that decode to more than both of the first two, or to
// more than the third, are not run: one compression makes at most a thousand
// times its bytes of real drawing instructions, and the largest real pages
// hold tens of megabytes of them.
enum { kPlainContentBytes = 32 << 20, kContentRatio = 1024, kMostContentBytes = 128 << 20 };

size_t ky_content_budget_most(size_t stored)
{
    if (stored < kPlainContentBytes / kContentRatio)
        return kPlainContentBytes;
    if (stored >= kMostContentBytes / kContentRatio)
        return kMostContentBytes;
    return stored * kContentRatio;
}

// A number of the filter's parameters as the engine reads it: a key given
// counts as a number even when it is none.
static double parameter(fz_context *ctx, pdf_obj *params, pdf_obj *key, int absent)
{
    pdf_obj *value = pdf_dict_get(ctx, params, key);
    return value ? pdf_to_int(ctx, value) : absent;
}

// What one filter's decoder allocates as it opens, as the engine's decoders
// do it: the fax decoder a reference row and a row being decoded, a predictor
// a row read, a row given and the row before.
static double decoder_bytes(fz_context *ctx, pdf_obj *filter, pdf_obj *params)
{
    if (pdf_name_eq(ctx, filter, PDF_NAME(CCITTFaxDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(CCF))) {
        const double columns = parameter(ctx, params, PDF_NAME(Columns), 1728);
        return columns > 0 ? 2 * ((columns + 7) / 8) : 0;
    }
    if (pdf_name_eq(ctx, filter, PDF_NAME(FlateDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(Fl))
        || pdf_name_eq(ctx, filter, PDF_NAME(LZWDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(LZW))) {
        const double predictor = parameter(ctx, params, PDF_NAME(Predictor), 1);
        const double columns = fz_max(parameter(ctx, params, PDF_NAME(Columns), 1), 1);
        const double colors = fz_max(parameter(ctx, params, PDF_NAME(Colors), 1), 1);
        double bpc = parameter(ctx, params, PDF_NAME(BitsPerComponent), 8);
        if (predictor <= 1)
            return 0;
        if (bpc < 1)
            bpc = 8;
        return 3 * ((bpc * colors * columns + 7) / 8);
    }
    return 0;
}

double ky_content_budget_decoder_bytes(fz_context *ctx, pdf_obj *stream)
{
    pdf_obj *filters = pdf_dict_geta(ctx, stream, PDF_NAME(Filter), PDF_NAME(F));
    pdf_obj *params = pdf_dict_geta(ctx, stream, PDF_NAME(DecodeParms), PDF_NAME(DP));
    double bytes = 0;
    int i, n;
    if (pdf_is_name(ctx, filters))
        return decoder_bytes(ctx, filters, params);
    n = pdf_array_len(ctx, filters);
    for (i = 0; i < n; ++i)
        bytes += decoder_bytes(ctx, pdf_array_get(ctx, filters, i), pdf_array_get(ctx, params, i));
    return bytes;
}

int ky_content_budget_stream_fits(fz_context *ctx, pdf_obj *stream)
{
    const size_t most = ky_content_budget_most(ky_render_stored_bytes(ctx, stream, SIZE_MAX / 2));
    if (ky_content_budget_decoder_bytes(ctx, stream) > (double)most)
        return 0;
    return ky_render_stream_bytes(ctx, pdf_open_stream(ctx, stream), most + 1) <= most;
}

// The drawings a thread refused last: a page is recorded again for every
// zoom, its thumbnail and its text, and a drawing over the budget is not
// decoded that far again while it stays the same object with the same bytes.
enum { kRefusalsKept = 8 };
static _Thread_local struct {
    const pdf_document *doc;
    int num;
    size_t stored;
} refusals[kRefusalsKept];
static _Thread_local int next_refusal;

static int was_refused(const pdf_document *doc, int num, size_t stored)
{
    int i;
    for (i = 0; i < kRefusalsKept; ++i)
        if (refusals[i].doc == doc && refusals[i].num == num && refusals[i].stored == stored)
            return 1;
    return 0;
}

static void note_refusal(const pdf_document *doc, int num, size_t stored)
{
    refusals[next_refusal].doc = doc;
    refusals[next_refusal].num = num;
    refusals[next_refusal].stored = stored;
    next_refusal = (next_refusal + 1) % kRefusalsKept;
}

int ky_content_budget_annot_fits(fz_context *ctx, pdf_annot *annot)
{
    pdf_obj *ap;
    pdf_document *doc;
    int num, fits;
    // The engine runs nothing for these.
    if (pdf_annot_flags(ctx, annot) & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN))
        return 1;
    ap = pdf_annot_ap(ctx, annot);
    if (!pdf_is_stream(ctx, ap))
        return 1;
    doc = pdf_get_indirect_document(ctx, ap);
    num = pdf_to_num(ctx, ap);
    fits = 0;
    fz_var(fits);
    fz_try(ctx)
    {
        const size_t stored = ky_render_stored_bytes(ctx, ap, SIZE_MAX / 2);
        if (!was_refused(doc, num, stored)) {
            fits = ky_content_budget_stream_fits(ctx, ap);
            if (!fits)
                note_refusal(doc, num, stored);
        }
    }
    fz_catch(ctx)
    {
        /* Reading breaks off where the data does; a stream that cannot even
         * be opened is left out like one over the budget. */
        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
        fz_warn(ctx, "the drawing of annotation %d cannot be read: %s", num, fz_caught_message(ctx));
        fits = 0;
    }
    return fits;
}

int ky_content_budget_run_annot(fz_context *ctx, pdf_annot *annot, fz_device *dev, fz_matrix ctm)
{
    if (!ky_content_budget_annot_fits(ctx, annot)) {
        fz_warn(ctx, "the drawing of annotation %d is left out", pdf_to_num(ctx, pdf_annot_obj(ctx, annot)));
        return 0;
    }
    pdf_run_annot(ctx, annot, dev, ctm, NULL);
    return 1;
}

void ky_content_budget_run_markup(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm)
{
    pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
    pdf_annot *annot;
    if (!pdf) {
        fz_run_page_annots(ctx, page, dev, ctm, NULL);
        return;
    }
    for (annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot))
        ky_content_budget_run_annot(ctx, annot, dev, ctm);
}

void ky_content_budget_run_widgets(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm)
{
    pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
    pdf_annot *annot;
    if (!pdf) {
        fz_run_page_widgets(ctx, page, dev, ctm, NULL);
        return;
    }
    for (annot = pdf_first_widget(ctx, pdf); annot; annot = pdf_next_widget(ctx, annot))
        ky_content_budget_run_annot(ctx, annot, dev, ctm);
}

void ky_content_budget_run_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm)
{
    ky_content_budget_run_markup(ctx, page, dev, ctm);
    ky_content_budget_run_widgets(ctx, page, dev, ctm);
}

void ky_content_budget_run_page(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm)
{
    ky_render_check_content(ctx, page);
    fz_run_page_contents(ctx, page, dev, ctm, NULL);
    ky_content_budget_run_annots(ctx, page, dev, ctm);
}
