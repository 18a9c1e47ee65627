#include "ky_page_leftovers.h"

#include "ky_page_objects.h"

#include <stdio.h>
#include <stdlib.h>

// A damaged or hostile document may list one field array under many fields,
// nest its outline or its names without end, or hold more references than it
// has objects: every walk here is bounded.
enum
{
	MAX_FIELD_DEPTH = 32,
	MAX_FIELD_STEPS = 100000,
	MAX_NAME_STEPS = 100000,
	MAX_SWEEP_STEPS = 20000000,
};

// A sorted set of object numbers.
typedef struct
{
	int *nums;
	int len;
	int cap;
} num_set;

static void set_add(fz_context *ctx, num_set *set, int num)
{
	if (num <= 0)
		return;
	if (set->len == set->cap)
	{
		int cap = set->cap ? set->cap * 2 : 32;
		set->nums = fz_realloc_array(ctx, set->nums, cap, int);
		set->cap = cap;
	}
	set->nums[set->len++] = num;
}

static int compare_nums(const void *a, const void *b)
{
	int x = *(const int *)a, y = *(const int *)b;
	return x < y ? -1 : x > y;
}

static void set_sort(num_set *set)
{
	if (set->len > 1)
		qsort(set->nums, set->len, sizeof *set->nums, compare_nums);
}

static int set_has(const num_set *set, int num)
{
	return num > 0 && set->len > 0 && bsearch(&num, set->nums, set->len, sizeof num, compare_nums) != NULL;
}

static int set_has_ref(fz_context *ctx, const num_set *set, pdf_obj *obj)
{
	return pdf_is_indirect(ctx, obj) && set_has(set, pdf_to_num(ctx, obj));
}

typedef struct
{
	num_set pages;  // the pages gone
	num_set annots; // their annotations that no page kept lists
	num_set kept;   // the annotations of the pages kept
	num_set fields; // field nodes taken off the form
} leftovers;

static void leftovers_free(fz_context *ctx, leftovers *left)
{
	fz_free(ctx, left->pages.nums);
	fz_free(ctx, left->annots.nums);
	fz_free(ctx, left->kept.nums);
	fz_free(ctx, left->fields.nums);
}

static int is_gone(fz_context *ctx, const leftovers *left, pdf_obj *obj)
{
	return set_has_ref(ctx, &left->pages, obj) || set_has_ref(ctx, &left->annots, obj);
}

// The document's page objects in order, in a new array (borrowed objects);
// *total gets their number.
static pdf_obj **page_objects(fz_context *ctx, pdf_document *doc, int *total)
{
	pdf_obj **pages;
	int i;

	*total = pdf_count_pages(ctx, doc);
	pages = fz_malloc_array(ctx, *total > 0 ? *total : 1, pdf_obj *);
	fz_try(ctx)
	{
		if (!ky_collect_page_objects(ctx, doc, pages, *total))
			for (i = 0; i < *total; ++i)
				pages[i] = pdf_lookup_page_obj(ctx, doc, i);
	}
	fz_catch(ctx)
	{
		fz_free(ctx, pages);
		fz_rethrow(ctx);
	}
	return pages;
}

// Collects the annotations the pages kept list, and then those of the pages
// gone that none of them lists.
static void collect_annotations(fz_context *ctx, pdf_document *doc, pdf_obj **gone, int count, leftovers *left)
{
	int total = 0;
	pdf_obj **pages = page_objects(ctx, doc, &total);
	int i, k;

	fz_try(ctx)
	{
		for (i = 0; i < total; ++i)
		{
			pdf_obj *annots = pdf_dict_get(ctx, pages[i], PDF_NAME(Annots));
			for (k = 0; k < pdf_array_len(ctx, annots); ++k)
				set_add(ctx, &left->kept, pdf_to_num(ctx, pdf_array_get(ctx, annots, k)));
		}
	}
	fz_always(ctx)
		fz_free(ctx, pages);
	fz_catch(ctx)
		fz_rethrow(ctx);
	set_sort(&left->kept);

	for (i = 0; i < count; ++i)
	{
		pdf_obj *annots = pdf_dict_get(ctx, gone[i], PDF_NAME(Annots));
		for (k = 0; k < pdf_array_len(ctx, annots); ++k)
		{
			int num = pdf_to_num(ctx, pdf_array_get(ctx, annots, k));
			if (!set_has(&left->kept, num))
				set_add(ctx, &left->annots, num);
		}
	}
	set_sort(&left->annots);
}

// Whether a terminal field node is a widget of a page gone: one of its
// annotations, or a widget that names it as its page and that no page kept
// lists.
static int is_widget_gone(fz_context *ctx, const leftovers *left, pdf_obj *node)
{
	if (set_has_ref(ctx, &left->annots, node))
		return 1;
	return set_has_ref(ctx, &left->pages, pdf_dict_get(ctx, node, PDF_NAME(P)))
		&& !set_has_ref(ctx, &left->kept, node);
}

