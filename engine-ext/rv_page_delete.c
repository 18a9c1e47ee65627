/*
 * Removes a run of pages from the last down, holding a reference to each page object so that
 * whatever pointed at it can be cleaned up once it has left the tree.
 */
#include "rv_page_delete.h"
#include "rv_page_ops.h"
#include "ky_page_leftovers.h"

#include <stdio.h>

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
			/* Counted before the next two calls can throw, so the final loop releases this
			   reference even when the page stays. */
			++count;
			rv_check_page_parents(ctx, doc, page);
			pdf_delete_page(ctx, doc, page);
			++done;
		}
	}
	fz_catch(ctx)
		fprintf(stderr, "rv_delete_pages: page %d: %s\n", page, fz_caught_message(ctx));

	if (done > 0)
		ky_forget_pages(ctx, doc, deleted, done);
	while (count > 0)
		pdf_drop_obj(ctx, deleted[--count]);
	fz_free(ctx, deleted);
	return done > 0 ? done : -1;
}
