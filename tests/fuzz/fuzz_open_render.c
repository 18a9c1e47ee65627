// Opening a file as the reader does: the page tree and the pages' extents, the
// outline, and for the first pages an image with its text in one pass at the
// window's resolution (within a pixel budget), the text alone, and a search.

#include "fuzz_common.h"

#include "ky_document_engine.h"
#include "ky_document_outline.h"
#include "ky_text.h"

#include <stdlib.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	ky_outline_entry *outline = NULL;
	int pages, entries, i;
	float *widths, *heights;
	int *ok;
	/* Four megapixels over all pages: a page at 96 dpi is about one. */
	double budget = 4 << 20;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);

	if (!doc)
		return 0;
	widths = calloc((size_t)pages, sizeof *widths);
	heights = calloc((size_t)pages, sizeof *heights);
	ok = calloc((size_t)pages, sizeof *ok);
	if (widths && heights && ok)
		ky_document_page_extents(ctx, doc, pages, widths, heights, ok);

	entries = ky_document_load_outline(ctx, doc, &outline);
	if (entries > 0)
		ky_document_free_outline(outline, entries);

	for (i = 0; i < pages && i < FUZZ_MAX_PAGES; ++i)
	{
		float w = 0, h = 0;
		ky_search_hit hits[16];

		fuzz_render_page(ctx, doc, i, 96, &budget);
		if (ky_document_page_extent(ctx, doc, i, &w, &h) != 0 || !(w > 0) || !(h > 0))
			continue;
		ky_text_free(ky_text_extract_page(ctx, doc, i, w, h));
		ky_text_search_page(ctx, doc, i, "the", hits, 16);
	}
	free(widths);
	free(heights);
	free(ok);
	fuzz_close(ctx, doc);
	return 0;
}
