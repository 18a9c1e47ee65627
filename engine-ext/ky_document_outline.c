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

/* The page and place an entry leads to; -1 when it leads outside the
   document or its destination cannot be read. */
static void resolve_target(fz_context *ctx, fz_document *doc, ky_outline_entry *entry, const char *uri)
{
    entry->page = -1;
    if (!uri || !*uri || fz_is_external_link(ctx, uri))
        return;
    fz_try(ctx)
    {
        float x = 0, y = 0;
        fz_location location = fz_resolve_link(ctx, doc, uri, &x, &y);
        entry->page = fz_page_number_from_location(ctx, doc, location);
        entry->x = x;
        entry->y = y;
    }
    fz_catch(ctx)
    {
        entry->page = -1;
        fz_warn(ctx, "outline entry with an unreadable destination");
    }
}

static void append_item(fz_context *ctx, fz_document *doc, fz_outline_item *item, int depth, outline_list *list)
{
    ky_outline_entry *entry = new_entry(ctx, list);
    entry->depth = depth;
    entry->is_open = item->is_open;
    entry->title = copy_text(ctx, item->title);
    entry->uri = copy_text(ctx, item->uri);
    resolve_target(ctx, doc, entry, item->uri);
}

/* Depth first, parents before children, straight from the engine's outline
   iterator into our own list. The engine's tree builder loses a node when an
   entry fails to read halfway; here every entry belongs to the list from the
   moment it exists, so a failure frees all of them. */
static void append_from_iterator(fz_context *ctx, fz_document *doc, fz_outline_iterator *iter, outline_list *list)
{
    int depth = 0;
    fz_outline_item *item = fz_outline_iterator_item(ctx, iter);
    for (;;) {
        int down;
        if (item)
            append_item(ctx, doc, item, depth, list);
        down = item && depth + 1 < KY_OUTLINE_MAX_DEPTH ? fz_outline_iterator_down(ctx, iter) : -1;
        if (down == 0) {
            depth++;
            item = fz_outline_iterator_item(ctx, iter);
            continue;
        }
        if (down > 0)
            fz_outline_iterator_up(ctx, iter); /* an empty place for children */
        while (fz_outline_iterator_next(ctx, iter) != 0) {
            if (depth == 0)
                return;
            if (fz_outline_iterator_up(ctx, iter) < 0)
                return;
            depth--;
        }
        item = fz_outline_iterator_item(ctx, iter);
    }
}

/* For documents without an iterator: depth first over the engine's tree. */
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

/* Whether an indirect outline item was met before; marks it met. Direct
   items cannot form a loop. */
static int seen_before(fz_context *ctx, unsigned char *seen, int count, pdf_obj *node)
{
    int num = pdf_is_indirect(ctx, node) ? pdf_to_num(ctx, node) : 0;
    int was;
    if (num <= 0 || num >= count)
        return 0;
    was = seen[num / 8] & (1 << (num % 8));
    seen[num / 8] |= 1 << (num % 8);
    return was != 0;
}

/* Whether a PDF outline stays within the depth and size our reader takes.
   Walks /First and /Next with an explicit stack; an item met twice is a
   loop, and the outline is refused at once rather than walked to the item
   limit (a loop through an unreadable object would be parsed again on every
   round). */
static int pdf_outline_is_bounded(fz_context *ctx, pdf_document *pdf)
{
    pdf_obj *parents[KY_OUTLINE_MAX_DEPTH];
    pdf_obj *node;
    unsigned char *seen = NULL;
    int count;
    int depth = 0;
    int visited = 0;
    int bounded = 1;
    fz_var(bounded);
    fz_var(seen);
    fz_try(ctx)
    {
        count = pdf_xref_len(ctx, pdf);
        seen = fz_calloc(ctx, (size_t)count / 8 + 1, 1);
        node = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Outlines/First");
        while (node && bounded) {
            pdf_obj *first = pdf_dict_get(ctx, node, PDF_NAME(First));
            if (++visited > KY_OUTLINE_MAX_ITEMS || seen_before(ctx, seen, count, node)
                || (first && depth + 1 == KY_OUTLINE_MAX_DEPTH)) {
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
    fz_always(ctx)
        fz_free(ctx, seen);
    fz_catch(ctx)
        bounded = 0;
    return bounded;
}

int ky_document_load_outline(fz_context *ctx, fz_document *doc, ky_outline_entry **entries)
{
    fz_outline *outline = NULL;
    fz_outline_iterator *iter = NULL;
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
    fz_var(iter);
    fz_var(list);
    fz_try(ctx)
    {
        iter = fz_new_outline_iterator(ctx, doc);
        if (iter) {
            append_from_iterator(ctx, doc, iter, &list);
        } else {
            outline = fz_load_outline(ctx, doc);
            append_tree(ctx, doc, outline, &list);
        }
    }
    fz_always(ctx)
    {
        fz_drop_outline_iterator(ctx, iter);
        fz_drop_outline(ctx, outline);
    }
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
