#include "rv_page_copy.h"
#include "ky_page_leftovers.h"
#include "ky_page_objects.h"
#include "rv_page_ops.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Field trees deeper than this are treated as damaged (or cyclic). */
enum { MAX_FIELD_DEPTH = 32 };

struct rv_page_copy
{
	pdf_document *dst;
	pdf_document *src;
	pdf_graft_map *map;

	/* Source field nodes already copied and their copies in the target. */
	int *node_src;
	pdf_obj **node_dst;
	int node_len, node_cap;

	/* Top-level fields of the copied widgets, to register at the end. */
	pdf_obj *tops;

	/* The locks of the source's signed signature fields (source objects),
	   found when the first field is copied. */
	pdf_obj *locks;

	/* The length of the target's object table when the copy began. */
	int first_num;
};

rv_page_copy *rv_page_copy_begin(fz_context *ctx, pdf_document *dst, pdf_document *src, pdf_graft_map *map)
{
	rv_page_copy *copy = fz_malloc_struct(ctx, rv_page_copy);
	copy->dst = dst;
	copy->src = src;
	copy->map = map;
	fz_try(ctx)
	{
		copy->first_num = pdf_xref_len(ctx, dst);
		copy->tops = pdf_new_array(ctx, dst, 4);
	}
	fz_catch(ctx)
	{
		fz_free(ctx, copy);
		fz_rethrow(ctx);
	}
	return copy;
}

void rv_page_copy_end(fz_context *ctx, rv_page_copy *copy)
{
	int i;

	if (!copy)
		return;
	for (i = 0; i < copy->node_len; ++i)
		pdf_drop_obj(ctx, copy->node_dst[i]);
	fz_free(ctx, copy->node_src);
	fz_free(ctx, copy->node_dst);
	pdf_drop_obj(ctx, copy->tops);
	pdf_drop_obj(ctx, copy->locks);
	fz_free(ctx, copy);
}

static pdf_obj *find_node(rv_page_copy *copy, int num)
{
	int i;
	for (i = 0; i < copy->node_len; ++i)
		if (copy->node_src[i] == num)
			return copy->node_dst[i];
	return NULL;
}

static void remember_node(fz_context *ctx, rv_page_copy *copy, int num, pdf_obj *ref)
{
	if (copy->node_len == copy->node_cap)
	{
		int cap = copy->node_cap ? copy->node_cap * 2 : 16;
		copy->node_src = fz_realloc_array(ctx, copy->node_src, cap, int);
		copy->node_dst = fz_realloc_array(ctx, copy->node_dst, cap, pdf_obj *);
		copy->node_cap = cap;
	}
	copy->node_src[copy->node_len] = num;
	copy->node_dst[copy->node_len] = pdf_keep_obj(ctx, ref);
	copy->node_len++;
}

static int is_key(fz_context *ctx, pdf_obj *key, pdf_obj *const *skip)
{
	for (; *skip; ++skip)
		if (pdf_name_eq(ctx, key, *skip))
			return 1;
	return 0;
}

/* Whether an action goes to a page of the source: a GoTo whose destination
   names the page object. Grafted, it would bring that page along and, through
   its parent, the source's whole page tree; the page that would come is a copy
   of its own, not the target's page, so the action could never go anywhere
   the target shows. */
static int goes_to_a_page(fz_context *ctx, pdf_obj *action)
{
	pdf_obj *dest = pdf_dict_get(ctx, action, PDF_NAME(D));
	return pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))
		&& pdf_is_array(ctx, dest) && pdf_is_indirect(ctx, pdf_array_get(ctx, dest, 0));
}

/* The additional actions of an annotation or a field without those that go
   to a page, grafted into the target; null when none is left. */
