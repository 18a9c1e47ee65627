#include "ky_document_outline.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdlib.h>
#include <string.h>

typedef struct outline_list
{
    ky_outline_entry *items;
    int count;
    int capacity;
} outline_list;

static char *copy_text(fz_context *ctx, const char *text)
{
    char *copy = strdup(text ? text : "");
    if (!copy)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory copying an outline text");
    return copy;
}

static ky_outline_entry *new_entry(fz_context *ctx, outline_list *list)
{
    ky_outline_entry *entry;
    if (list->count == list->capacity) {
        int capacity = list->capacity ? list->capacity * 2 : 32;
        ky_outline_entry *grown = realloc(list->items, sizeof *grown * capacity);
        if (!grown)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory reading the outline");
        list->items = grown;
        list->capacity = capacity;
    }
    entry = &list->items[list->count];
    memset(entry, 0, sizeof *entry);
    /* Counted before the texts are copied, so a failure frees them too. */
    list->count++;
    return entry;
}

/* Depth first, parents before children, with the way back up held in an
   array rather than on the call stack. */
static void append_tree(fz_context *ctx, fz_document *doc, fz_outline *node, outline_list *list)
{
    fz_outline *parents[KY_OUTLINE_MAX_DEPTH];
    int depth = 0;
    while (node) {
        ky_outline_entry *entry = new_entry(ctx, list);
        entry->depth = depth;
        entry->page = fz_page_number_from_location(ctx, doc, node->page);
        entry->x = node->x;
        entry->y = node->y;
        entry->is_open = node->is_open;
        entry->title = copy_text(ctx, node->title);
        entry->uri = copy_text(ctx, node->uri);
        if (node->down && depth + 1 < KY_OUTLINE_MAX_DEPTH) {
            parents[depth++] = node;
            node = node->down;
            continue;
        }
        while (!node->next && depth > 0)
            node = parents[--depth];
        node = node->next;
    }
}

/* Whether a PDF outline stays within the depth and size the engine's own
   (recursive) outline reader can take. Walks /First and /Next with an explicit
   stack; a loop shows as a chain too deep or too long. */
static int pdf_outline_is_bounded(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *parents[KY_OUTLINE_MAX_DEPTH];
    pdf_obj *node;
    int depth = 0;
    int visited = 0;
    int bounded = 1;
    fz_var(bounded);
    fz_try(ctx)
    {
        node = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Outlines/First");
        while (node && bounded) {
            pdf_obj *first = pdf_dict_get(ctx, node, PDF_NAME(First));
            if (++visited > KY_OUTLINE_MAX_ITEMS || (first && depth + 1 == KY_OUTLINE_MAX_DEPTH)) {
                bounded = 0;
            } else if (first) {
                parents[depth++] = node;
                node = first;
            } else {
                while (!pdf_dict_get(ctx, node, PDF_NAME(Next)) && depth > 0)
                    node = parents[--depth];
                node = pdf_dict_get(ctx, node, PDF_NAME(Next));
            }
        }
    }
    fz_catch(ctx)
        bounded = 0;
    return bounded;
}

int ky_document_load_outline(fz_context *ctx, fz_document *doc, ky_outline_entry **entries)
{
    fz_outline *outline = NULL;
    pdf_document *pdf;
    outline_list list = {NULL, 0, 0};
    int result = 0;
    *entries = NULL;
    if (!ctx || !doc)
        return 0;
    pdf = pdf_document_from_fz_document(ctx, doc);
    if (pdf && !pdf_outline_is_bounded(ctx, pdf)) {
        fz_warn(ctx, "outline deeper than %d levels or longer than %d items ignored", KY_OUTLINE_MAX_DEPTH,
                KY_OUTLINE_MAX_ITEMS);
        return -1;
    }
    fz_var(outline);
    fz_var(list);
    fz_try(ctx)
    {
        outline = fz_load_outline(ctx, doc);
        append_tree(ctx, doc, outline, &list);
    }
    fz_always(ctx)
        fz_drop_outline(ctx, outline);
    fz_catch(ctx)
    {
        ky_document_free_outline(list.items, list.count);
        list.items = NULL;
        list.count = 0;
        result = -1;
    }
    if (result == 0) {
        *entries = list.items;
        result = list.count;
    }
    return result;
}

void ky_document_free_outline(ky_outline_entry *entries, int count)
{
    int i;
    if (!entries)
        return;
    for (i = 0; i < count; i++) {
        free(entries[i].title);
        free(entries[i].uri);
    }
    free(entries);
}
