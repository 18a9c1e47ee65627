// Page edits and what saves them, as the page panel does them: pages rotated,
// cropped, deleted, blank pages and the pages of a second file inserted, the
// result saved whole and opened again; the two files merged into a new one,
// pages extracted, and the file compressed through the qpdf wrapper. The
// input holds the second file after its own second "%PDF-" header (without
// one, the file is its own second file).

#include "fuzz_common.h"

#include "ky_annot_save.h"
#include "ky_document_engine.h"
#include "ky_qpdf.h"
#include "rv_compress.h"
#include "rv_page_delete.h"
#include "rv_page_merge.h"
#include "rv_page_ops.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int write_file(const char *path, const uint8_t *data, size_t size)
{
	FILE *file = fopen(path, "wb");
	int ok = file && fwrite(data, 1, size, file) == size;
	if (file && fclose(file) != 0)
		ok = 0;
	return ok;
}

static void save_and_reopen(fz_context *ctx, fz_document *doc, const char *name)
{
	const char *path = fuzz_temp_path(name);
	ky_save_options options;
	memset(&options, 0, sizeof options);
	options.garbage = 1;
	if (ky_save_write(ctx, doc, path, &options, NULL, 0) == 0)
		fuzz_reopen_file(ctx, path);
	unlink(path);
}

// The edits of the page panel on the first file, the second file's pages
// inserted among them.
static void edit_pages(fz_context *ctx, const uint8_t *first, size_t first_size, const uint8_t *second,
                       size_t second_size, unsigned choice)
{
	int pages, other_pages;
	fz_document *doc = fuzz_open(ctx, first, first_size, &pages);
	fz_document *other;
	pdf_document *pdf, *other_pdf;
	int rotated[3], angles[3] = { 90, 180, -90 };
	int page = (int)(choice % (unsigned)(pages > 0 ? pages : 1));

	if (!doc)
		return;
	pdf = pdf_document_from_fz_document(ctx, doc);
	if (!pdf)
	{
		fuzz_close(ctx, doc);
		return;
	}
	rotated[0] = 0;
	rotated[1] = page;
	rotated[2] = pages - 1;
	rv_rotate_pages(ctx, pdf, rotated, angles, 3);
	rv_crop_page(ctx, pdf, page, fz_make_rect(10, 10, 200, 200));
	rv_insert_blank_pages(ctx, pdf, fz_make_rect(0, 0, 595, 842), 90, (int)(choice % (unsigned)(pages + 1)), 1);

	other = fuzz_open(ctx, second, second_size, &other_pages);
	other_pdf = other ? pdf_document_from_fz_document(ctx, other) : NULL;
	if (other_pdf)
	{
		int last = other_pages - 1 < FUZZ_MAX_PAGES - 1 ? other_pages - 1 : FUZZ_MAX_PAGES - 1;
		rv_insert_pages_from_doc(ctx, pdf, other_pdf, 0, last, (int)(choice % (unsigned)(pages + 2)));
	}
	if (other)
		fuzz_close(ctx, other);

	pages = ky_document_count_pages(ctx, doc);
	if (pages > 1)
		rv_delete_pages(ctx, pdf, (int)(choice % (unsigned)pages), (int)(choice % (unsigned)pages));
	save_and_reopen(ctx, doc, "edited.pdf");
	if (pages > 0 && pages <= FUZZ_MAX_PAGES)
	{
		const char *path = fuzz_temp_path("extracted.pdf");
		if (rv_extract_pages(ctx, pdf, 0, pages > 1 ? 1 : 0, path) == 0)
			fuzz_reopen_file(ctx, path);
		unlink(path);
	}
	fuzz_close(ctx, doc);
}

// Two files merged into a new one, as the merge dialog does.
static void merge(fz_context *ctx, const uint8_t *first, size_t first_size, const uint8_t *second,
                  size_t second_size)
{
	const char *a = fuzz_temp_path("merge-a.pdf");
	const char *b = fuzz_temp_path("merge-b.pdf");
	const char *out = fuzz_temp_path("merged.pdf");
	const char *paths[2];
	const char *passwords[2] = { "", "wrong password" };

	paths[0] = a;
	paths[1] = b;
	if (write_file(a, first, first_size) && write_file(b, second, second_size)
	    && rv_merge_documents(ctx, paths, 2, out, passwords) == 0)
		fuzz_reopen_file(ctx, out);
	unlink(a);
	unlink(b);
	unlink(out);
}

// Compression: qpdf packs the file with its pictures encoded again.
static void compress(fz_context *ctx, const uint8_t *data, size_t size)
{
	const char *out = fuzz_temp_path("compressed.pdf");
	fz_buffer *bytes = NULL;
	ky_qpdf_document *packed;
	char error[256];

	fz_var(bytes);
	fz_try(ctx)
		bytes = fz_new_buffer_from_copied_data(ctx, data, size);
	fz_catch(ctx)
		bytes = NULL;
	if (bytes && rv_compress_buffer(ctx, bytes, "", out, 0.5f) == 0)
		fuzz_reopen_file(ctx, out);
	fz_drop_buffer(ctx, bytes);
	unlink(out);

	packed = ky_qpdf_open(data, size, "", error, sizeof error);
	if (packed)
	{
		unsigned char *written = NULL;
		size_t length = 0;
		ky_qpdf_count_pages(packed);
		ky_qpdf_stamp_dates(packed, 1781481600);
		if (ky_qpdf_write_packed(packed, &written, &length, error, sizeof error) == 0)
		{
			int pages;
			fuzz_close(ctx, fuzz_open(ctx, written, length, &pages));
		}
		free(written);
		ky_qpdf_close(packed);
	}
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	const uint8_t *first, *second;
	size_t first_size, second_size;
	unsigned choice = fuzz_choice(data, size);

	if (!ctx)
		return 0;
	fuzz_split(data, size, &first, &first_size, &second, &second_size);
	edit_pages(ctx, first, first_size, second, second_size, choice);
	merge(ctx, first, first_size, second, second_size);
	compress(ctx, first, first_size);
	ky_document_empty_store(ctx);
	return 0;
}
