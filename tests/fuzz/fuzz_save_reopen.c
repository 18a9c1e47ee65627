// Saving a file as the program does and reading what was written: a new
// annotation appended to the file, then whole rewrites plain, with unused
// objects dropped and encrypted with AES-256; each result is opened again.

#include "fuzz_common.h"

#include "ky_annot_save.h"
#include "ky_document_engine.h"
#include "rv_annot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// A folder of this process for the written files, removed at exit.
static char folder[64];

static void remove_folder(void)
{
	char path[96];
	snprintf(path, sizeof path, "%s/out.pdf", folder);
	unlink(path);
	rmdir(folder);
}

static const char *output_path(void)
{
	static char path[96];
	if (!folder[0])
	{
		const char *base = getenv("TMPDIR");
		snprintf(folder, sizeof folder, "%s/quillo-fuzz.XXXXXX", base && *base ? base : "/tmp");
		if (!mkdtemp(folder))
			abort();
		atexit(remove_folder);
		snprintf(path, sizeof path, "%s/out.pdf", folder);
	}
	return path;
}

static void reopen(fz_context *ctx, const char *path)
{
	FILE *file = fopen(path, "rb");
	unsigned char *bytes;
	long size;
	int pages;

	if (!file)
		return;
	if (fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) <= 0 || fseek(file, 0, SEEK_SET) != 0)
	{
		fclose(file);
		return;
	}
	bytes = malloc((size_t)size);
	if (bytes && fread(bytes, 1, (size_t)size, file) == (size_t)size)
		fuzz_close(ctx, fuzz_open(ctx, bytes, (size_t)size, &pages));
	free(bytes);
	fclose(file);
}

static void save(fz_context *ctx, fz_document *doc, const ky_save_options *options)
{
	const char *path = output_path();
	if (ky_save_write(ctx, doc, path, options, NULL, 0) == 0)
		reopen(ctx, path);
	unlink(path);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	int pages;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);
	pdf_document *pdf;
	ky_save_options options;

	if (!doc)
		return 0;
	pdf = pdf_document_from_fz_document(ctx, doc);
	if (pdf)
	{
		pdf_annot *square = rv_add_square_annot(ctx, pdf, 0, "fuzz", fz_make_rect(10, 10, 60, 40), 1.0f, 0xff0000,
		                                        "fuzz", NULL);
		pdf_drop_annot(ctx, square);
		memset(&options, 0, sizeof options);
		options.incremental = ky_save_can_append(ctx, doc) == 1;
		save(ctx, doc, &options);

		memset(&options, 0, sizeof options);
		save(ctx, doc, &options);
		options.garbage = 1;
		save(ctx, doc, &options);
		memset(&options, 0, sizeof options);
		options.encrypt = 5;
		options.permissions = -1;
		options.owner_password = "owner";
		save(ctx, doc, &options);
	}
	fuzz_close(ctx, doc);
	return 0;
}