// The appearance states a button widget can show, other than Off, include
// `state`.
static int widget_has_state(fz_context *ctx, pdf_obj *widget, pdf_obj *state)
{
	return pdf_dict_get(ctx, pdf_dict_getp(ctx, widget, "AP/N"), state) != NULL;
}

// A button field whose value names a state that none of its widgets left
// can show (the chosen radio button went with its page) is left with nothing
// chosen.
static void settle_button_value(fz_context *ctx, pdf_obj *field, pdf_obj *kids)
{
	pdf_obj *value = pdf_dict_get(ctx, field, PDF_NAME(V));
	int i, n = pdf_array_len(ctx, kids);

	if (!pdf_is_name(ctx, value) || pdf_name_eq(ctx, value, PDF_NAME(Off))
		|| !pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Btn)))
		return;
	for (i = 0; i < n; ++i)
		if (widget_has_state(ctx, pdf_array_get(ctx, kids, i), value))
			return;
	pdf_dict_put(ctx, field, PDF_NAME(V), PDF_NAME(Off));
}

// Takes the widgets of pages gone out of `fields` (an array of the field
// tree), and the fields they leave without widgets.
static void prune_fields(fz_context *ctx, leftovers *left, pdf_obj *fields, int depth, int *steps)
{
	int i;

	if (depth > MAX_FIELD_DEPTH || !pdf_is_array(ctx, fields))
		return;
	for (i = pdf_array_len(ctx, fields) - 1; i >= 0; --i)
	{
		pdf_obj *field = pdf_array_get(ctx, fields, i);
		pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
		int before;
		if (++*steps > MAX_FIELD_STEPS)
			fz_throw(ctx, FZ_ERROR_GENERIC, "the form lists more fields than it holds");
		if (!pdf_is_dict(ctx, field))
			continue;
		before = pdf_array_len(ctx, kids);
		if (before > 0)
		{
			prune_fields(ctx, left, kids, depth + 1, steps);
			if (pdf_array_len(ctx, kids) == before)
				continue;
			if (pdf_array_len(ctx, kids) > 0)
			{
				settle_button_value(ctx, field, kids);
				continue;
			}
		}
		else if (!is_widget_gone(ctx, left, field))
			continue;
		set_add(ctx, &left->fields, pdf_to_num(ctx, field));
		pdf_array_delete(ctx, fields, i);
	}
}

static void prune_form(fz_context *ctx, pdf_document *doc, leftovers *left)
{
	pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
	pdf_obj *order = pdf_dict_gets(ctx, form, "CO");
	int steps = 0;
	int i;

	prune_fields(ctx, left, pdf_dict_get(ctx, form, PDF_NAME(Fields)), 0, &steps);
	set_sort(&left->fields);
	for (i = pdf_array_len(ctx, order) - 1; i >= 0; --i)
		if (set_has_ref(ctx, &left->fields, pdf_array_get(ctx, order, i)))
			pdf_array_delete(ctx, order, i);
}

// The page a destination array names is a page gone.
static int dest_is_gone(fz_context *ctx, const leftovers *left, pdf_obj *dest)
{
	return pdf_is_array(ctx, dest) && set_has_ref(ctx, &left->pages, pdf_array_get(ctx, dest, 0));
}

// A named destination: its array, or the /D of its dictionary.
static pdf_obj *destination_of(fz_context *ctx, pdf_obj *named)
{
	return pdf_is_dict(ctx, named) ? pdf_dict_get(ctx, named, PDF_NAME(D)) : named;
}

// Drops from a name tree node and its kids the names of pages gone.
static void forget_names_in(fz_context *ctx, const leftovers *left, pdf_obj *node, int depth, int *visited)
{
	pdf_obj *names = pdf_dict_get(ctx, node, PDF_NAME(Names));
	pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
	int i;

	if (depth > 32 || !pdf_is_dict(ctx, node))
		return;
	for (i = pdf_array_len(ctx, names) - 2; i >= 0 && *visited < MAX_NAME_STEPS; i -= 2)
	{
		++*visited;
		if (dest_is_gone(ctx, left, destination_of(ctx, pdf_array_get(ctx, names, i + 1))))
		{
			pdf_array_delete(ctx, names, i + 1);
			pdf_array_delete(ctx, names, i);
		}
	}
	for (i = 0; i < pdf_array_len(ctx, kids) && *visited < MAX_NAME_STEPS; ++i)
	{
		++*visited;
		forget_names_in(ctx, left, pdf_array_get(ctx, kids, i), depth + 1, visited);
	}
}

