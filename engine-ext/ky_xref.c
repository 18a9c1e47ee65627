#include "ky_xref.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdint.h>
#include <string.h>

// Sections with fewer subsections are walked quickly enough.
enum { KY_MERGED_SUBSECTIONS = 16 };
// The merged table covers the objects between the subsections too. A file
// could claim two subsections millions of objects apart: the table may hold at
// most this many entries for each one the subsections hold, and no more than
// KY_MERGED_ENTRIES in all (some 48 MB).
enum { KY_MERGED_SPREAD = 64, KY_MERGED_ENTRIES = 1000000 };

static int merge_section(fz_context *ctx, pdf_xref *xref)
{
    pdf_xref_subsec *sub;
    pdf_xref_subsec *next;
    pdf_xref_subsec *merged = NULL;
    pdf_xref_entry *table = NULL;
    int count = 0;
    int64_t entries = 0;
    int start = 0;
    int end = 0;

    for (sub = xref->subsec; sub; sub = sub->next) {
        if (sub->start < 0)
            return 0;
        if (sub->len <= 0)
            continue;
        if (count == 0 || sub->start < start)
            start = sub->start;
        if (count == 0 || sub->start + sub->len > end)
            end = sub->start + sub->len;
        entries += sub->len;
        count++;
    }
    if (count <= KY_MERGED_SUBSECTIONS || end <= start || end - start > KY_MERGED_ENTRIES
        || end - start > entries * KY_MERGED_SPREAD)
        return 0;

    fz_var(merged);
    fz_var(table);
    fz_try(ctx)
    {
        table = fz_malloc_struct_array(ctx, end - start, pdf_xref_entry);
        merged = fz_malloc_struct(ctx, pdf_xref_subsec);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, table);
        fz_free(ctx, merged);
        return 0;
    }

    // The engine takes the first subsection that covers an object and holds
    // it; walking the list in order and keeping the first entry set keeps that.
    for (sub = xref->subsec; sub; sub = sub->next) {
        int i;
        for (i = 0; i < sub->len; i++) {
            pdf_xref_entry *to = &table[sub->start + i - start];
            if (!to->type && sub->table[i].type)
                *to = sub->table[i];
        }
    }
    // Entries that lost to an earlier subsection still own their objects.
    for (sub = xref->subsec; sub; sub = sub->next) {
        int i;
        for (i = 0; i < sub->len; i++) {
            pdf_xref_entry *entry = &sub->table[i];
            pdf_xref_entry *kept = &table[sub->start + i - start];
            if (kept->obj == entry->obj && kept->stm_buf == entry->stm_buf)
                continue;
            pdf_drop_obj(ctx, entry->obj);
            fz_drop_buffer(ctx, entry->stm_buf);
        }
    }
    for (sub = xref->subsec; sub; sub = next) {
        next = sub->next;
        fz_free(ctx, sub->table);
        fz_free(ctx, sub);
    }
    merged->next = NULL;
    merged->start = start;
    merged->len = end - start;
    merged->table = table;
    xref->subsec = merged;
    return 1;
}

int ky_xref_merge_subsections(fz_context *ctx, pdf_document *doc)
{
    int merged = 0;
    int i;
    if (!ctx || !doc || doc->saved_xref_sections || doc->local_xref)
        return 0;
    for (i = 0; i < doc->num_xref_sections; i++)
        merged += merge_section(ctx, &doc->xref_sections[i]);
    return merged;
}

void ky_dict_put_own_ref(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *target)
{
	if (!pdf_is_indirect(ctx, target))
	{
		pdf_dict_put(ctx, dict, key, target);
		return;
	}
	pdf_dict_put_drop(ctx, dict, key,
		pdf_new_indirect(ctx, pdf_get_indirect_document(ctx, target), pdf_to_num(ctx, target), pdf_to_gen(ctx, target)));
}
