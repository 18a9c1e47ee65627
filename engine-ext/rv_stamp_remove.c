#include "rv_stamp_remove.h"
#include "ky_page_objects.h"
#include "rv_content_resources.h"
#include "rv_stamp_scan.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

/* Above this many pages the search for other users of a removed object is not
 * made; such objects are left for a garbage-collecting save. */
enum { MAX_PAGES_FOR_REFERENCE_SCAN = 500 };

int rv_find_stamps_on_page(fz_context *ctx, pdf_obj *page, int page_index, int wanted)
{
	pdf_obj *contents = NULL;
	int found = 0;
	int n = 0, k;
	fz_var(contents);
	fz_var(n);
	fz_try(ctx)
	{
		contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
		n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "stamp probe, page %d: %s\n", page_index, fz_caught_message(ctx));
		return 0;
	}
	for (k = 0; k < n && found != wanted; ++k)
	{
		fz_buffer *buf = NULL;
		fz_var(buf);
		fz_var(found);
		fz_try(ctx)
		{
			pdf_obj *stream = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, k) : contents;
			if (pdf_is_stream(ctx, stream))
			{
				unsigned char *data;
				size_t len;
				buf = pdf_load_stream(ctx, stream);
				len = fz_buffer_storage(ctx, buf, &data);
				if ((wanted & ~found & RV_STAMP_WATERMARK)
					&& rv_stamp_count_blocks(ctx, data, len, RV_STAMP_WATERMARK) > 0)
					found |= RV_STAMP_WATERMARK;
				if ((wanted & ~found & RV_STAMP_HEADER_FOOTER)
					&& rv_stamp_count_blocks(ctx, data, len, RV_STAMP_HEADER_FOOTER) > 0)
				{
					found |= RV_STAMP_HEADER_FOOTER;
					if (pdf_is_array(ctx, contents))
						fprintf(stderr, "Header/Footer found in page %d - objNum: %d\n", page_index,
							pdf_to_num(ctx, stream));
				}
			}
		}
		fz_always(ctx)
			fz_drop_buffer(ctx, buf);
		fz_catch(ctx)
			fprintf(stderr, "stamp probe, page %d: %s\n", page_index, fz_caught_message(ctx));
	}
	return found;
}

int rv_find_stamps_in(fz_context *ctx, pdf_document *doc, int first, int n_pages, int wanted)
{
	int found = 0;
	int count = 0;
	int last;
	pdf_obj **pages = NULL;
	int i;

	fz_var(pages);
	fz_var(count);
	fz_try(ctx)
	{
		count = pdf_count_pages(ctx, doc);
		/* One walk of the tree instead of a walk from the root for every page,
		 * when many pages are read: the walk parses every page of the document,
		 * while a look-up reads only the nodes on the way to its page. */
		if (count > 0 && n_pages >= count / 8)
		{
			pages = fz_malloc_array(ctx, count, pdf_obj *);
			if (!ky_collect_page_objects(ctx, doc, pages, count))
			{
				fz_free(ctx, pages);
				pages = NULL;
			}
		}
	}
	fz_catch(ctx)
	{
		fz_free(ctx, pages);
		rv_content_report_error(ctx, "stamp probe");
		return 0;
	}
	if (first < 0)
		first = 0;
	last = n_pages < count - first ? first + n_pages : count;
	for (i = first; i < last && found != wanted; ++i)
	{
		pdf_obj *page = NULL;
		fz_var(page);
		fz_try(ctx)
			page = pages ? pages[i] : pdf_lookup_page_obj(ctx, doc, i);
		fz_catch(ctx)
		{
			fprintf(stderr, "stamp probe, page %d: %s\n", i, fz_caught_message(ctx));
			continue;
		}
		found |= rv_find_stamps_on_page(ctx, page, i, wanted & ~found);
	}
	fz_free(ctx, pages);
	return found;
}

/* Which of the wanted kinds (a mask of rv_stamp_kind) some page's contents hold:
 * each content stream is decoded once for all of them. */
static int probe(fz_context *ctx, pdf_document *doc, int wanted)
{
	return rv_find_stamps_in(ctx, doc, 0, INT_MAX, wanted);
}