static pdf_obj *graft_additional_actions(fz_context *ctx, rv_page_copy *copy, pdf_obj *actions)
{
	pdf_obj *result = pdf_new_dict(ctx, copy->dst, pdf_dict_len(ctx, actions));
	fz_try(ctx)
	{
		int i, n = pdf_dict_len(ctx, actions);
		for (i = 0; i < n; ++i)
		{
			pdf_obj *action = pdf_dict_get_val(ctx, actions, i);
			if (!goes_to_a_page(ctx, action))
				pdf_dict_put_drop(ctx, result, pdf_dict_get_key(ctx, actions, i), pdf_graft_mapped_object(ctx, copy->map, action));
		}
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, result);
		fz_rethrow(ctx);
	}
	if (pdf_dict_len(ctx, result) == 0)
	{
		pdf_drop_obj(ctx, result);
		return NULL;
	}
	return result;
}

/* A new target object holding the entries of `dict` other than those in
   `skip` (null-terminated), grafted into the target. Actions that go to a
   page of the source are left out. Returns a reference. */
static pdf_obj *copy_without(fz_context *ctx, rv_page_copy *copy, pdf_obj *dict, pdf_obj *const *skip)
{
	pdf_obj *result = pdf_new_dict(ctx, copy->dst, pdf_dict_len(ctx, dict));
	fz_try(ctx)
	{
		int i, n = pdf_dict_len(ctx, dict);
		for (i = 0; i < n; ++i)
		{
			pdf_obj *key = pdf_dict_get_key(ctx, dict, i);
			pdf_obj *val = pdf_dict_get_val(ctx, dict, i);
			pdf_obj *actions;
			if (is_key(ctx, key, skip))
				continue;
			if (pdf_name_eq(ctx, key, PDF_NAME(A)) && goes_to_a_page(ctx, val))
				continue;
			if (pdf_name_eq(ctx, key, PDF_NAME(AA)) && pdf_is_dict(ctx, val))
			{
				if ((actions = graft_additional_actions(ctx, copy, val)) != NULL)
					pdf_dict_put_drop(ctx, result, key, actions);
				continue;
			}
			pdf_dict_put_drop(ctx, result, key, pdf_graft_mapped_object(ctx, copy->map, val));
		}
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, result);
		fz_rethrow(ctx);
	}
	return pdf_add_object_drop(ctx, copy->dst, result);
}

/* A node's own value of a field attribute or, failing that, the nearest of its
   parent fields' value. */
static pdf_obj *field_attribute(fz_context *ctx, pdf_obj *node, pdf_obj *key)
{
	int depth;
	for (depth = 0; pdf_is_dict(ctx, node) && depth <= MAX_FIELD_DEPTH; ++depth)
	{
		pdf_obj *val = pdf_dict_get(ctx, node, key);
		if (val)
			return val;
		node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
	}
	return NULL;
}

/* Whether a node belongs to a signature field that holds a signature. A
   signature covers the bytes of the file it was made in: copied into another
   file it could only ever fail to verify, so its copy becomes an unsigned
   field again. */
static int is_signed_signature(fz_context *ctx, pdf_obj *node)
{
	return pdf_name_eq(ctx, field_attribute(ctx, node, PDF_NAME(FT)), PDF_NAME(Sig))
		&& field_attribute(ctx, node, PDF_NAME(V)) != NULL;
}

/* Fields visited at most when looking for the source's signature locks. */
enum { MAX_LOCK_SEARCH = 100000 };

static void find_locks(fz_context *ctx, pdf_obj *locks, pdf_obj *fields, int depth, int *visited)
{
	int i, n = pdf_array_len(ctx, fields);
	for (i = 0; i < n && *visited < MAX_LOCK_SEARCH; ++i)
	{
		pdf_obj *field = pdf_array_get(ctx, fields, i);
		pdf_obj *lock = pdf_dict_get(ctx, field, PDF_NAME(Lock));
		++*visited;
		if (pdf_is_dict(ctx, lock) && is_signed_signature(ctx, field))
			pdf_array_push(ctx, locks, lock);
		if (depth < MAX_FIELD_DEPTH)
			find_locks(ctx, locks, pdf_dict_get(ctx, field, PDF_NAME(Kids)), depth + 1, visited);
	}
}

