/*
 * Copies pages between documents to insert, merge, extract and split. Range copies go through
 * copy_pages, which runs one copy session over one graft map; the single-page functions run the
 * same kind of session on a map the caller supplies. Merging, extracting and splitting fill a new
 * document and then save it, while insertion changes the open target and has to undo its own work
 * on failure.
 */
#include "rv_page_merge.h"

#include "rv_page_copy.h"
#include "rv_page_io.h"

#include <stdio.h>

/* Copies pages first .. last of src to dst from index `at` on (-1: the end),
   with their form fields. Throws. */
static void copy_pages(fz_context *ctx, pdf_document *dst, pdf_document *src, int first, int last, int at, int *inserted)
{
	pdf_graft_map *map = NULL;
	rv_page_copy *copy = NULL;

	fz_var(map);
	fz_var(copy);
	fz_try(ctx)
	{
		/* One map serves the whole range, so an object shared by several pages, such as a font, is
		   grafted once. */
		map = pdf_new_graft_map(ctx, dst);
		copy = rv_page_copy_begin(ctx, dst, src, map);
		rv_page_copy_pages(ctx, copy, first, last, at);
		*inserted = last - first + 1;
		/* Runs after *inserted is set: if finishing throws, the caller still knows how many pages
		   to take out. */
		rv_page_copy_finish(ctx, copy);
	}
	fz_always(ctx)
	{
		/* The session was begun with the map, so it ends before the map is dropped. copy is still
		   null here when beginning it threw. */
		rv_page_copy_end(ctx, copy);
		pdf_drop_graft_map(ctx, map);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

void page_merge(fz_context *ctx, pdf_document *dst, pdf_document *src, int page_from, pdf_graft_map *map)
{
	page_merge_at(ctx, dst, src, page_from, -1, map);
}

void page_merge_at(fz_context *ctx, pdf_document *dst, pdf_document *src, int page_from, int page_to, pdf_graft_map *map)
{
	/* Left outside the try because a throw here leaves no session to end. */
	rv_page_copy *copy = rv_page_copy_begin(ctx, dst, src, map);
	fz_try(ctx)
	{
		rv_page_copy_page(ctx, copy, page_from, page_to);
		rv_page_copy_finish(ctx, copy);
	}
	fz_always(ctx)
		rv_page_copy_end(ctx, copy);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

int rv_insert_pages_from_doc(fz_context *ctx, pdf_document *dst, pdf_document *src, int first, int last, int index)
{
	pdf_obj *fields = NULL;
	int fields_before = 0;
	int inserted = 0;
	int result = 0;

	if (!ctx || !dst || !src || first < 0 || last < first)
		return -1;

	fz_var(fields);
	fz_var(inserted);
	fz_var(result);
	fz_var(fields_before);
	fz_try(ctx)
	{
		/* An index equal to the target's page count is allowed and appends. */
		if (last >= pdf_count_pages(ctx, src) || index < 0 || index > pdf_count_pages(ctx, dst))
			result = -1;
		else
		{
			fields = pdf_keep_obj(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, dst), "Root/AcroForm/Fields"));
			/* The undo trims the list from its end back to this length: with 5 fields before and 8
			   at the failure, it removes entries 7, 6 and 5. */
			fields_before = pdf_array_len(ctx, fields);
			copy_pages(ctx, dst, src, first, last, index, &inserted);
		}
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_insert_pages_from_doc: %s\n", fz_caught_message(ctx));
		result = -1;
		/* Put the document back as it was: no half-inserted document. */
		fz_try(ctx)
		{
			/* The index stays the same because each deletion moves the next page down into it.
			   Three pages inserted at 2 are undone by deleting page 2 three times. */
			while (inserted-- > 0)
				pdf_delete_page(ctx, dst, index);
			while (pdf_array_len(ctx, fields) > fields_before)
				pdf_array_delete(ctx, fields, pdf_array_len(ctx, fields) - 1);
		}
		fz_catch(ctx)
			fprintf(stderr, "rv_insert_pages_from_doc: cannot undo: %s\n", fz_caught_message(ctx));
	}
	pdf_drop_obj(ctx, fields);
	return result;
}

int rv_merge_documents(fz_context *ctx, const char *const *paths, int count, const char *output, const char *const *passwords)
{
	pdf_document *dst = NULL;
	int result = 0;
	int i;

	if (!ctx || !paths || !output || !*output || count <= 0)
		return -1;

	fz_try(ctx)
		dst = pdf_create_document(ctx);
	fz_catch(ctx)
		return -1;

	for (i = 0; i < count && result == 0; ++i)
	{
		pdf_document *src = NULL;
		int inserted = 0;

		/* A -5 for a refused password leaves the loop unchanged and becomes the result of the
		   merge. */
		result = rv_open_pdf_file(ctx, paths[i], passwords ? passwords[i] : NULL, &src);
		if (result != 0)
			break;
		/* Opening refuses a document without pages, so the last index is at least 0 here. */
		fz_try(ctx)
			copy_pages(ctx, dst, src, 0, pdf_count_pages(ctx, src) - 1, -1, &inserted);
		fz_always(ctx)
			pdf_drop_document(ctx, src);
		fz_catch(ctx)
		{
			fprintf(stderr, "rv_merge_documents: %s: %s\n", paths[i], fz_caught_message(ctx));
			result = -1;
		}
	}

	if (result == 0 && rv_save_document_atomic(ctx, dst, output, &pdf_default_write_options) != 0)
		result = -1;
	pdf_drop_document(ctx, dst);
	return result;
}

/* Writes pages first .. last of doc into a new file. */
static int save_page_range(fz_context *ctx, pdf_document *doc, int first, int last, const char *path)
{
	pdf_document *dst = NULL;
	int inserted = 0;
	int result = 0;

	fz_var(dst);
	fz_try(ctx)
	{
		dst = pdf_create_document(ctx);
		copy_pages(ctx, dst, doc, first, last, -1, &inserted);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_extract_pages: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	/* Skipped after a failed copy, when dst may be null or only partly filled. */
	if (result == 0)
		result = rv_save_document_atomic(ctx, dst, path, &pdf_default_write_options);
	pdf_drop_document(ctx, dst);
	return result;
}

int rv_extract_pages(fz_context *ctx, pdf_document *doc, int first, int last, const char *path)
{
	int count = -1;

	if (!ctx || !doc || !path || first < 0 || last < first)
		return -1;
	fz_try(ctx)
		count = pdf_count_pages(ctx, doc);
	fz_catch(ctx)
		return -1;
	if (last >= count)
		return -1;
	return save_page_range(ctx, doc, first, last, path);
}

int rv_split_document(fz_context *ctx, pdf_document *doc, int pages_per_file, const char *prefix)
{
	char path[4096];
	int count = 0;
	int files = 0;
	int first;

	if (!ctx || !doc || pages_per_file <= 0)
		return -1;
	if (!prefix || !*prefix)
		prefix = "Split";
	fz_try(ctx)
		count = pdf_count_pages(ctx, doc);
	fz_catch(ctx)
		return -1;

	for (first = 0; first < count; first += pages_per_file)
	{
		/* Ten pages at four per file give 0-3, 4-7 and 8-9; the last range is cut at count - 1. */
		int last = first + pages_per_file - 1 < count ? first + pages_per_file - 1 : count - 1;
		/* A path that does not fit the buffer is refused, so no file is written under a shortened
		   name. */
		if (fz_snprintf(path, sizeof path, "%s-%d.pdf", prefix, files + 1) >= sizeof path)
			return -1;
		if (save_page_range(ctx, doc, first, last, path) != 0)
			return -1;
		++files;
	}
	return files;
}
