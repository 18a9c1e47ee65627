/*
 * Opens the fuzzer's bytes as a document, draws its pages within a pixel budget and hands out
 * temporary file paths, all on one engine context that lives as long as the process. fuzz_open
 * tries the passwords and checks the page tree before it returns a document, so a caller that gets
 * one has at least one page and must hand it to fuzz_close. fuzz_reopen_file sends a saved file
 * back through the same open, draw and close path.
 */
#include "fuzz_common.h"

#include "ky_document_engine.h"
#include "ky_engine_memory.h"
#include "ky_owner_password.h"
#include "ky_render.h"
#include "ky_text.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void quiet(void *user, const char *message)
{
	(void)user;
	(void)message;
}

fz_context *fuzz_context(void)
{
	static fz_context *ctx;
	if (!ctx)
	{
		/* The program's allocator, with its limits. */
		ctx = fz_new_context(ky_engine_allocator(), NULL, 64 << 20);
		if (!ctx)
			return NULL;
		fz_register_document_handlers(ctx);
		fz_set_warning_callback(ctx, quiet, NULL);
		fz_set_error_callback(ctx, quiet, NULL);
	}
	return ctx;
}

fz_document *fuzz_open(fz_context *ctx, const uint8_t *data, size_t size, int *pages)
{
	ky_document_bytes *bytes;
	fz_document *doc;

	*pages = 0;
	if (!ctx)
		return NULL;
	bytes = ky_document_new_bytes(ctx, data, size);
	if (!bytes)
		return NULL;
	doc = ky_document_open_bytes(ctx, bytes, "fuzz.pdf", NULL, 0);
	ky_document_drop_bytes(ctx, bytes);
	if (!doc)
		return NULL;
	/* As the window opens a file: whether it needs a password, the edit
	   password probe, then a wrong password before the empty one. */
	ky_document_needs_password(ctx, doc);
	ky_owner_password_check(ctx, doc, "");
	ky_document_authenticate(ctx, doc, "wrong password");
	if (ky_document_authenticate(ctx, doc, "") > 0)
	{
		/* Opening in the window trusts this count before the whole tree is
		   checked: it must stay bounded whatever the tree holds. */
		float width, height;
		int sound;
		int claimed = ky_document_claimed_page_count(ctx, doc, &width, &height);
		int real = ky_document_walk_page_tree(ctx, doc, &sound);
		if (claimed > KY_MAX_PAGES || real > KY_MAX_PAGES)
			abort();
	}
	/* The page count is read only after the empty password is accepted, so *pages is meaningful
	   only when a document is returned. */
	if (ky_document_authenticate(ctx, doc, "") <= 0 || (*pages = ky_document_check_page_tree(ctx, doc)) <= 0)
	{
		ky_document_drop(ctx, doc);
		return NULL;
	}
	return doc;
}

void fuzz_close(fz_context *ctx, fz_document *doc)
{
	ky_document_drop(ctx, doc);
	ky_document_empty_store(ctx);
}

static unsigned char *into_buffer(void *opaque, int width, int height, int *stride)
{
	unsigned char **pixels = opaque;
	/* Widened to size_t before multiplying, so a large image does not overflow int. An empty image
	   still asks for one byte, which leaves null to mean that the allocation failed. */
	size_t size = (size_t)width * 3 * (size_t)height;
	*pixels = malloc(size ? size : 1);
	*stride = width * 3;
	return *pixels;
}

void fuzz_render_page(fz_context *ctx, fz_document *doc, int page, double dpi, double *budget)
{
	float w = 0, h = 0;
	ky_page_record *record = NULL;
	unsigned char *pixels = NULL;
	ky_render_view view;
	double area;

	if (*budget < 1 || ky_document_page_extent(ctx, doc, page, &w, &h) != 0 || !(w > 0) || !(h > 0))
		return;
	/* Pixels at this dpi: a 612 x 792 page at 96 dpi takes 861696. With a budget of 1048576 it is
	   drawn in full and leaves 186880; a second such page is scaled by sqrt(186880 / 861696), to
	   about 45 dpi, and uses up the rest. */
	area = (double)w * h * (dpi / 72) * (dpi / 72);
	if (area > *budget)
		dpi *= sqrt(*budget / area);
	*budget -= fmin(area, *budget);
	view.page = page;
	view.view_w = w;
	view.view_h = h;
	view.x = 0;
	view.y = 0;
	view.w = w;
	view.h = h;
	view.dpi = dpi;
	view.with_annots = 1;
	if (ky_render_record_page(ctx, doc, page, &record) == KY_RENDER_OK && record)
	{
		ky_render_draw_record(ctx, record, &view, into_buffer, &pixels);
		ky_text_free(ky_render_record_text(ctx, record));
		ky_render_drop_record(ctx, record);
	}
	free(pixels);
}

static char folder[64];

static void remove_folder(void)
{
	DIR *dir = opendir(folder);
	struct dirent *entry;
	char path[384];

	while (dir && (entry = readdir(dir)))
	{
		if (entry->d_name[0] == '.')
			continue;
		snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
		unlink(path);
	}
	if (dir)
		closedir(dir);
	rmdir(folder);
}

const char *fuzz_temp_path(const char *name)
{
	static char path[8][128];
	static int next;
	/* Eight slots are used in turn, so a returned path holds only until the eighth call after it;
	   copy it to keep it longer. */
	char *slot = path[next++ % 8];

	if (!folder[0])
	{
		const char *base = getenv("TMPDIR");
		snprintf(folder, sizeof folder, "%s/quillo-fuzz.XXXXXX", base && *base ? base : "/tmp");
		if (!mkdtemp(folder))
			abort();
		atexit(remove_folder);
	}
	snprintf(slot, sizeof path[0], "%s/%s", folder, name);
	return slot;
}

void fuzz_reopen_file(fz_context *ctx, const char *path)
{
	FILE *file = fopen(path, "rb");
	unsigned char *bytes;
	long size;
	int pages;
	fz_document *doc;

	if (!file)
		return;
	/* An empty file and a failed ftell, which gives -1, both stop here, before the size is cast
	   for malloc. */
	if (fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) <= 0 || fseek(file, 0, SEEK_SET) != 0)
	{
		fclose(file);
		return;
	}
	bytes = malloc((size_t)size);
	if (bytes && fread(bytes, 1, (size_t)size, file) == (size_t)size)
	{
		doc = fuzz_open(ctx, bytes, (size_t)size, &pages);
		if (doc)
		{
			double budget = 1 << 20;
			fuzz_render_page(ctx, doc, 0, 72, &budget);
			fuzz_close(ctx, doc);
		}
	}
	free(bytes);
	fclose(file);
}

void fuzz_split(const uint8_t *data, size_t size, const uint8_t **first, size_t *first_size,
                const uint8_t **second, size_t *second_size)
{
	size_t i;

	*first = *second = data;
	*first_size = *second_size = size;
	/* Starting at 1 passes over a header at the very start, and i + 5 <= size keeps the comparison
	   inside the input. */
	for (i = 1; i + 5 <= size; ++i)
	{
		if (memcmp(data + i, "%PDF-", 5) == 0)
		{
			*first_size = i;
			*second = data + i;
			*second_size = size - i;
			return;
		}
	}
}

unsigned fuzz_choice(const uint8_t *data, size_t size)
{
	unsigned value = 0;
	size_t i;
	/* Up to four last bytes count as base 251 digits: 0, 0, 1, 2 give 253, and empty input gives
	   0. */
	for (i = size > 4 ? size - 4 : 0; i < size; ++i)
		value = value * 251 + data[i];
	return value;
}