static int names_field(fz_context *ctx, pdf_obj *names, const char *name)
{
	int i, n = pdf_array_len(ctx, names);
	for (i = 0; i < n; ++i)
	{
		const char *locked = pdf_to_text_string(ctx, pdf_array_get(ctx, names, i));
		size_t len = strlen(locked);
		if (len && !strncmp(locked, name, len) && (name[len] == 0 || name[len] == '.'))
			return 1;
	}
	return 0;
}

/* Whether a signed signature of the source locked the field: signing set such
   fields read-only, and that signature does not come along. */
static int is_locked_by_signature(fz_context *ctx, rv_page_copy *copy, pdf_obj *node)
{
	int i, n, locked = 0;
	char *name;

	if (!copy->locks)
	{
		int visited = 0;
		copy->locks = pdf_new_array(ctx, copy->src, 2);
		find_locks(ctx, copy->locks, pdf_dict_getp(ctx, pdf_trailer(ctx, copy->src), "Root/AcroForm/Fields"), 0, &visited);
	}
	n = pdf_array_len(ctx, copy->locks);
	if (n == 0)
		return 0;
	name = pdf_field_name(ctx, node);
	for (i = 0; i < n && !locked; ++i)
	{
		pdf_obj *lock = pdf_array_get(ctx, copy->locks, i);
		pdf_obj *action = pdf_dict_get(ctx, lock, PDF_NAME(Action));
		pdf_obj *names = pdf_dict_get(ctx, lock, PDF_NAME(Fields));
		if (pdf_name_eq(ctx, action, PDF_NAME(All)))
			locked = 1;
		else if (pdf_name_eq(ctx, action, PDF_NAME(Include)))
			locked = names_field(ctx, names, name);
		else if (pdf_name_eq(ctx, action, PDF_NAME(Exclude)))
			locked = !names_field(ctx, names, name);
	}
	fz_free(ctx, name);
	return locked;
}

/* Copies a widget or field node and, above it, the chain of its parent fields,
   each parent's Kids holding only the nodes copied. The source's Kids, Parent
   and page references are never followed wholesale: that would pull every
   widget of the field and, through their pages, the whole source page tree
   into the target. Returns a borrowed reference. */
static pdf_obj *copy_field_node(fz_context *ctx, rv_page_copy *copy, pdf_obj *node, int depth)
{
	static pdf_obj *const skip[] = { PDF_NAME(Kids), PDF_NAME(Parent), PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT), NULL };
	/* A signed field leaves behind its signature, the picture the signing
	   drew and its lock, which names fields that are others in the target;
	   the fields the lock made read-only become editable again. */
	static pdf_obj *const skip_signed[] = { PDF_NAME(Kids), PDF_NAME(Parent), PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT),
		PDF_NAME(V), PDF_NAME(AP), PDF_NAME(AS), PDF_NAME(Lock), NULL };
	pdf_obj *ref, *parent;
	int num = pdf_to_num(ctx, node);

	if (depth > MAX_FIELD_DEPTH)
		fz_throw(ctx, FZ_ERROR_GENERIC, "form field tree too deep");
	if (num > 0 && (ref = find_node(copy, num)) != NULL)
		return ref;

	ref = copy_without(ctx, copy, node, is_signed_signature(ctx, node) ? skip_signed : skip);
	fz_try(ctx)
	{
		int flags = pdf_dict_get_int(ctx, node, PDF_NAME(Ff));
		remember_node(ctx, copy, num, ref);
		if ((flags & PDF_FIELD_IS_READ_ONLY) && is_locked_by_signature(ctx, copy, node))
			pdf_dict_put_int(ctx, ref, PDF_NAME(Ff), flags & ~PDF_FIELD_IS_READ_ONLY);
	}
	fz_always(ctx)
		pdf_drop_obj(ctx, ref);
	fz_catch(ctx)
		fz_rethrow(ctx);

	parent = pdf_dict_get(ctx, node, PDF_NAME(Parent));
	if (pdf_is_dict(ctx, parent))
	{
		pdf_obj *parent_ref = copy_field_node(ctx, copy, parent, depth + 1);
		pdf_obj *kids = pdf_dict_get(ctx, parent_ref, PDF_NAME(Kids));
		if (!pdf_is_array(ctx, kids))
			kids = pdf_dict_put_array(ctx, parent_ref, PDF_NAME(Kids), 2);
		pdf_array_push(ctx, kids, ref);
		pdf_dict_put(ctx, ref, PDF_NAME(Parent), parent_ref);
	}
	return ref;
}

