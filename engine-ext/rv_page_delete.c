#include "rv_page_delete.h"
#include "rv_page_ops.h"

#include <stdio.h>

// An outline of a hostile file may loop or nest without end: the walk visits
// at most this many entries.
enum { MAX_OUTLINE_ENTRIES = 100000 };

static int is_deleted(fz_context *ctx, pdf_obj *page, pdf_obj **deleted, int count)
{
	int num = pdf_to_num(ctx, page);
	int k;
	if (num <= 0)
		return 0;
	for (k = 0; k < count; ++k)
		if (pdf_to_num(ctx, deleted[k]) == num)
			return 1;
	return 0;
}

// The page a destination array names is a deleted one.
static int dest_is_deleted(fz_context *ctx, pdf_obj *dest, pdf_obj **deleted, int count)
{
	return pdf_is_array(ctx, dest) && is_deleted(ctx, pdf_array_get(ctx, dest, 0), deleted, count);
}

static void forget_deleted_dest(fz_context *ctx, pdf_obj *item, pdf_obj **deleted, int count)
{
	pdf_obj *action = pdf_dict_get(ctx, item, PDF_NAME(A));
	if (dest_is_deleted(ctx, pdf_dict_get(ctx, item, PDF_NAME(Dest)), deleted, count))
		pdf_dict_del(ctx, item, PDF_NAME(Dest));
	if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))
		&& dest_is_deleted(ctx, pdf_dict_get(ctx, action, PDF_NAME(D)), deleted, count))
		pdf_dict_del(ctx, item, PDF_NAME(A));
}

// Walks the outline depth first with a stack of its own: every entry's
// children (First) and next sibling (Next).
static void clean_outline(fz_context *ctx, pdf_document *doc, pdf_obj **deleted, int count)
{
	pdf_obj **stack = NULL;
	int size = 0;
	int capacity = 0;
	int visited = 0;
	pdf_obj *first = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Outlines/First");

	fz_var(stack);
	fz_try(ctx)
	{
		if (pdf_is_dict(ctx, first))
		{
			capacity = 64;
			stack = fz_malloc_array(ctx, capacity, pdf_obj *);
			stack[size++] = first;
		}
		while (size > 0 && visited++ < MAX_OUTLINE_ENTRIES)
		{
			pdf_obj *item = stack[--size];
			pdf_obj *next = pdf_dict_get(ctx, item, PDF_NAME(Next));
			pdf_obj *child = pdf_dict_get(ctx, item, PDF_NAME(First));
			forget_deleted_dest(ctx, item, deleted, count);
			if (size + 2 > capacity)
			{
				stack = fz_realloc_array(ctx, stack, capacity * 2, pdf_obj *);
				capacity *= 2;
			}
			if (pdf_is_dict(ctx, next))
				stack[size++] = next;
			if (pdf_is_dict(ctx, child))
				stack[size++] = child;
		}
	}
	fz_always(ctx)
		fz_free(ctx, stack);
	fz_catch(ctx)
		fprintf(stderr, "rv_delete_pages: outline left as it was: %s\n", fz_caught_message(ctx));
}

// A named destination: its array, or the /D of its dictionary.
static pdf_obj *destination_of(fz_context *ctx, pdf_obj *named)
{
	return pdf_is_dict(ctx, named) ? pdf_dict_get(ctx, named, PDF_NAME(D)) : named;
}

// Drops from a name tree node and its kids the names of deleted pages.
static void forget_names_in(fz_context *ctx, pdf_obj *node, pdf_obj **deleted, int count, int depth, int *visited)
{
	pdf_obj *names = pdf_dict_get(ctx, node, PDF_NAME(Names));
	pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
	int i;

	if (depth > 32 || !pdf_is_dict(ctx, node))
		return;
	for (i = pdf_array_len(ctx, names) - 2; i >= 0 && *visited < MAX_OUTLINE_ENTRIES; i -= 2)
	{
		++*visited;
		if (dest_is_deleted(ctx, destination_of(ctx, pdf_array_get(ctx, names, i + 1)), deleted, count))
		{
			pdf_array_delete(ctx, names, i + 1);
			pdf_array_delete(ctx, names, i);
		}
	}
	for (i = 0; i < pdf_array_len(ctx, kids) && *visited < MAX_OUTLINE_ENTRIES; ++i)
	{
		++*visited;
		forget_names_in(ctx, pdf_array_get(ctx, kids, i), deleted, count, depth + 1, visited);
	}
}

// Named destinations of deleted pages go: the engine would refuse the whole
// outline of a document whose entries go to a page by its name. Entries and
// links that named them stay, going nowhere.
static void forget_deleted_names(fz_context *ctx, pdf_document *doc, pdf_obj **deleted, int count)
{
	int visited = 0;

	fz_try(ctx)
	{
		pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
		pdf_obj *by_name = pdf_dict_get(ctx, root, PDF_NAME(Dests));
		int i;
		forget_names_in(ctx, pdf_dict_getp(ctx, root, "Names/Dests"), deleted, count, 0, &visited);
		// The older form: a dictionary of names in the catalog.
		for (i = pdf_dict_len(ctx, by_name) - 1; i >= 0 && visited++ < MAX_OUTLINE_ENTRIES; --i)
			if (dest_is_deleted(ctx, destination_of(ctx, pdf_dict_get_val(ctx, by_name, i)), deleted, count))
				pdf_dict_del(ctx, by_name, pdf_dict_get_key(ctx, by_name, i));
	}
	fz_catch(ctx)
		fprintf(stderr, "rv_delete_pages: named destinations left as they were: %s\n", fz_caught_message(ctx));
}

int rv_delete_pages(fz_context *ctx, pdf_document *doc, int first, int last)
{
	pdf_obj **deleted = NULL;
	int count = 0;
	int done = 0;
	int page = last;

	if (!ctx || !doc || first < 0 || last < first)
		return -1;

	fz_var(deleted);
	fz_var(count);
	fz_var(done);
	fz_var(page);
	fz_try(ctx)
	{
		if (last >= pdf_count_pages(ctx, doc))
			fz_throw(ctx, FZ_ERROR_GENERIC, "page %d out of range", last);
		deleted = fz_malloc_array(ctx, last - first + 1, pdf_obj *);
		for (; page >= first; --page)
		{
			deleted[count] = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, doc, page));
			++count;
			rv_check_page_parents(ctx, doc, page);
			pdf_delete_page(ctx, doc, page);
			++done;
		}
	}
	fz_catch(ctx)
		fprintf(stderr, "rv_delete_pages: page %d: %s\n", page, fz_caught_message(ctx));

	if (done > 0)
	{
		clean_outline(ctx, doc, deleted, done);
		forget_deleted_names(ctx, doc, deleted, done);
	}
	while (count > 0)
		pdf_drop_obj(ctx, deleted[--count]);
	fz_free(ctx, deleted);
	return done > 0 ? done : -1;
}
