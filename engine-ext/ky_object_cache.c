#include "ky_object_cache.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

// The engine's own clearing walks the sections of local changes too, and there
// an object held by nothing else is the only copy of an edit: dropping it loses
// the edit. Here only the sections read from the file are walked; changes made
// since opening live in the incremental sections before them.

// Encrypted files are left alone: their objects are read back through keys
// that passwords and saves may have changed since.
static int can_release(const pdf_document *pdf)
{
    return pdf && !pdf->crypt && !pdf->disallow_new_increments && !pdf->save_in_progress && !pdf->repair_in_progress
           && pdf->xref_base == 0 && pdf->local_xref_nesting <= 0 && !pdf->journal;
}

// Calls visit on every entry of the file's sections that holds a parsed object.
static int for_each_parsed(fz_context *ctx, pdf_document *pdf, int (*visit)(fz_context *, pdf_xref_entry *))
{
    int found = 0;
    int x;
    for (x = pdf->num_incremental_sections; x < pdf->num_xref_sections; ++x) {
        pdf_xref_subsec *sub;
        for (sub = pdf->xref_sections[x].subsec; sub; sub = sub->next) {
            int e;
            for (e = 0; e < sub->len; ++e) {
                pdf_xref_entry *entry = &sub->table[e];
                if (entry->obj)
                    found += visit(ctx, entry);
            }
        }
    }
    return found;
}

static int release_entry(fz_context *ctx, pdf_xref_entry *entry)
{
    // A stream whose data was replaced in memory cannot be read again.
    if (entry->stm_buf || pdf_obj_refs(ctx, entry->obj) != 1)
        return 0;
    pdf_drop_obj(ctx, entry->obj);
    entry->obj = NULL;
    return 1;
}

static int count_entry(fz_context *ctx, pdf_xref_entry *entry)
{
    (void)ctx;
    (void)entry;
    return 1;
}

// A loaded page holds its page object only by reference, while its
// annotations may be dictionaries written inside that object: dropped and read
// again, the page object would hold new copies of them, and an edit made
// through the loaded page would go to the old ones and be lost. So the page
// objects of loaded pages are held for the time of the release.
static void hold_open_pages(fz_context *ctx, fz_document *doc, pdf_obj ***held, int *n_held)
{
    fz_page *page;
    int count = 0;
    for (page = doc->open; page; page = page->next)
        ++count;
    if (!count)
        return;
    *held = fz_malloc_array(ctx, count, pdf_obj *);
    for (page = doc->open; page && *n_held < count; page = page->next)
    {
        (*held)[*n_held] = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, ((pdf_page *)page)->obj));
        ++*n_held;
    }
}

int ky_document_release_objects(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf;
    pdf_obj **held = NULL;
    int n_held = 0;
    int released = 0;
    if (!ctx || !doc)
        return 0;
    fz_var(released);
    fz_var(held);
    fz_var(n_held);
    fz_try(ctx)
    {
        pdf = pdf_document_from_fz_document(ctx, doc);
        if (can_release(pdf))
        {
            hold_open_pages(ctx, doc, &held, &n_held);
            released = for_each_parsed(ctx, pdf, release_entry);
        }
    }
    fz_always(ctx)
    {
        int i;
        for (i = 0; i < n_held; ++i)
            pdf_drop_obj(ctx, held[i]);
        fz_free(ctx, held);
    }
    fz_catch(ctx)
        released = 0;
    return released;
}

int ky_document_parsed_objects(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf;
    int parsed = -1;
    if (!ctx || !doc)
        return -1;
    fz_var(parsed);
    fz_try(ctx)
    {
        pdf = pdf_document_from_fz_document(ctx, doc);
        if (pdf)
            parsed = for_each_parsed(ctx, pdf, count_entry);
    }
    fz_catch(ctx)
        parsed = -1;
    return parsed;
}

int ky_document_release_objects_if_many(fz_context *ctx, fz_document *doc)
{
    if (ky_document_parsed_objects(ctx, doc) <= KY_PARSED_OBJECTS_KEPT)
        return 0;
    return ky_document_release_objects(ctx, doc);
}