static int is_field(fz_context *ctx, pdf_obj *node)
{
	return pdf_dict_get(ctx, node, PDF_NAME(FT)) || pdf_dict_get(ctx, node, PDF_NAME(T)) || pdf_dict_get(ctx, node, PDF_NAME(Kids));
}

static int array_has_object(fz_context *ctx, pdf_obj *array, pdf_obj *ref)
{
	int i, n = pdf_array_len(ctx, array), num = pdf_to_num(ctx, ref);
	for (i = 0; i < n; ++i)
		if (pdf_to_num(ctx, pdf_array_get(ctx, array, i)) == num)
			return 1;
	return 0;
}

static void note_top_field(fz_context *ctx, rv_page_copy *copy, pdf_obj *widget)
{
	pdf_obj *top = widget;
	int depth = 0;
	while (pdf_is_dict(ctx, pdf_dict_get(ctx, top, PDF_NAME(Parent))) && depth++ < MAX_FIELD_DEPTH)
		top = pdf_dict_get(ctx, top, PDF_NAME(Parent));
	if (pdf_is_indirect(ctx, top) && is_field(ctx, top) && !array_has_object(ctx, copy->tops, top))
		pdf_array_push(ctx, copy->tops, top);
}

/* How far the copy of a source annotation of the page being copied has come. */
enum { COPY_PENDING, COPY_WALKING, COPY_DONE };

/* A source annotation's place in its page's Annots, found by object number. */
typedef struct
{
	int num;
	int index;
} annot_place;

static int compare_places(const void *a, const void *b)
{
	const annot_place *x = a, *y = b;
	return x->num < y->num ? -1 : x->num > y->num;
}

/* The index in the page's Annots of the annotation `ref` refers to, or -1. */
static int find_place(fz_context *ctx, const annot_place *places, int count, pdf_obj *ref)
{
	annot_place key;
	const annot_place *found;
	if (!pdf_is_indirect(ctx, ref))
		return -1;
	key.num = pdf_to_num(ctx, ref);
	key.index = 0;
	found = bsearch(&key, places, count, sizeof *places, compare_places);
	return found ? found->index : -1;
}

static int is_subtype(fz_context *ctx, pdf_obj *annot, pdf_obj *subtype)
{
	return pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), subtype);
}

/* Copies a reply or a pop-up: its entries but the page and the links to other
   annotations, with `link` (IRT or Parent) set to `to`, the copy of the
   annotation it belongs to. Returns a reference. */
static pdf_obj *copy_linked(fz_context *ctx, rv_page_copy *copy, pdf_obj *annot, pdf_obj *link, pdf_obj *to)
{
	static pdf_obj *const skip[] = { PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT), PDF_NAME(Parent), NULL };
	pdf_obj *ref = copy_without(ctx, copy, annot, skip);
	fz_try(ctx)
		pdf_dict_put(ctx, ref, link, to);
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, ref);
		fz_rethrow(ctx);
	}
	return ref;
}

/* Copies the replies of one page: each whose /IRT leads, possibly through
   other replies, to an annotation copied from the same page points at that
   copy. A reply to anything else (another page, a link, nothing, a ring of
   replies) is left out, since grafting its /IRT would pull the source's page
   tree along. Chains are followed once each, in time linear in the page's
   annotations. */
