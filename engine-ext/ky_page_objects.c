#include "ky_page_objects.h"
#include "ky_xref.h"
#include "ky_object_cache.h"

#include <limits.h>

int ky_collect_page_objects(fz_context *ctx, pdf_document *pdf, pdf_obj **pages, int count)
{
    enum { max_depth = 64 };
    pdf_obj *nodes[max_depth];
    int next[max_depth];
    int depth = 0;
    int found = 0;
    int visits = 0;
    const int max_visits = 4 * count + 64;
    fz_var(found);
    fz_try(ctx)
    {
        nodes[0] = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        next[0] = 0;
        depth = nodes[0] ? 1 : 0;
        while (depth > 0 && found >= 0)
        {
            pdf_obj *node = nodes[depth - 1];
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            pdf_obj *kid;
            if (next[depth - 1] >= pdf_array_len(ctx, kids))
            {
                --depth;
                continue;
            }
            kid = pdf_array_get(ctx, kids, next[depth - 1]++);
            // Loops and absurd trees end the walk: the engine's look-up copes.
            if (++visits > max_visits)
                found = -1;
            else if (pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Pages))
                     || (!pdf_dict_get(ctx, kid, PDF_NAME(Type)) && pdf_is_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids)))))
            {
                if (depth == max_depth)
                    found = -1;
                else
                {
                    nodes[depth] = kid;
                    next[depth] = 0;
                    ++depth;
                }
            }
            else if (pdf_is_dict(ctx, kid))
            {
                if (found == count)
                    found = -1;
                else
                    pages[found++] = kid;
            }
        }
    }
    fz_catch(ctx)
        found = -1;
    return found == count;
}

// Page tree nodes nested deeper than this are not followed; real trees have a
// handful of levels.
enum { max_tree_depth = 64 };

int ky_is_page_tree_node(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    return pdf_name_eq(ctx, type, PDF_NAME(Pages)) || (!type && pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Kids))));
}

// How the engine's look-up tells a node from a page.
static int engine_takes_for_node(fz_context *ctx, pdf_obj *kid)
{
    pdf_obj *type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    if (type)
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    return pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

// Lets the document's parsed objects go every so many entries of a walk, when
// release is set; the walk keeps what it still reads.
enum { release_every = 1024 };

static pdf_obj *lookup_page_bounded(fz_context *ctx, pdf_document *pdf, int needle, int budget, int *steps,
                                    int release, int *is_page)
{
    pdf_obj *hit = NULL;
    pdf_obj *held = NULL;
    pdf_obj *held_kids = NULL;
    int used = 0;
    fz_var(hit);
    fz_var(held);
    fz_var(held_kids);
    fz_var(used);
    fz_try(ctx)
    {
        pdf_obj *node = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        int skip = needle;
        int depth = 0;
        while (node && !hit && needle >= 0)
        {
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            const int len = pdf_array_len(ctx, kids);
            pdf_obj *next = NULL;
            int i;
            if (++depth > max_tree_depth)
                break;
            if (release)
            {
                // The node, and with it its /Kids, stays while what it lists is
                // let go. The new holds come first: node may be an entry of
                // the /Kids held so far.
                pdf_obj *was = held;
                pdf_obj *was_kids = held_kids;
                node = pdf_resolve_indirect(ctx, node);
                held = pdf_keep_obj(ctx, node);
                held_kids = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, kids));
                kids = held_kids;
                pdf_drop_obj(ctx, was_kids);
                pdf_drop_obj(ctx, was);
            }
            for (i = 0; i < len && !hit && !next; ++i)
            {
                pdf_obj *kid = pdf_array_get(ctx, kids, i);
                if (++used > budget)
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page look-up out of steps");
                if (release && used % release_every == 0)
                    ky_document_release_objects_if_many(ctx, &pdf->super);
                if (engine_takes_for_node(ctx, kid))
                {
                    const int count = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
                    // A node that claims fewer than no pages lies: the walk
                    // of the whole tree decides.
                    if (count < 0)
                        fz_throw(ctx, FZ_ERROR_GENERIC, "page look-up meets a negative count");
                    if (skip < count)
                        next = kid;
                    else
                        skip -= count;
                }
                else if (skip > 0)
                    skip--;
                else if (kid)
                    hit = kid;
                else
                    // The engine would try this node again without end.
                    fz_throw(ctx, FZ_ERROR_GENERIC, "page look-up meets a null page");
            }
            node = next;
        }
        // Told while what was found is still held.
        if (is_page)
            *is_page = pdf_is_dict(ctx, hit) && !ky_is_page_tree_node(ctx, hit);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, held_kids);
        pdf_drop_obj(ctx, held);
    }
    fz_catch(ctx)
        hit = NULL;
    if (steps)
        *steps = used;
    return hit;
}

