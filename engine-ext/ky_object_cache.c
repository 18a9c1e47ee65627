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

// An object changed since opening keeps, in its section of changes, the
// place it was read from: for one read from an object stream, that stream.
// When any object of such a stream is read again, the engine parses the whole
// stream and meets the changed object's old text beside the changed object it
// holds (one warning each, and the stream parsed for nothing). So no object of
// a stream holding a changed object is released: the stream is never read
// again while the document is open.
typedef struct
{
    unsigned char *bits; /* by object stream number */
    int len;
} changed_streams;

static void mark_changed_streams(fz_context *ctx, pdf_xref_subsec *sub, changed_streams *changed)
{
    for (; sub; sub = sub->next) {
        int e;
        for (e = 0; e < sub->len; ++e) {
            const pdf_xref_entry *entry = &sub->table[e];
            if (entry->type == 'o' && entry->ofs > 0 && entry->ofs < changed->len)
                changed->bits[entry->ofs >> 3] |= (unsigned char)(1u << (entry->ofs & 7));
        }
    }
    (void)ctx;
}

static int in_changed_stream(const pdf_xref_entry *entry, const changed_streams *changed)
{
    if (entry->type != 'o' || !changed || !changed->bits)
        return 0;
    if (entry->ofs <= 0 || entry->ofs >= changed->len)
        return 1; /* a stream beyond the table: left alone */
    return (changed->bits[entry->ofs >> 3] >> (entry->ofs & 7)) & 1;
}

static void find_changed_streams(fz_context *ctx, pdf_document *pdf, changed_streams *changed)
{
    int x;
    changed->len = pdf_xref_len(ctx, pdf);
    changed->bits = fz_calloc(ctx, (size_t)changed->len / 8 + 1, 1);
    for (x = 0; x < pdf->num_incremental_sections; ++x)
        mark_changed_streams(ctx, pdf->xref_sections[x].subsec, changed);
    if (pdf->local_xref)
        mark_changed_streams(ctx, pdf->local_xref->subsec, changed);
}

// Calls visit on every entry of the file's sections that holds a parsed object.
static int for_each_parsed(fz_context *ctx, pdf_document *pdf, const changed_streams *changed,
                           int (*visit)(fz_context *, pdf_xref_entry *, const changed_streams *))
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
                    found += visit(ctx, entry, changed);
            }
        }
    }
    return found;
}

static int release_entry(fz_context *ctx, pdf_xref_entry *entry, const changed_streams *changed)
{
    // A stream whose data was replaced in memory cannot be read again.
    if (entry->stm_buf || pdf_obj_refs(ctx, entry->obj) != 1)
        return 0;
    if (in_changed_stream(entry, changed))
        return 0;
    pdf_drop_obj(ctx, entry->obj);
    entry->obj = NULL;
    return 1;
}

static int count_entry(fz_context *ctx, pdf_xref_entry *entry, const changed_streams *changed)
{
    (void)ctx;
    (void)entry;
    (void)changed;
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
    changed_streams changed = { NULL, 0 };
    if (!ctx || !doc)
        return 0;
    fz_var(released);
    fz_var(held);
    fz_var(n_held);
    fz_var(changed);
    fz_try(ctx)
    {
        pdf = pdf_document_from_fz_document(ctx, doc);
        if (can_release(pdf))
        {
            find_changed_streams(ctx, pdf, &changed);
            hold_open_pages(ctx, doc, &held, &n_held);
            released = for_each_parsed(ctx, pdf, &changed, release_entry);
        }
    }
    fz_always(ctx)
    {
        int i;
        for (i = 0; i < n_held; ++i)
            pdf_drop_obj(ctx, held[i]);
        fz_free(ctx, held);
        fz_free(ctx, changed.bits);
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
            parsed = for_each_parsed(ctx, pdf, NULL, count_entry);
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
