/*
 * Rewrites the page order, probes what a page shows, and reads or writes text entries of the
 * trailer's Info dictionary. The two probes share one walk over the page's structured text blocks
 * and differ only in which of its results they return. Reordering checks the whole list first and
 * only then touches the page tree.
 */
#include "rv_page_info.h"
#include "ky_xref.h"

#include <stdio.h>
#include <string.h>

int rv_reorder_pages(fz_context *ctx, pdf_document *doc, const int *order, int count)
{
	pdf_obj *kids = NULL;
	pdf_obj **pages = NULL;
	unsigned char *used = NULL;
	int result = 0;
	int k;

	if (!ctx || !doc || !order || count <= 0)
		return -1;

	fz_var(kids);
	fz_var(pages);
	fz_var(used);
	fz_var(result);
	fz_try(ctx)
	{
		pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
		if (count != pdf_dict_get_int(ctx, root, PDF_NAME(Count)) || count != pdf_count_pages(ctx, doc))
			result = -1;
		else
		{
			used = fz_calloc(ctx, (size_t)count, 1);
			pages = fz_calloc(ctx, (size_t)count, sizeof *pages);
			for (k = 0; k < count && result == 0; ++k)
			{
				/* With count entries, all in range and none repeated, order must be a permutation.
				   {2, 0, 1} passes; {0, 0, 1} stops at k = 1 because used[0] is already set. */
				if (order[k] < 0 || order[k] >= count || used[order[k]])
					result = -1;
				else
				{
					used[order[k]] = 1;
					pages[k] = pdf_lookup_page_obj(ctx, doc, order[k]);
				}
			}
			if (result == 0)
			{
				/* pages holds borrowed pointers, while the array takes its own reference to each
				   page pushed. */
				kids = pdf_new_array(ctx, doc, count);
				for (k = 0; k < count; ++k)
					pdf_array_push(ctx, kids, pages[k]);
				/* Intermediate nodes go away with their inherited attributes. */
				for (k = 0; k < count; ++k)
				{
					/* Must come before the new Parent is set: the inherited values are found by
					   climbing the old chain, which the next call cuts off. */
					pdf_flatten_inheritable_page_items(ctx, pages[k]);
					ky_dict_put_own_ref(ctx, pages[k], PDF_NAME(Parent), root);
				}
				pdf_dict_put(ctx, root, PDF_NAME(Kids), kids);
			}
		}
	}
	fz_always(ctx)
	{
		pdf_drop_obj(ctx, kids);
		fz_free(ctx, pages);
		fz_free(ctx, used);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_reorder_pages: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	return result;
}

/* Walks the page's text and picture blocks: whether one is text, and the union
   of their boxes. -1 when the page cannot be read. */
static int page_blocks(fz_context *ctx, pdf_document *doc, int page, int *has_text, fz_rect *box)
{
	/* Without this flag the extraction leaves pictures out, and a scanned page would have an empty
	   box. */
	fz_stext_options opts = { FZ_STEXT_PRESERVE_IMAGES };
	fz_stext_page *text = NULL;
	int result = 0;

	*has_text = 0;
	*box = fz_empty_rect;
	if (!ctx || !doc)
		return -1;
	fz_var(text);
	fz_try(ctx)
	{
		fz_stext_block *block;
		text = fz_new_stext_page_from_page_number(ctx, (fz_document *)doc, page, &opts);
		if (!text->first_block)
			fprintf(stderr, "%d:纯图像\n", __LINE__);
		for (block = text->first_block; block; block = block->next)
		{
			*has_text |= block->type == FZ_STEXT_BLOCK_TEXT;
			*box = fz_union_rect(*box, block->bbox);
		}
	}
	fz_always(ctx)
		fz_drop_stext_page(ctx, text);
	fz_catch(ctx)
		result = -1;
	return result;
}

int rv_page_is_image_only(fz_context *ctx, pdf_document *doc, int page)
{
	int has_text;
	fz_rect box;
	if (page_blocks(ctx, doc, page, &has_text, &box) != 0)
		return -1;
	/* A page with no blocks at all also gives 1, since has_text then stays 0. */
	return !has_text;
}

fz_rect rv_page_content_bbox(fz_context *ctx, pdf_document *doc, int page)
{
	int has_text;
	fz_rect box;
	if (page_blocks(ctx, doc, page, &has_text, &box) != 0)
		return fz_empty_rect;
	return box;
}

int rv_list_info_entries(fz_context *ctx, pdf_document *doc,
	void (*visit)(void *opaque, const char *key, const char *value), void *opaque)
{
	int count = 0;

	if (!ctx || !doc)
		return -1;
	fz_var(count);
	fz_try(ctx)
	{
		pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
		int i, n = pdf_dict_len(ctx, info);
		for (i = 0; i < n; ++i)
		{
			pdf_obj *val = pdf_dict_get_val(ctx, info, i);
			const char *key, *text;
			/* Entries that are not strings, such as a name under Trapped, are neither visited nor
			   counted. A missing dictionary has length 0, so the result is 0 and not an error. */
			if (!pdf_is_string(ctx, val))
				continue;
			key = pdf_to_name(ctx, pdf_dict_get_key(ctx, info, i));
			text = pdf_to_text_string(ctx, val);
			printf("%s : %s \n", key, text);
			/* Both strings belong to the PDF objects, so a visitor that wants to keep them must
			   copy them. */
			if (visit)
				visit(opaque, key, text);
			++count;
		}
	}
	fz_catch(ctx)
		count = -1;
	return count;
}

int rv_set_info_entry(fz_context *ctx, pdf_document *doc, const char *key, const char *value)
{
	int result = 0;

	if (!ctx || !doc || !key || !*key || !value)
		return -1;
	fz_try(ctx)
	{
		pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
		if (!pdf_is_dict(ctx, info))
		{
			/* Adding the object can start a new trailer: ask for it after. */
			info = pdf_add_new_dict(ctx, doc, 4);
			/* This hands our reference to the trailer, which keeps info alive for the put below. */
			pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
		}
		pdf_dict_put_drop(ctx, info, pdf_new_name(ctx, key), pdf_new_text_string(ctx, value));
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_set_info_entry: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	return result;
}
