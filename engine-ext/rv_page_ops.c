/*
 * Edits the pages of an open document: crop box, rotation, and insertion of blank or ready-made
 * page objects. Blank pages are first created outside the page tree, then spliced into one Kids
 * list together, after which Count is raised on each node up to the root. That climb depends on
 * the Parent chain having been checked beforehand. The check and the splice throw, so they need a
 * caller that catches; the other functions turn errors into results.
 */
#include "rv_page_ops.h"
#include "ky_xref.h"

#include <stdio.h>

/* The engine's page look-up that also tells the node listing the page and its
 * place there; the library has it, its headers do not declare it. */
pdf_obj *pdf_lookup_page_loc(fz_context *ctx, pdf_document *doc, int needle, pdf_obj **parentp, int *indexp);

int rv_crop_page(fz_context *ctx, pdf_document *doc, int page_no, fz_rect rect)
{
	pdf_page *page = NULL;
	int result = -1;

	if (!ctx || !doc)
		return -1;

	fz_var(page);
	fz_var(result);
	fz_try(ctx)
	{
		fz_rect bounds;
		page = pdf_load_page(ctx, doc, page_no);
		bounds = pdf_bound_page(ctx, page);
		/* The comparisons are strict so that touching the edge passes: on a page 595 wide, x1 =
		   595 is accepted and 596 refused. */
		if (rect.x0 < bounds.x0 || rect.y0 < bounds.y0 || rect.x1 > bounds.x1 || rect.y1 > bounds.y1)
			fprintf(stderr, "裁剪区域超出页面大小!!!\n");
		else if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
			fprintf(stderr, "rv_crop_page: empty crop area on page %d\n", page_no);
		else
		{
			fz_rect mediabox;
			fz_matrix page_ctm;
			pdf_page_transform(ctx, page, &mediabox, &page_ctm);
			/* page_ctm leads from PDF user space to the displayed page, so its inverse takes rect
			   back to the space CropBox is stored in. On an unrotated, uncropped 595 x 842 page
			   with its origin at 0, y from 0 to 100 becomes 742 to 842, as user space counts
			   upwards. */
			pdf_dict_put_rect(ctx, page->obj, PDF_NAME(CropBox), fz_transform_rect(rect, fz_invert_matrix(page_ctm)));
			result = 0;
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_crop_page: page %d: %s\n", page_no, fz_caught_message(ctx));
		result = -1;
	}
	return result;
}

int rv_rotate_pages(fz_context *ctx, pdf_document *doc, const int *pages, const int *angles, int count)
{
	int k;

	if (!ctx || !doc || !pages || !angles)
		return -1;

	for (k = 0; k < count; ++k)
	{
		/* Negative quarter turns pass too, since -90 % 90 is 0 in C. */
		if (angles[k] % 90 != 0)
		{
			fprintf(stderr, "rv_rotate_pages: %d is not a quarter turn, page %d left as it is\n", angles[k], pages[k]);
			continue;
		}
		/* The try sits inside the loop so that one bad page does not stop the rest. */
		fz_try(ctx)
		{
			pdf_obj *page = pdf_lookup_page_obj(ctx, doc, pages[k]);
			int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
			/* The sum goes on the page itself, so siblings inheriting the old value are
			   unaffected. It is not reduced to one turn: 270 plus 180 is stored as 450. */
			pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), rotate + angles[k]);
		}
		fz_catch(ctx)
			fprintf(stderr, "rv_rotate_pages error:pdf_page is null");
	}
	return 0;
}