pdf_obj *ky_lookup_page_bounded(fz_context *ctx, pdf_document *pdf, int needle, int budget, int *steps)
{
    return lookup_page_bounded(ctx, pdf, needle, budget, steps, 0, NULL);
}

int ky_page_found_bounded(fz_context *ctx, pdf_document *pdf, int needle, int budget)
{
    int found = 0;
    // What the look-up returns may be gone once it let go of its holds.
    if (!lookup_page_bounded(ctx, pdf, needle, budget, NULL, 1, &found))
        return 0;
    return found;
}

// A node the engine's look-up would take for a page, or a page it would take
// for a node, makes the engine's view of the tree differ from ours.
static int engine_agrees_on_node(fz_context *ctx, pdf_obj *kid)
{
    if (pdf_dict_get(ctx, kid, PDF_NAME(Type)))
        return 1;
    return !pdf_dict_get(ctx, kid, PDF_NAME(Kids)) || !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

static int walk_page_tree_once(fz_context *ctx, pdf_document *pdf, int limit, pdf_obj **pages, int *sound,
                               int release)
{
    pdf_obj *nodes[max_tree_depth];
    int next[max_tree_depth];
    int first_page[max_tree_depth];
    pdf_obj **seen = NULL;
    int seen_count = 0;
    int seen_capacity = 64;
    int depth = 0;
    int count = 0;
    int agrees = 1;
    int entries = 0;
    fz_var(seen);
    fz_var(seen_count);
    fz_var(seen_capacity);
    fz_var(count);
    fz_var(agrees);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        seen = fz_malloc_array(ctx, seen_capacity, pdf_obj *);
        if (pdf_is_dict(ctx, root))
        {
            pdf_mark_obj(ctx, root);
            // The engine climbs /Parent from the node it inserts a page into
            // or deletes one from, counting the page on every node it meets:
            // the root has none, and each node's is the node listing it.
            if (pdf_dict_get(ctx, root, PDF_NAME(Parent)))
                agrees = 0;
            // Nodes met are held: letting parsed objects go would otherwise
            // take their marks with them.
            seen[seen_count++] = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, root));
            // The path holds the nodes themselves, not references to them
            // that live in objects which may be let go.
            nodes[0] = seen[seen_count - 1];
            next[0] = 0;
            first_page[0] = 0;
            depth = 1;
        }
        else
            agrees = 0;
        while (depth > 0)
        {
            pdf_obj *node = nodes[depth - 1];
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            pdf_obj *kid;
            if (next[depth - 1] >= pdf_array_len(ctx, kids))
            {
                // Every page below the node has been met: its /Count is what
                // the engine's look-up steps by.
                if (pdf_dict_get_int(ctx, node, PDF_NAME(Count)) != count - first_page[depth - 1])
                    agrees = 0;
                depth--;
                continue;
            }
            kid = pdf_array_get(ctx, kids, next[depth - 1]++);
            if (release && ++entries % release_every == 0)
            {
                ky_document_release_objects_if_many(ctx, &pdf->super);
                kid = pdf_array_get(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)), next[depth - 1] - 1);
            }
            if (!pdf_is_dict(ctx, kid))
            {
                // A null entry is no page, and the engine's look-up that
                // lands on it goes round its node for ever. Nor is a number,
                // a name or an array, which the engine's look-up counts as
                // one, with a warning for every look-up that passes it: a
                // damaged tree of hundreds of them is no document of
                // hundreds of pages.
                agrees = 0;
            }
            else if (!ky_is_page_tree_node(ctx, kid))
            {
                if (count == limit)
                {
                    agrees = 0;
                    break;
                }
                if (pages)
                    pages[count] = kid;
                count++;
                if (!engine_agrees_on_node(ctx, kid))
                    agrees = 0;
            }
            else if (depth == max_tree_depth || pdf_obj_marked(ctx, kid))
            {
                // A loop, a node listed twice (which would multiply the pages
                // below it) or one nested too deep adds nothing.
                agrees = 0;
            }
            else
            {
                if (seen_count == seen_capacity)
                {
                    seen = fz_realloc_array(ctx, seen, seen_capacity * 2, pdf_obj *);
                    seen_capacity *= 2;
                }
                pdf_mark_obj(ctx, kid);
                seen[seen_count++] = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, kid));
                // A /Parent that names another object, or one not in the file
                // (which the next object added would become), sends that climb
                // astray or round a ring.
                if (!pdf_is_indirect(ctx, kid) || pdf_resolve_indirect(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Parent))) != node)
                    agrees = 0;
                nodes[depth] = seen[seen_count - 1];
                next[depth] = 0;
                first_page[depth] = count;
                depth++;
            }
        }
    }
    fz_always(ctx)
    {
        while (seen_count > 0)
        {
            pdf_unmark_obj(ctx, seen[--seen_count]);
            pdf_drop_obj(ctx, seen[seen_count]);
        }
        fz_free(ctx, seen);
    }
    fz_catch(ctx)
    {
        count = -1;
        agrees = 0;
    }
    if (sound)
        *sound = agrees;
    return count;
}