// Named destinations of pages gone go: the engine would refuse the whole
// outline of a document whose entries go to a page by its name. Entries and
// links that named them stay, going nowhere.
static void forget_names(fz_context *ctx, pdf_document *doc, const leftovers *left)
{
	pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
	pdf_obj *by_name = pdf_dict_get(ctx, root, PDF_NAME(Dests));
	int visited = 0;
	int i;

	forget_names_in(ctx, left, pdf_dict_getp(ctx, root, "Names/Dests"), 0, &visited);
	// The older form: a dictionary of names in the catalog.
	for (i = pdf_dict_len(ctx, by_name) - 1; i >= 0 && visited++ < MAX_NAME_STEPS; --i)
		if (dest_is_gone(ctx, left, destination_of(ctx, pdf_dict_get_val(ctx, by_name, i))))
			pdf_dict_del(ctx, by_name, pdf_dict_get_key(ctx, by_name, i));
}

// A value that goes to a page gone: a destination array, or a GoTo action
// with one.
static int leads_to_gone(fz_context *ctx, const leftovers *left, pdf_obj *value)
{
	if (dest_is_gone(ctx, left, value))
		return 1;
	return pdf_is_dict(ctx, value) && pdf_name_eq(ctx, pdf_dict_get(ctx, value, PDF_NAME(S)), PDF_NAME(GoTo))
		&& dest_is_gone(ctx, left, pdf_dict_get(ctx, value, PDF_NAME(D)));
}

// Every object reachable from the trailer, but through the pages and
// annotations gone, loses its references to them: a dictionary loses the
// entry that names one of them or goes to one (a link's /Dest, an outline
// entry's or a button's action, the opening view, a structure element's
// page), an array holds null in its place. Each object is visited once; when
// `reached` is given, it gets the marks of the objects visited (one byte per
// object number below pdf_xref_len, for the caller to free).
static void sweep(fz_context *ctx, pdf_document *doc, const leftovers *left, unsigned char **reached)
{
	int len = pdf_xref_len(ctx, doc);
	unsigned char *seen = NULL;
	pdf_obj **stack = NULL;
	pdf_obj *obj = NULL;
	int size = 0, capacity = 0, steps = 0;

	// The objects waiting on the stack are kept: reading a damaged object
	// may repair the document's object table under them.
	fz_var(seen);
	fz_var(stack);
	fz_var(obj);
	fz_var(size);
	fz_try(ctx)
	{
		seen = fz_calloc(ctx, len > 0 ? len : 1, 1);
		capacity = 256;
		stack = fz_malloc_array(ctx, capacity, pdf_obj *);
		stack[size++] = pdf_keep_obj(ctx, pdf_trailer(ctx, doc));
		while (size > 0)
		{
			int i, n, is_dict;
			obj = stack[--size];
			if (++steps > MAX_SWEEP_STEPS)
				fz_throw(ctx, FZ_ERROR_GENERIC, "the document holds more references than it can");
			is_dict = pdf_is_dict(ctx, obj);
			n = is_dict ? pdf_dict_len(ctx, obj) : pdf_array_len(ctx, obj);
			for (i = n - 1; i >= 0; --i)
			{
				pdf_obj *val = is_dict ? pdf_dict_get_val(ctx, obj, i) : pdf_array_get(ctx, obj, i);
				if (is_gone(ctx, left, val) || (is_dict && leads_to_gone(ctx, left, val)))
				{
					if (is_dict)
						pdf_dict_del(ctx, obj, pdf_dict_get_key(ctx, obj, i));
					else
						pdf_array_put(ctx, obj, i, PDF_NULL);
					continue;
				}
				if (pdf_is_indirect(ctx, val))
				{
					int num = pdf_to_num(ctx, val);
					if (num <= 0 || num >= len || seen[num])
						continue;
					seen[num] = 1;
					val = pdf_resolve_indirect(ctx, val);
				}
				if (!pdf_is_dict(ctx, val) && !pdf_is_array(ctx, val))
					continue;
				if (size == capacity)
				{
					stack = fz_realloc_array(ctx, stack, capacity * 2, pdf_obj *);
					capacity *= 2;
				}
				stack[size++] = pdf_keep_obj(ctx, val);
			}
			pdf_drop_obj(ctx, obj);
			obj = NULL;
		}
	}
	fz_always(ctx)
	{
		pdf_drop_obj(ctx, obj);
		while (size > 0)
			pdf_drop_obj(ctx, stack[--size]);
		fz_free(ctx, stack);
	}
	fz_catch(ctx)
	{
		fz_free(ctx, seen);
		fz_rethrow(ctx);
	}
	if (reached)
		*reached = seen;
	else
		fz_free(ctx, seen);
}