void rv_check_page_parents(fz_context *ctx, pdf_document *doc, int at)
{
	/* Deeper than any tree the reader keeps: it rebuilds those flat. */
	enum { max_climb = 1024 };
	/* Resolved because the climb compares pointers, and two references to the same object need not
	   be the same pointer. */
	pdf_obj *root = pdf_resolve_indirect(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"));
	int count = pdf_count_pages(ctx, doc);
	pdf_obj *node = NULL;
	int steps;

	if (count > 0)
	{
		/* A page the engine cannot find is its own error to give. */
		fz_try(ctx)
		{
			int i;
			/* An index past the end checks the last page instead, whose node is the one an append
			   extends: with 5 pages, 5 becomes 4. */
			pdf_lookup_page_loc(ctx, doc, at < count ? at : count - 1, &node, &i);
		}
		fz_catch(ctx)
			node = NULL;
	}
	/* With no pages, or a failed look-up, the climb starts at the root and ends there at once. */
	if (!node)
		node = root;
	/* The climb must end at the root, and stop there: a /Parent naming an
	 * object not in the file names the next object added. */
	if (pdf_dict_get(ctx, root, PDF_NAME(Parent)))
		fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree's root has a parent");
	for (steps = 0; node && pdf_resolve_indirect(ctx, node) != root; ++steps)
	{
		/* A ring reaches neither the root nor a null parent, so only this limit ends it. */
		if (steps == max_climb)
			fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree's parents go round in a ring");
		node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
	}
	if (!node)
		fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree's parents do not lead to its root");
}

void rv_insert_page_objects(fz_context *ctx, pdf_document *doc, int at, pdf_obj *const *pages, int count)
{
	int total = pdf_count_pages(ctx, doc);
	pdf_obj *parent = NULL;
	pdf_obj *kids;
	pdf_obj *fresh = NULL;
	int place = 0, len, k;

	if (count <= 0)
		return;
	if (at < 0)
		at = total;
	if (at > total)
		fz_throw(ctx, FZ_ERROR_GENERIC, "cannot insert pages beyond the end of the page tree");
	/* The Count loop further down climbs the same links with no limit of its own, so a ring has to
	   be caught here, before anything changes. */
	rv_check_page_parents(ctx, doc, at);
	if (total == 0)
		parent = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
	else if (at == total)
	{
		/* No page sits at index total, so the last page is looked up and the place after it taken. */
		pdf_lookup_page_loc(ctx, doc, total - 1, &parent, &place);
		place++;
	}
	else
		pdf_lookup_page_loc(ctx, doc, at, &parent, &place);
	kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
	if (!pdf_is_array(ctx, kids))
		fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find the page tree");
	len = pdf_array_len(ctx, kids);
	if (place > len)
		place = len;

	pdf_begin_operation(ctx, doc, "Insert pages");
	fz_var(fresh);
	fz_try(ctx)
	{
		/* A new list, made whole before it replaces the old one: a failure
		 * part way leaves the tree as it was. */
		fresh = pdf_new_array(ctx, doc, len + count);
		for (k = 0; k < place; ++k)
			pdf_array_push(ctx, fresh, pdf_array_get(ctx, kids, k));
		for (k = 0; k < count; ++k)
			pdf_array_push(ctx, fresh, pages[k]);
		for (k = place; k < len; ++k)
			pdf_array_push(ctx, fresh, pdf_array_get(ctx, kids, k));
		pdf_dict_put(ctx, parent, PDF_NAME(Kids), fresh);
		for (k = 0; k < count; ++k)
			ky_dict_put_own_ref(ctx, pages[k], PDF_NAME(Parent), parent);
		/* The climb ends at the root: the links were checked above. */
		for (; parent; parent = pdf_dict_get(ctx, parent, PDF_NAME(Parent)))
			pdf_dict_put_int(ctx, parent, PDF_NAME(Count), pdf_dict_get_int(ctx, parent, PDF_NAME(Count)) + count);
	}
	fz_always(ctx)
	{
		/* Once stored under Kids, the list is held by the parent, and this releases only our
		   reference. */
		pdf_drop_obj(ctx, fresh);
		pdf_end_operation(ctx, doc);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

int rv_insert_blank_pages(fz_context *ctx, pdf_document *doc, fz_rect mediabox, int rotate, int index, int count)
{
	pdf_obj **pages = NULL;
	int added = 0;
	int result = 0;

	if (!ctx || !doc)
	{
		fprintf(stderr, "doc为空\n");
		return -1;
	}
	if (fz_is_empty_rect(mediabox) || rotate % 90 != 0)
		return -1;

	fz_var(pages);
	fz_var(added);
	fz_var(result);
	fz_try(ctx)
	{
		if (index < 0 || index > pdf_count_pages(ctx, doc))
			fz_throw(ctx, FZ_ERROR_GENERIC, "page index %d out of range", index);
		/* A count of 0 or less still has its index checked, then adds nothing and returns 0. */
		pages = fz_malloc_array(ctx, count > 0 ? count : 1, pdf_obj *);
		for (; added < count; ++added)
			pages[added] = pdf_add_page(ctx, doc, mediabox, rotate, NULL, NULL);
		rv_insert_page_objects(ctx, doc, index, pages, count);
	}
	fz_always(ctx)
	{
		/* added is the number of references held, so a failure part way through creation drops
		   just those made. Inserted pages live on through the Kids list. */
		while (added > 0)
			pdf_drop_obj(ctx, pages[--added]);
		fz_free(ctx, pages);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_insert_blank_pages: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	return result;
}