// An object that is not where the file's table of objects says sends the
// engine to repair the file, in the middle of the walk: from then on every
// object is read from where the repair found it, which may be another
// definition of it further on, and another tree. What the walk met before is
// no longer the document's, so the walk starts again on the repaired file
// (the engine repairs a file once).
static int walk_page_tree(fz_context *ctx, pdf_document *pdf, int limit, pdf_obj **pages, int *sound, int release)
{
    const int repaired = pdf_was_repaired(ctx, pdf);
    const int count = walk_page_tree_once(ctx, pdf, limit, pages, sound, release);
    if (repaired || !pdf_was_repaired(ctx, pdf))
        return count;
    return walk_page_tree_once(ctx, pdf, limit, pages, sound, release);
}

int ky_walk_page_tree(fz_context *ctx, pdf_document *pdf, int limit, pdf_obj **pages, int *sound)
{
    return walk_page_tree(ctx, pdf, limit, pages, sound, 0);
}

int ky_walk_page_tree_letting_go(fz_context *ctx, pdf_document *pdf, int limit, int *sound)
{
    return walk_page_tree(ctx, pdf, limit, NULL, sound, 1);
}

// What the page takes from the nodes above it, put on the page itself. The
// engine's own copy throws on a /Parent chain that goes round, which is one
// of the faults the rebuild mends: here the climb stops after the depth of
// any tree the walk follows.
static void take_inherited_items(fz_context *ctx, pdf_obj *page)
{
    static pdf_obj *const keys[] = { PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate) };
    size_t k;
    for (k = 0; k < sizeof keys / sizeof *keys; ++k)
    {
        pdf_obj *node = pdf_dict_get(ctx, page, PDF_NAME(Parent));
        int depth;
        if (pdf_dict_get(ctx, page, keys[k]))
            continue;
        for (depth = 0; node && depth < max_tree_depth; ++depth)
        {
            pdf_obj *value = pdf_dict_get(ctx, node, keys[k]);
            if (value)
            {
                pdf_dict_put(ctx, page, keys[k], value);
                break;
            }
            node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
        }
    }
}

// The length of the file the document reads; the engine seeks before each
// read, and the position is put back all the same.
static int64_t file_length(fz_context *ctx, pdf_document *pdf)
{
    int64_t at;
    int64_t length;
    if (!pdf->file)
        return 0;
    at = fz_tell(ctx, pdf->file);
    fz_seek(ctx, pdf->file, 0, SEEK_END);
    length = fz_tell(ctx, pdf->file);
    fz_seek(ctx, pdf->file, at, SEEK_SET);
    return length;
}