int rv_has_header_footer(fz_context *ctx, pdf_document *doc)
{
	return probe(ctx, doc, RV_STAMP_HEADER_FOOTER) != 0;
}

int rv_has_watermark(fz_context *ctx, pdf_document *doc)
{
	return probe(ctx, doc, RV_STAMP_WATERMARK) != 0;
}

int rv_find_stamps(fz_context *ctx, pdf_document *doc)
{
	return probe(ctx, doc, RV_STAMP_WATERMARK | RV_STAMP_HEADER_FOOTER);
}

/* Object numbers that removal may leave without a user, to be deleted once no
 * other page turns out to use them. */
typedef struct
{
	int *nums;
	int count, cap;
} num_list;

static void push_num(fz_context *ctx, num_list *list, int num)
{
	int i;
	if (num <= 0)
		return;
	for (i = 0; i < list->count; ++i)
		if (list->nums[i] == num)
			return;
	if (list->count == list->cap)
	{
		int cap = list->cap ? list->cap * 2 : 16;
		list->nums = fz_realloc_array(ctx, list->nums, cap, int);
		list->cap = cap;
	}
	list->nums[list->count++] = num;
}

static void forget_num(num_list *list, int num)
{
	int i;
	for (i = 0; i < list->count; ++i)
		if (list->nums[i] == num)
			list->nums[i] = 0;
}

static void forget_values(fz_context *ctx, num_list *list, pdf_obj *dict)
{
	int i, n = pdf_dict_len(ctx, dict);
	for (i = 0; i < n; ++i)
		forget_num(list, pdf_to_num(ctx, pdf_dict_get_val(ctx, dict, i)));
}

/* Takes out of the list every object that another page still uses: in its
 * content, its XObjects or graphics states, or as the settings, membership or
 * group of one of its XObjects. */