static void copy_replies(fz_context *ctx, rv_page_copy *copy, pdf_obj *src_annots, pdf_obj **copies, char *state,
	const annot_place *places, int placed, int *path)
{
	int i, n = pdf_array_len(ctx, src_annots);

	for (i = 0; i < n; ++i)
	{
		int len = 0, k = i;
		pdf_obj *to;

		while (k >= 0 && state[k] == COPY_PENDING)
		{
			state[k] = COPY_WALKING;
			path[len++] = k;
			k = find_place(ctx, places, placed, pdf_dict_get(ctx, pdf_array_get(ctx, src_annots, k), PDF_NAME(IRT)));
		}
		/* A reply whose chain ends in one still being walked is part of a ring. */
		to = k >= 0 && state[k] == COPY_DONE ? copies[k] : NULL;
		while (len > 0)
		{
			k = path[--len];
			if (to)
				to = copies[k] = copy_linked(ctx, copy, pdf_array_get(ctx, src_annots, k), PDF_NAME(IRT), to);
			state[k] = COPY_DONE;
		}
	}
}

/* Whether a copied annotation can take a pop-up it does not have yet. */
static int may_have_popup(fz_context *ctx, pdf_obj *annot)
{
	return !is_subtype(ctx, annot, PDF_NAME(Popup)) && !is_subtype(ctx, annot, PDF_NAME(Widget))
		&& !pdf_dict_get(ctx, annot, PDF_NAME(Popup));
}

/* Copies the pop-ups of one page's copied annotations, each paired with its
   parent's copy (/Parent one way, /Popup the other). A pop-up whose parent is
   not copied is left out; one its parent names but the page does not list is
   copied and listed too. Returns the pop-ups to add at the end of the page's
   Annots, as a new array. */
static pdf_obj *copy_popups(fz_context *ctx, rv_page_copy *copy, pdf_obj *src_annots, pdf_obj **copies,
	const annot_place *places, int placed)
{
	int i, n = pdf_array_len(ctx, src_annots);
	pdf_obj *unlisted = pdf_new_array(ctx, copy->dst, 0);

	fz_try(ctx)
	{
		for (i = 0; i < n; ++i)
		{
			pdf_obj *annot = pdf_array_get(ctx, src_annots, i);
			pdf_obj *own;
			int parent;
			if (copies[i] || !is_subtype(ctx, annot, PDF_NAME(Popup)))
				continue;
			parent = find_place(ctx, places, placed, pdf_dict_get(ctx, annot, PDF_NAME(Parent)));
			if (parent < 0 || !copies[parent] || !may_have_popup(ctx, copies[parent]))
				continue;
			/* A parent that names another pop-up keeps that one. */
			own = pdf_dict_get(ctx, pdf_array_get(ctx, src_annots, parent), PDF_NAME(Popup));
			if (own && pdf_to_num(ctx, own) != pdf_to_num(ctx, annot))
				continue;
			copies[i] = copy_linked(ctx, copy, annot, PDF_NAME(Parent), copies[parent]);
			pdf_dict_put(ctx, copies[parent], PDF_NAME(Popup), copies[i]);
		}
		for (i = 0; i < n; ++i)
		{
			pdf_obj *popup = pdf_dict_get(ctx, pdf_array_get(ctx, src_annots, i), PDF_NAME(Popup));
			pdf_obj *made;
			if (!copies[i] || !may_have_popup(ctx, copies[i]))
				continue;
			if (!pdf_is_indirect(ctx, popup) || !is_subtype(ctx, popup, PDF_NAME(Popup)) || find_place(ctx, places, placed, popup) >= 0)
				continue;
			made = copy_linked(ctx, copy, popup, PDF_NAME(Parent), copies[i]);
			pdf_array_push_drop(ctx, unlisted, made);
			pdf_dict_put(ctx, copies[i], PDF_NAME(Popup), made);
		}
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, unlisted);
		fz_rethrow(ctx);
	}
	return unlisted;
}

/* The copied annotations of one source page, as a new array, in the source's
   order. Links are left out (their targets lie in the source). Notes keep
   their replies and pop-ups, linked to the copies: an annotation is copied
   by hand here rather than through the graft map, whose copy of an /IRT or a
   /Parent would bring along the source annotation and, through its /P, the
   source's pages. */
