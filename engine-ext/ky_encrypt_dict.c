#include "ky_encrypt_dict.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

// The engine repairs a damaged file when it first reads an object that is not
// where the file's table says, and a write reads every object: every object is
// read here first, so that a repair comes before the dictionary is read again,
// not in the middle of the write. A file repairs once; what a read caches,
// the write would have read anyway.
static void read_every_object(fz_context *ctx, pdf_document *doc)
{
    int num;
    for (num = 1; num < pdf_xref_len(ctx, doc) && !pdf_was_repaired(ctx, doc); num++)
    {
        fz_try(ctx)
            pdf_cache_object(ctx, doc, num);
        fz_catch(ctx)
        {
            // A broken object is the write's to report.
            fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
        }
    }
}

int ky_encrypt_dict_restore(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *ref;
    pdf_obj *raw = NULL;
    pdf_xref_entry *entry;
    int num;
    int result = 0;

    if (!ctx || !doc || !doc->crypt)
        return 0;
    fz_var(raw);
    fz_var(result);
    fz_try(ctx)
    {
        read_every_object(ctx, doc);
        // A dictionary written in the trailer itself is never decrypted.
        ref = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
        num = pdf_is_indirect(ctx, ref) ? pdf_to_num(ctx, ref) : 0;
        entry = num > 0 && num < pdf_xref_len(ctx, doc) ? pdf_get_xref_entry(ctx, doc, num) : NULL;
        // Only one read from its place in the file can have been decrypted;
        // one made or changed in memory has no place there (offset 0).
        if (entry && entry->type == 'n' && entry->ofs > 0)
        {
            int found = 0, gen = 0, repair = 0;
            int64_t stream_at = 0;
            fz_seek(ctx, doc->file, entry->ofs, SEEK_SET);
            raw = pdf_parse_ind_obj(ctx, doc, doc->file, &found, &gen, &stream_at, &repair);
            if (found == num && pdf_is_dict(ctx, raw) && (!entry->obj || pdf_objcmp(ctx, raw, entry->obj)))
            {
                pdf_set_obj_parent(ctx, raw, num);
                pdf_drop_obj(ctx, entry->obj);
                entry->obj = raw;
                raw = NULL;
                result = 1;
            }
        }
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, raw);
    fz_catch(ctx)
    {
        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
        fz_warn(ctx, "the encryption dictionary cannot be read again: %s", fz_caught_message(ctx));
        result = -1;
    }
    return result;
}