static void keep_objects_used_elsewhere(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, num_list *list)
{
	int count = pdf_count_pages(ctx, doc);
	int i, k;

	if (count > MAX_PAGES_FOR_REFERENCE_SCAN)
	{
		list->count = 0;
		return;
	}
	for (i = 0; i < count; ++i)
	{
		pdf_obj *other = pdf_lookup_page_obj(ctx, doc, i);
		pdf_obj *contents, *res, *xobjects;
		if (!pdf_objcmp(ctx, other, pageobj))
			continue;
		contents = pdf_dict_get(ctx, other, PDF_NAME(Contents));
		if (pdf_is_array(ctx, contents))
			for (k = 0; k < pdf_array_len(ctx, contents); ++k)
				forget_num(list, pdf_to_num(ctx, pdf_array_get(ctx, contents, k)));
		else
			forget_num(list, pdf_to_num(ctx, contents));
		res = pdf_dict_get_inheritable(ctx, other, PDF_NAME(Resources));
		forget_values(ctx, list, pdf_dict_get(ctx, res, PDF_NAME(ExtGState)));
		xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
		forget_values(ctx, list, xobjects);
		for (k = 0; k < pdf_dict_len(ctx, xobjects); ++k)
		{
			pdf_obj *x = pdf_dict_get_val(ctx, xobjects, k);
			pdf_obj *oc = pdf_dict_get(ctx, x, PDF_NAME(OC));
			forget_num(list, pdf_to_num(ctx, oc));
			forget_num(list, pdf_to_num(ctx, pdf_dict_get(ctx, oc, PDF_NAME(OCGs))));
			forget_num(list, pdf_to_num(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/DocSettings")));
		}
	}
}

/* Whether the optional-content group is listed in the document's /OCProperties,
 * where viewers show it and other content may refer to it. */
static int ocg_is_registered(fz_context *ctx, pdf_document *doc, pdf_obj *ocg)
{
	pdf_obj *ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
	int i;
	for (i = 0; i < pdf_array_len(ctx, ocgs); ++i)
		if (!pdf_objcmp(ctx, pdf_array_get(ctx, ocgs, i), ocg))
			return 1;
	return 0;
}

/* Drops the /XObject and /ExtGState entries named by the removed blocks that the
 * page's remaining content no longer uses, and lists their objects. Only the
 * page's own direct dictionaries are touched: an indirect or inherited one may
 * serve other pages. */
static void drop_unused_entries(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj,
	fz_buffer **remaining, int remaining_count, const rv_stamp_cuts *names, num_list *orphans)
{
	pdf_obj *res = pdf_dict_get(ctx, pageobj, PDF_NAME(Resources));
	pdf_obj *keys[2];
	int d, i, k;

	if (!res || pdf_is_indirect(ctx, res))
		return;
	keys[0] = PDF_NAME(XObject);
	keys[1] = PDF_NAME(ExtGState);
	for (d = 0; d < 2; ++d)
	{
		pdf_obj *dict = pdf_dict_get(ctx, res, keys[d]);
		if (!dict || pdf_is_indirect(ctx, dict))
			continue;
		for (i = 0; i < names->name_count; ++i)
		{
			pdf_obj *val = pdf_dict_gets(ctx, dict, names->names[i]);
			int used = 0;
			if (!val)
				continue;
			for (k = 0; k < remaining_count && !used; ++k)
			{
				unsigned char *data;
				size_t len = fz_buffer_storage(ctx, remaining[k], &data);
				used = rv_stamp_uses_name(data, len, names->names[i]);
			}
			if (used)
				continue;
			if (pdf_is_indirect(ctx, val))
			{
				push_num(ctx, orphans, pdf_to_num(ctx, val));
				if (d == 0)
				{
					pdf_obj *oc = pdf_dict_get(ctx, val, PDF_NAME(OC));
					pdf_obj *ocg = pdf_dict_get(ctx, oc, PDF_NAME(OCGs));
					if (pdf_is_indirect(ctx, oc) && pdf_is_indirect(ctx, ocg) && !ocg_is_registered(ctx, doc, ocg))
					{
						push_num(ctx, orphans, pdf_to_num(ctx, oc));
						push_num(ctx, orphans, pdf_to_num(ctx, ocg));
					}
					push_num(ctx, orphans,
						pdf_to_num(ctx, pdf_dict_getp(ctx, val, "PieceInfo/ADBE_CompoundType/DocSettings")));
				}
			}
			pdf_dict_dels(ctx, dict, names->names[i]);
		}
	}
}

static int is_blank(fz_context *ctx, fz_buffer *buf)
{
	unsigned char *data;
	size_t len = fz_buffer_storage(ctx, buf, &data);
	size_t i;
	for (i = 0; i < len; ++i)
		if (!strchr(" \t\r\n\f", data[i]) || !data[i])
			return 0;
	return 1;
}

int rv_stamp_remove_blocks(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int kind)
{
	pdf_obj *contents = pdf_dict_get(ctx, pageobj, PDF_NAME(Contents));
	int is_array = pdf_is_array(ctx, contents);
	int n = contents ? (is_array ? pdf_array_len(ctx, contents) : 1) : 0;
	fz_buffer **data = NULL;
	rv_stamp_cuts all;
	num_list orphans = { NULL, 0, 0 };
	int removed = 0;
	int k, i;

	if (n == 0)
		return 0;
	memset(&all, 0, sizeof all);
	fz_var(data);
	fz_var(k);
	fz_try(ctx)
	{
		data = fz_calloc(ctx, n, sizeof *data);
		for (k = 0; k < n; ++k)
		{
			pdf_obj *stream = is_array ? pdf_array_get(ctx, contents, k) : contents;
			rv_stamp_cuts cuts;
			unsigned char *bytes;
			size_t len;
			fz_buffer *out;

			if (!pdf_is_stream(ctx, stream))
				continue;
			data[k] = pdf_load_stream(ctx, stream);
			len = fz_buffer_storage(ctx, data[k], &bytes);
			if (!rv_stamp_may_hold(bytes, len, kind))
				continue;
			memset(&cuts, 0, sizeof cuts);
			fz_try(ctx)
			{
				rv_stamp_find_cuts(ctx, bytes, len, kind, &cuts);
				for (i = 0; i < cuts.name_count; ++i)
					rv_stamp_cuts_add_name(ctx, &all, cuts.names[i]);
			}
			fz_catch(ctx)
			{
				rv_stamp_drop_cuts(ctx, &cuts);
				fz_rethrow(ctx);
			}
			if (cuts.span_count == 0)
			{
				rv_stamp_drop_cuts(ctx, &cuts);
				continue;
			}
			removed += cuts.block_count;
			fz_try(ctx)
			{
				out = rv_stamp_apply_cuts(ctx, bytes, len, &cuts);
				fz_drop_buffer(ctx, data[k]);
				data[k] = out;
				pdf_update_stream(ctx, doc, stream, out, 0);
			}
			fz_always(ctx)
				rv_stamp_drop_cuts(ctx, &cuts);
			fz_catch(ctx)
				fz_rethrow(ctx);
		}

		/* Streams that held nothing but stamps leave the page altogether. */
		if (is_array)
		{
			for (k = n - 1; k >= 0; --k)
			{
				if (data[k] && removed > 0 && is_blank(ctx, data[k]) && pdf_array_len(ctx, contents) > 1)
				{
					pdf_obj *stream = pdf_array_get(ctx, contents, k);
					if (pdf_is_indirect(ctx, stream))
						push_num(ctx, &orphans, pdf_to_num(ctx, stream));
					pdf_array_delete(ctx, contents, k);
					fz_drop_buffer(ctx, data[k]);
					data[k] = NULL;
				}
			}
		}
		if (removed > 0)
		{
			/* The streams still on the page decide which names stay in use. */
			int kept = 0;
			for (k = 0; k < n; ++k)
				if (data[k])
					data[kept++] = data[k];
			for (k = kept; k < n; ++k)
				data[k] = NULL;
			drop_unused_entries(ctx, doc, pageobj, data, kept, &all, &orphans);
			if (orphans.count > 0)
				keep_objects_used_elsewhere(ctx, doc, pageobj, &orphans);
			/* The engine's journal cannot take a deletion back: while changes
			 * are recorded, the orphans stay in the table, unreferenced, and
			 * the next save collects them. */
			for (i = 0; i < orphans.count && !doc->journal; ++i)
				if (orphans.nums[i] > 0)
					pdf_delete_object(ctx, doc, orphans.nums[i]);
		}
	}
	fz_always(ctx)
	{
		if (data)
			for (k = 0; k < n; ++k)
				fz_drop_buffer(ctx, data[k]);
		fz_free(ctx, data);
		fz_free(ctx, orphans.nums);
		rv_stamp_drop_cuts(ctx, &all);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return removed;
}

int rv_stamp_count_page_blocks(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int kind)
{
	pdf_obj *contents = pdf_dict_get(ctx, pageobj, PDF_NAME(Contents));
	int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : (contents ? 1 : 0);
	int total = 0;
	int k;
	(void)doc;

	for (k = 0; k < n; ++k)
	{
		pdf_obj *stream = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, k) : contents;
		fz_buffer *buf;
		if (!pdf_is_stream(ctx, stream))
			continue;
		buf = pdf_load_stream(ctx, stream);
		fz_try(ctx)
		{
			unsigned char *data;
			size_t len = fz_buffer_storage(ctx, buf, &data);
			total += rv_stamp_count_blocks(ctx, data, len, kind);
		}
		fz_always(ctx)
			fz_drop_buffer(ctx, buf);
		fz_catch(ctx)
			fz_rethrow(ctx);
	}
	return total;
}

static int clear_kind(fz_context *ctx, pdf_document *doc, pdf_page *page, int kind, const char *what)
{
	int removed = -1;
	if (!page)
		return -1;
	fz_var(removed);
	fz_try(ctx)
		removed = rv_stamp_remove_blocks(ctx, doc, page->obj, kind);
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, what);
		removed = -1;
	}
	return removed;
}

int clear_header_footer(fz_context *ctx, pdf_document *doc, pdf_page *page)
{
	return clear_kind(ctx, doc, page, RV_STAMP_HEADER_FOOTER, "clear_header_footer");
}

int rv_clear_watermark(fz_context *ctx, pdf_document *doc, pdf_page *page)
{
	return clear_kind(ctx, doc, page, RV_STAMP_WATERMARK, "rv_clear_watermark");
}
