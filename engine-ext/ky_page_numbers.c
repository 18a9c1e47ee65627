/*
 * Flattens the page tree into an array of object numbers, then probes pages by those numbers for
 * stamps. The walk is a depth-first descent over an explicit path, and a bitmap of the node
 * numbers met catches loops. Both functions periodically let parsed objects go, so whatever they
 * still read must be held by a reference of their own. A fault ends the walk with no array, while
 * the probe warns about a failing page and goes on to the next.
 */
#include "ky_page_numbers.h"

#include "ky_object_cache.h"
#include "ky_page_objects.h"
#include "rv_stamp_remove.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

// Page tree nodes nested deeper than this end the walk; real trees have a
// handful of levels.
enum { max_depth = 64 };
// The walk and the stamp probe let parsed objects go after this many entries.
enum { release_every = 1024 };

// A node of the walk's path, held by the walk itself so that letting parsed
// objects go leaves it, and the /Kids array read from it, in place.
typedef struct
{
    pdf_obj *node;
    pdf_obj *kids;
    // Index of the entry to read next; it moves on before a descent, so coming back to this node
    // continues with the following sibling.
    int next;
} path_step;

static void drop_path(fz_context *ctx, path_step *path, int depth)
{
    while (depth > 0) {
        --depth;
        pdf_drop_obj(ctx, path[depth].kids);
        pdf_drop_obj(ctx, path[depth].node);
    }
}

// Fills the slot at depth; the caller raises its depth only after this returns, so drop_path reads
// filled slots only.
static void push_node(fz_context *ctx, path_step *path, int depth, pdf_obj *node)
{
    path[depth].node = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, node));
    path[depth].kids = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids))));
    path[depth].next = 0;
}

int ky_page_numbers(fz_context *ctx, fz_document *doc, int limit, int **numbers, ky_walk_stop stop, void *opaque)
{
    pdf_document *pdf = NULL;
    path_step path[max_depth];
    unsigned char *met = NULL;
    int *found = NULL;
    int depth = 0;
    int count = 0;
    int capacity = 0;
    int entries = 0;
    int objects = 0;
    *numbers = NULL;
    if (!ctx || !doc || limit <= 0)
        return -1;
    fz_var(met);
    fz_var(found);
    fz_var(depth);
    fz_var(count);
    fz_var(capacity);
    fz_try(ctx)
    {
        pdf_obj *root;
        pdf = pdf_document_from_fz_document(ctx, doc);
        if (!pdf)
            fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF document");
        root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        if (!pdf_is_dict(ctx, root))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no page tree");
        // Read once, as the bound for every bitmap access. With 20 objects the map takes 20 / 8 +
        // 1 = 3 bytes, and number 19 is bit 3 of byte 2.
        objects = pdf_xref_len(ctx, pdf);
        // One bit for every object number: the nodes met so far.
        met = fz_calloc(ctx, (size_t)objects / 8 + 1, 1);
        // The root is marked too, so a kid that points back to it is caught.
        if (pdf_is_indirect(ctx, root)) {
            const int num = pdf_to_num(ctx, root);
            if (num > 0 && num < objects)
                met[num / 8] |= (unsigned char)(1 << (num % 8));
        }
        push_node(ctx, path, 0, root);
        depth = 1;
        while (depth > 0) {
            path_step *step = &path[depth - 1];
            pdf_obj *kid;
            int num;
            if (step->next >= pdf_array_len(ctx, step->kids)) {
                // Lowered before the drops, so the cleanup below doesn't drop this level again.
                --depth;
                pdf_drop_obj(ctx, step->kids);
                pdf_drop_obj(ctx, step->node);
                continue;
            }
            kid = pdf_array_get(ctx, step->kids, step->next++);
            // A direct object gets 0: as a node it is followed unmarked, bounded by depth alone,
            // and as a page it is refused.
            num = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
            if (ky_is_page_tree_node(ctx, kid)) {
                if (num > 0 && num < objects && (met[num / 8] & (1 << (num % 8))))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page tree node met twice");
                if (depth == max_depth)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page tree too deep");
                if (num > 0 && num < objects)
                    met[num / 8] |= (unsigned char)(1 << (num % 8));
                push_node(ctx, path, depth, kid);
                ++depth;
            } else if (kid) {
                if (num <= 0)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page is no numbered object");
                if (count == limit)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "too many pages");
                if (count == capacity) {
                    // Doubling stops at limit, which also keeps it from overflowing: a limit of
                    // 5000 gives 1024, 2048, 4096, then 5000.
                    const int grown = capacity ? (capacity < limit / 2 ? capacity * 2 : limit) : 1024;
                    found = fz_realloc_array(ctx, found, grown, int);
                    capacity = grown;
                }
                found[count++] = num;
            }
            // Nodes and pages both count here. kid isn't read after this point, so it may go with
            // the released objects.
            if (++entries % release_every == 0) {
                if (stop && stop(opaque))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page walk stopped");
                ky_document_release_objects_if_many(ctx, doc);
            }
        }
    }
    fz_always(ctx)
    {
        // A finished walk has depth 0 here; after an error this drops the levels still open.
        drop_path(ctx, path, depth);
        fz_free(ctx, met);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, found);
        return -1;
    }
    *numbers = found;
    // A tree without pages returns 0 and leaves *numbers null.
    return count;
}

int ky_find_stamps_numbered(fz_context *ctx, fz_document *doc, const int *numbers, int count, int wanted)
{
    pdf_document *pdf = NULL;
    int found = 0;
    int i;
    if (!ctx || !doc || !numbers)
        return 0;
    fz_try(ctx)
        pdf = pdf_document_from_fz_document(ctx, doc);
    fz_catch(ctx)
        return 0;
    if (!pdf)
        return 0;
    fz_var(found);
    // Ends early once every wanted bit is found.
    for (i = 0; i < count && (wanted & ~found); ++i) {
        pdf_obj *page = NULL;
        fz_var(page);
        fz_try(ctx)
        {
            page = pdf_load_object(ctx, pdf, numbers[i]);
            // Only kinds still missing are searched: wanted 3 with found 1 asks for 2. If the call
            // throws, found keeps its earlier bits.
            found |= rv_find_stamps_on_page(ctx, page, i, wanted & ~found);
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, page);
        fz_catch(ctx)
            fz_warn(ctx, "stamp probe, page object %d: %s", numbers[i], fz_caught_message(ctx));
        if ((i + 1) % release_every == 0)
            ky_document_release_objects_if_many(ctx, doc);
    }
    ky_document_release_objects_if_many(ctx, doc);
    return found;
}