static pdf_obj *copy_annotations(fz_context *ctx, rv_page_copy *copy, pdf_obj *src_annots)
{
	static pdf_obj *const skip[] = { PDF_NAME(P), PDF_NAME(Popup), PDF_NAME(IRT), NULL };
	int i, k, n = pdf_array_len(ctx, src_annots);
	int placed = 0;
	pdf_obj **copies = NULL;
	annot_place *places = NULL;
	char *state = NULL;
	int *path = NULL;
	pdf_obj *annots = NULL;
	pdf_obj *unlisted = NULL;

	fz_var(copies);
	fz_var(places);
	fz_var(state);
	fz_var(path);
	fz_var(annots);
	fz_var(unlisted);
	fz_try(ctx)
	{
		copies = fz_calloc(ctx, n, sizeof *copies);
		places = fz_malloc_array(ctx, n, annot_place);
		state = fz_calloc(ctx, n, 1);
		path = fz_malloc_array(ctx, n, int);

		for (i = 0; i < n; ++i)
		{
			pdf_obj *annot = pdf_array_get(ctx, src_annots, i);
			if (pdf_is_indirect(ctx, annot))
			{
				places[placed].num = pdf_to_num(ctx, annot);
				places[placed].index = i;
				++placed;
			}
		}
		qsort(places, placed, sizeof *places, compare_places);

		/* Everything but replies, pop-ups and links first: they are what replies
		   and pop-ups point at. */
		for (i = 0; i < n; ++i)
		{
			pdf_obj *annot = pdf_array_get(ctx, src_annots, i);
			pdf_obj *subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
			if (!pdf_is_dict(ctx, annot) || pdf_name_eq(ctx, subtype, PDF_NAME(Link)) || pdf_name_eq(ctx, subtype, PDF_NAME(Popup)))
			{
				state[i] = COPY_DONE;
				continue;
			}
			if (pdf_name_eq(ctx, subtype, PDF_NAME(Widget)))
			{
				copies[i] = pdf_keep_obj(ctx, copy_field_node(ctx, copy, annot, 0));
				note_top_field(ctx, copy, copies[i]);
				state[i] = COPY_DONE;
			}
			else if (!pdf_dict_get(ctx, annot, PDF_NAME(IRT)))
			{
				copies[i] = copy_without(ctx, copy, annot, skip);
				state[i] = COPY_DONE;
			}
		}
		copy_replies(ctx, copy, src_annots, copies, state, places, placed, path);
		unlisted = copy_popups(ctx, copy, src_annots, copies, places, placed);

		annots = pdf_new_array(ctx, copy->dst, n + pdf_array_len(ctx, unlisted));
		for (i = 0; i < n; ++i)
			if (copies[i])
				pdf_array_push(ctx, annots, copies[i]);
		for (i = 0; i < pdf_array_len(ctx, unlisted); ++i)
			pdf_array_push(ctx, annots, pdf_array_get(ctx, unlisted, i));
	}
	fz_always(ctx)
	{
		if (copies)
			for (k = 0; k < n; ++k)
				pdf_drop_obj(ctx, copies[k]);
		fz_free(ctx, copies);
		fz_free(ctx, places);
		fz_free(ctx, state);
		fz_free(ctx, path);
		pdf_drop_obj(ctx, unlisted);
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, annots);
		fz_rethrow(ctx);
	}
	return annots;
}

/* The copy of source page object src_page, added to the target and not yet in
   its page tree. Returns a reference. */
static pdf_obj *copy_page_object(fz_context *ctx, rv_page_copy *copy, pdf_obj *src_page)
{
	static pdf_obj *const inheritable[] = { PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate), NULL };
	static pdf_obj *const own[] = { PDF_NAME(Contents), PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox), PDF_NAME(UserUnit), NULL };
	pdf_obj *page = NULL;
	pdf_obj *ref = NULL;
	pdf_obj *annots;
	int i;

	fz_var(page);
	fz_var(ref);
	fz_try(ctx)
	{
		page = pdf_new_dict(ctx, copy->dst, 10);
		pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
		for (i = 0; inheritable[i]; ++i)
		{
			pdf_obj *val = pdf_dict_get_inheritable(ctx, src_page, inheritable[i]);
			if (val)
				pdf_dict_put_drop(ctx, page, inheritable[i], pdf_graft_mapped_object(ctx, copy->map, val));
		}
		for (i = 0; own[i]; ++i)
		{
			pdf_obj *val = pdf_dict_get(ctx, src_page, own[i]);
			if (val)
				pdf_dict_put_drop(ctx, page, own[i], pdf_graft_mapped_object(ctx, copy->map, val));
		}
		annots = pdf_dict_get(ctx, src_page, PDF_NAME(Annots));
		if (pdf_array_len(ctx, annots) > 0)
			pdf_dict_put_drop(ctx, page, PDF_NAME(Annots), copy_annotations(ctx, copy, annots));
		ref = pdf_add_object(ctx, copy->dst, page);
	}
	fz_always(ctx)
		pdf_drop_obj(ctx, page);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return ref;
}

