// Opening a file as the reader does: the page tree and the pages' extents, the
// outline, and for the first pages an image with its text in one pass, the
// text alone, and a search.

#include "fuzz_common.h"

#include "ky_document_engine.h"
#include "ky_document_outline.h"
#include "ky_render.h"
#include "ky_text.h"

#include <stdlib.h>

static unsigned char *into_buffer(void *opaque, int width, int height, int *stride)
{
	unsigned char **pixels = opaque;
	size_t size = (size_t)width * 3 * (size_t)height;
	*pixels = malloc(size ? size : 1);
	*stride = width * 3;
	return *pixels;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	ky_outline_entry *outline = NULL;
	int pages, entries, i;
	float *widths, *heights;
	int *ok;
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
		ky_page_text *text = NULL;
		ky_page_record *record = NULL;
		unsigned char *pixels = NULL;
		ky_search_hit hits[16];
		ky_render_view view;

		if (ky_document_page_extent(ctx, doc, i, &w, &h) != 0 || !(w > 0) || !(h > 0))
			continue;
		view.page = i;
		view.view_w = w;
		view.view_h = h;
		view.x = 0;
		view.y = 0;
		view.w = w;
		view.h = h;
		view.dpi = 36;
		view.with_annots = 1;
		if (ky_render_record_page(ctx, doc, i, &record) == KY_RENDER_OK && record)
		{
			ky_render_draw_record(ctx, record, &view, into_buffer, &pixels);
			text = ky_render_record_text(ctx, record);
			ky_render_drop_record(ctx, record);
		}
		free(pixels);
		ky_text_free(text);
		ky_text_free(ky_text_extract_page(ctx, doc, i, w, h));
		ky_text_search_page(ctx, doc, i, "the", hits, 16);
	}
	free(widths);
	free(heights);
	free(ok);
	fuzz_close(ctx, doc);
	return 0;
}