// ky_forget_pages, and the marks of the objects still reached afterwards when
// `reached` is given (null when the walk failed).
static void forget_pages(fz_context *ctx, pdf_document *doc, pdf_obj **gone, int count, unsigned char **reached)
{
	leftovers left = { { 0 } };
	int i;

	fz_var(left);
	fz_try(ctx)
	{
		for (i = 0; i < count; ++i)
			set_add(ctx, &left.pages, pdf_to_num(ctx, gone[i]));
		set_sort(&left.pages);
		collect_annotations(ctx, doc, gone, count, &left);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "ky_forget_pages: the pages' leftovers stay: %s\n", fz_caught_message(ctx));
		leftovers_free(ctx, &left);
		return;
	}
	// Each step on its own: one a damaged document defeats leaves the others.
	fz_try(ctx)
		prune_form(ctx, doc, &left);
	fz_catch(ctx)
		fprintf(stderr, "ky_forget_pages: the form fields of the pages stay: %s\n", fz_caught_message(ctx));
	fz_try(ctx)
		forget_names(ctx, doc, &left);
	fz_catch(ctx)
		fprintf(stderr, "ky_forget_pages: named destinations left as they were: %s\n", fz_caught_message(ctx));
	fz_try(ctx)
		sweep(ctx, doc, &left, reached);
	fz_catch(ctx)
		fprintf(stderr, "ky_forget_pages: references to the pages stay: %s\n", fz_caught_message(ctx));
	leftovers_free(ctx, &left);
}

void ky_forget_pages(fz_context *ctx, pdf_document *doc, pdf_obj **gone, int count)
{
	if (ctx && doc && gone && count > 0)
		forget_pages(ctx, doc, gone, count, NULL);
}

static pdf_obj *stray_pages_since(fz_context *ctx, pdf_document *doc, int first_num)
{
	int len = pdf_xref_len(ctx, doc);
	int total = 0;
	pdf_obj **pages = page_objects(ctx, doc, &total);
	num_set tree = { 0 };
	pdf_obj *strays = NULL;
	pdf_obj *ref = NULL;
	int i;

	fz_var(strays);
	fz_var(ref);
	fz_var(tree);
	fz_try(ctx)
	{
		for (i = 0; i < total; ++i)
			set_add(ctx, &tree, pdf_to_num(ctx, pages[i]));
		set_sort(&tree);
		for (i = first_num > 0 ? first_num : 1; i < len; ++i)
		{
			if (set_has(&tree, i))
				continue;
			ref = pdf_new_indirect(ctx, doc, i, 0);
			if (pdf_is_dict(ctx, ref) && pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Type)), PDF_NAME(Page)))
			{
				if (!strays)
					strays = pdf_new_array(ctx, doc, 4);
				pdf_array_push(ctx, strays, ref);
			}
			pdf_drop_obj(ctx, ref);
			ref = NULL;
		}
	}
	fz_always(ctx)
	{
		pdf_drop_obj(ctx, ref);
		fz_free(ctx, pages);
		fz_free(ctx, tree.nums);
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, strays);
		fz_rethrow(ctx);
	}
	return strays;
}

void ky_forget_stray_pages(fz_context *ctx, pdf_document *doc, int first_num)
{
	pdf_obj *strays = NULL;
	pdf_obj **gone = NULL;
	unsigned char *reached = NULL;
	int count = 0, len = 0, i;

	if (!ctx || !doc)
		return;
	fz_var(strays);
	fz_var(gone);
	fz_var(count);
	fz_var(i);
	fz_try(ctx)
	{
		strays = stray_pages_since(ctx, doc, first_num);
		count = pdf_array_len(ctx, strays);
		if (count > 0)
		{
			gone = fz_malloc_array(ctx, count, pdf_obj *);
			for (i = 0; i < count; ++i)
				gone[i] = pdf_array_get(ctx, strays, i);
		}
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "ky_forget_stray_pages: %s\n", fz_caught_message(ctx));
		count = 0;
	}
	if (count > 0)
	{
		len = pdf_xref_len(ctx, doc);
		forget_pages(ctx, doc, gone, count, &reached);
	}
	fz_free(ctx, gone);
	pdf_drop_obj(ctx, strays);
	if (!reached)
		return;
	// What the copy brought and nothing reaches now goes at once: a save that
	// appends its changes would write it all the same.
	fz_try(ctx)
		for (i = first_num > 0 ? first_num : 1; i < len; ++i)
			if (!reached[i])
				pdf_delete_object(ctx, doc, i);
	fz_always(ctx)
		fz_free(ctx, reached);
	fz_catch(ctx)
		fprintf(stderr, "ky_forget_stray_pages: %s\n", fz_caught_message(ctx));
}
