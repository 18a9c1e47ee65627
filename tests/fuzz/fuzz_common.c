#include "fuzz_common.h"

#include "ky_document_engine.h"

#include <stdlib.h>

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
		ctx = fz_new_context(NULL, NULL, 64 << 20);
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