int ky_flatten_page_tree(fz_context *ctx, pdf_document *pdf, int limit)
{
    pdf_obj **pages = NULL;
    pdf_obj *kids = NULL;
    int count = -1;
    int kept = 0;
    int i = 0;
    int repeats = 0;
    int max_repeats;
    int copies = 0;
    int first_copy;
    int64_t length;
    pdf_obj *copy = NULL;
    if (limit <= 0)
        return 0;
    fz_var(copy);
    fz_var(kept);
    fz_var(copies);
    fz_var(pages);
    fz_var(kids);
    fz_var(count);
    fz_var(i);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        pages = fz_malloc_array(ctx, limit, pdf_obj *);
        count = ky_walk_page_tree(ctx, pdf, limit, pages, NULL);
        if (count < 0 || !pdf_is_dict(ctx, root))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page tree cannot be read");
        // Pages listed again are counted first: the cross-reference table
        // grows once for all their copies, and no more of them are made
        // than the file's bytes could list.
        for (i = 0; i < count; ++i)
        {
            if (pdf_is_dict(ctx, pages[i]) && pdf_is_indirect(ctx, pages[i]) && pdf_mark_obj(ctx, pages[i]))
                repeats++;
        }
        for (i = 0; i < count; ++i)
            pdf_unmark_obj(ctx, pages[i]);
        length = file_length(ctx, pdf);
        max_repeats = length / KY_BYTES_PER_LISTED_PAGE < INT_MAX ? (int)(length / KY_BYTES_PER_LISTED_PAGE) : INT_MAX;
        repeats = fz_mini(repeats, max_repeats);
        first_copy = pdf_xref_len(ctx, pdf);
        if (repeats > 0)
            pdf_get_incremental_xref_entry(ctx, pdf, first_copy + repeats - 1);
        kids = pdf_new_array(ctx, pdf, count);
        for (i = 0; i < count; ++i)
        {
            if (!pdf_is_dict(ctx, pages[i]))
                pdf_array_push(ctx, kids, pages[i]);
            else if (pdf_is_indirect(ctx, pages[i]) && pdf_obj_marked(ctx, pages[i]))
            {
                // A page listed again becomes a page of its own, as other
                // tools make it, without the first one's annotations.
                if (copies == repeats)
                    continue;
                copy = pdf_copy_dict(ctx, pages[i]);
                pdf_dict_del(ctx, copy, PDF_NAME(Annots));
                if (engine_takes_for_node(ctx, copy))
                    pdf_dict_put(ctx, copy, PDF_NAME(Type), PDF_NAME(Page));
                pdf_update_object(ctx, pdf, first_copy + copies, copy);
                pdf_drop_obj(ctx, copy);
                copy = NULL;
                pdf_array_push_drop(ctx, kids, pdf_new_indirect(ctx, pdf, first_copy + copies, 0));
                copies++;
            }
            else
            {
                // What a page took from the nodes above it is copied onto it
                // before those nodes leave its path.
                pdf_mark_obj(ctx, pages[i]);
                take_inherited_items(ctx, pages[i]);
                // An entry the engine would step over as an empty node is
                // told to be the page it is counted as.
                if (engine_takes_for_node(ctx, pages[i]))
                    pdf_dict_put(ctx, pages[i], PDF_NAME(Type), PDF_NAME(Page));
                ky_dict_put_own_ref(ctx, pages[i], PDF_NAME(Parent), root);
                pdf_array_push(ctx, kids, pages[i]);
            }
        }
        kept = pdf_array_len(ctx, kids);
        pdf_dict_del(ctx, root, PDF_NAME(Parent));
        pdf_dict_put(ctx, root, PDF_NAME(Kids), kids);
        pdf_dict_put_int(ctx, root, PDF_NAME(Count), kept);
    }
    fz_always(ctx)
    {
        for (i = 0; pages && i < count; ++i)
            pdf_unmark_obj(ctx, pages[i]);
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, kids);
        fz_free(ctx, pages);
    }
    fz_catch(ctx)
        count = -1;
    return count < 0 ? -1 : kept;
}