void rv_page_copy_page(fz_context *ctx, rv_page_copy *copy, int page_from, int page_to)
{
	rv_page_copy_pages(ctx, copy, page_from, page_from, page_to);
}

void rv_page_copy_pages(fz_context *ctx, rv_page_copy *copy, int first, int last, int at)
{
	const int count = last - first + 1;
	pdf_obj **sources = NULL;
	pdf_obj **copies = NULL;
	int made = 0;
	int k;

	if (count <= 0)
		return;
	fz_var(sources);
	fz_var(copies);
	fz_var(made);
	fz_try(ctx)
	{
		/* Many pages are found in one walk of the source's tree: a look-up
		 * of each from the root walks a flat tree once per page. */
		const int total = pdf_count_pages(ctx, copy->src);
		if (first < 0 || last >= total)
			fz_throw(ctx, FZ_ERROR_GENERIC, "pages %d to %d out of range", first, last);
		if (count > 1)
		{
			sources = fz_malloc_array(ctx, total, pdf_obj *);
			if (!ky_collect_page_objects(ctx, copy->src, sources, total))
			{
				fz_free(ctx, sources);
				sources = NULL;
			}
		}
		copies = fz_malloc_array(ctx, count, pdf_obj *);
		for (; made < count; ++made)
		{
			pdf_obj *src_page = sources ? sources[first + made] : pdf_lookup_page_obj(ctx, copy->src, first + made);
			copies[made] = copy_page_object(ctx, copy, src_page);
		}
		rv_insert_page_objects(ctx, copy->dst, at, copies, count);
	}
	fz_always(ctx)
	{
		for (k = 0; k < made; ++k)
			pdf_drop_obj(ctx, copies[k]);
		fz_free(ctx, copies);
		fz_free(ctx, sources);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

static int name_taken(fz_context *ctx, pdf_obj *fields, const char *name)
{
	int i, n = pdf_array_len(ctx, fields);
	for (i = 0; i < n; ++i)
		if (!strcmp(pdf_dict_get_text_string(ctx, pdf_array_get(ctx, fields, i), PDF_NAME(T)), name))
			return 1;
	return 0;
}

/* Gives a copied top-level field a name no other top-level field uses. */
static void make_name_unique(fz_context *ctx, pdf_obj *fields, pdf_obj *field)
{
	char name[512];
	char base[400];
	int k;

	fz_strlcpy(base, pdf_dict_get_text_string(ctx, field, PDF_NAME(T)), sizeof base);
	if (!base[0] || !name_taken(ctx, fields, base))
		return;
	for (k = 1;; ++k)
	{
		fz_snprintf(name, sizeof name, "%s_%d", base, k);
		if (!name_taken(ctx, fields, name))
			break;
	}
	pdf_dict_put_text_string(ctx, field, PDF_NAME(T), name);
}

/* Adds the entries of the source's default resources that the target lacks. */
static void merge_default_resources(fz_context *ctx, rv_page_copy *copy, pdf_obj *acroform, pdf_obj *src_dr)
{
	pdf_obj *dr = pdf_dict_get(ctx, acroform, PDF_NAME(DR));
	int i, n = pdf_dict_len(ctx, src_dr);

	if (!pdf_is_dict(ctx, dr))
	{
		pdf_dict_put_drop(ctx, acroform, PDF_NAME(DR), pdf_graft_mapped_object(ctx, copy->map, src_dr));
		return;
	}
	for (i = 0; i < n; ++i)
	{
		pdf_obj *key = pdf_dict_get_key(ctx, src_dr, i);
		pdf_obj *src_sub = pdf_dict_get_val(ctx, src_dr, i);
		pdf_obj *sub = pdf_dict_get(ctx, dr, key);
		int j, m;

		if (!sub)
		{
			pdf_dict_put_drop(ctx, dr, key, pdf_graft_mapped_object(ctx, copy->map, src_sub));
			continue;
		}
		if (!pdf_is_dict(ctx, sub) || !pdf_is_dict(ctx, src_sub))
			continue;
		m = pdf_dict_len(ctx, src_sub);
		for (j = 0; j < m; ++j)
		{
			pdf_obj *name = pdf_dict_get_key(ctx, src_sub, j);
			if (!pdf_dict_get(ctx, sub, name))
				pdf_dict_put_drop(ctx, sub, name, pdf_graft_mapped_object(ctx, copy->map, pdf_dict_get_val(ctx, src_sub, j)));
		}
	}
}

/* Registers the copied top-level fields in the target's form. */
static void register_fields(fz_context *ctx, rv_page_copy *copy, int n)
{
	pdf_obj *root, *acroform, *fields, *src_acroform, *src_da, *val;
	int i;

	root = pdf_dict_get(ctx, pdf_trailer(ctx, copy->dst), PDF_NAME(Root));
	acroform = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
	if (!pdf_is_dict(ctx, acroform))
		acroform = pdf_dict_put_dict(ctx, root, PDF_NAME(AcroForm), 4);
	fields = pdf_dict_get(ctx, acroform, PDF_NAME(Fields));
	if (!pdf_is_array(ctx, fields))
		fields = pdf_dict_put_array(ctx, acroform, PDF_NAME(Fields), n);

	src_acroform = pdf_dict_getp(ctx, pdf_trailer(ctx, copy->src), "Root/AcroForm");
	src_da = pdf_dict_get(ctx, src_acroform, PDF_NAME(DA));

	for (i = 0; i < n; ++i)
	{
		pdf_obj *top = pdf_array_get(ctx, copy->tops, i);
		if (array_has_object(ctx, fields, top))
			continue;
		make_name_unique(ctx, fields, top);
		/* The field kept the source form's default appearance by inheritance;
		   the target form's own may differ. */
		if (pdf_is_string(ctx, src_da) && !pdf_dict_get(ctx, top, PDF_NAME(DA)))
			pdf_dict_put_drop(ctx, top, PDF_NAME(DA), pdf_graft_mapped_object(ctx, copy->map, src_da));
		pdf_array_push(ctx, fields, top);
	}

	val = pdf_dict_get(ctx, src_acroform, PDF_NAME(DR));
	if (pdf_is_dict(ctx, val))
		merge_default_resources(ctx, copy, acroform, val);
	if (pdf_is_string(ctx, src_da) && !pdf_dict_get(ctx, acroform, PDF_NAME(DA)))
		pdf_dict_put_drop(ctx, acroform, PDF_NAME(DA), pdf_graft_mapped_object(ctx, copy->map, src_da));
	if (pdf_to_bool(ctx, pdf_dict_gets(ctx, src_acroform, "NeedAppearances")))
		pdf_dict_puts(ctx, acroform, "NeedAppearances", PDF_TRUE);

	pdf_drop_obj(ctx, copy->tops);
	copy->tops = NULL;
	copy->tops = pdf_new_array(ctx, copy->dst, 4);
}

void rv_page_copy_finish(fz_context *ctx, rv_page_copy *copy)
{
	int n = pdf_array_len(ctx, copy->tops);

	if (n > 0)
		register_fields(ctx, copy, n);
	/* Whatever still brought a page of the source along goes with it. */
	ky_forget_stray_pages(ctx, copy->dst, copy->first_num);
	copy->first_num = pdf_xref_len(ctx, copy->dst);
}
