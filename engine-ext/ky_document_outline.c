#include "ky_document_outline.h"

#include <mupdf/fitz.h>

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

static void append_chain(fz_context *ctx, fz_document *doc, fz_outline *node, int depth, outline_list *list)
{
    for (; node; node = node->next) {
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
        entry->depth = depth;
        entry->page = fz_page_number_from_location(ctx, doc, node->page);
        entry->x = node->x;
        entry->y = node->y;
        entry->is_open = node->is_open;
        /* Counted before the texts are copied, so a failure frees them too. */
        list->count++;
        entry->title = copy_text(ctx, node->title);
        entry->uri = copy_text(ctx, node->uri);
        append_chain(ctx, doc, node->down, depth + 1, list);
    }
}

int ky_document_load_outline(fz_context *ctx, fz_document *doc, ky_outline_entry **entries)
{
    fz_outline *outline = NULL;
    outline_list list = {NULL, 0, 0};
    int result = 0;
    *entries = NULL;
    if (!ctx || !doc)
        return 0;
    fz_var(outline);
    fz_var(list);
    fz_try(ctx)
    {
        outline = fz_load_outline(ctx, doc);
        append_chain(ctx, doc, outline, 0, &list);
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
