/*
 * Rewrites a PDF over its own path with unused objects dropped, unless a page carries a signature
 * widget. One entry point works on a document the caller keeps; the other opens and authenticates
 * its own, hands it to the first and drops it afterwards. The password check comes first, then the
 * signature scan, then the save, so either refusal leaves before anything is written.
 */
#include "ky_garbage_collect.h"

#include "ky_password_probe.h"
#include "rv_save_file.h"

#include <stdio.h>

static int has_signature_fields(fz_context *ctx, pdf_document *doc)
{
	pdf_page *page = NULL;
	int found = 0, i, pages;

	fz_var(page);
	fz_var(found);
	fz_try(ctx)
	{
		pages = pdf_count_pages(ctx, doc);
		for (i = 0; i < pages && !found; i++)
		{
			pdf_annot *widget;
			page = pdf_load_page(ctx, doc, i);
			for (widget = pdf_first_widget(ctx, page); widget && !found; widget = pdf_next_widget(ctx, widget))
				found = pdf_widget_type(ctx, widget) == PDF_WIDGET_TYPE_SIGNATURE;
			fz_drop_page(ctx, (fz_page *)page);
			/* Cleared because the cleanup below drops page again, for the case where the widget
			   walk throws; a stale pointer would be released twice. */
			page = NULL;
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return found;
}

int ky_garbage_collect(fz_context *ctx, pdf_document *doc, const char *path, const char *password)
{
	int result = -1;

	if (!doc || !path || !*path)
		return -1;
	fz_var(result);
	fz_try(ctx)
	{
		if (pdf_needs_password(ctx, doc) && !ky_password_opens(ctx, doc, password))
		{
			fz_warn(ctx, "cannot authenticate password: %s", path);
			/* Leaves the try block with result still -1; a return from inside it would skip the
			   engine's unwinding of its exception stack. */
			break;
		}
		if (has_signature_fields(ctx, doc))
		{
			result = 0;
			break;
		}
		{
			pdf_write_options options = pdf_default_write_options;
			options.do_garbage = 1;
			/* Through a temporary file beside the original, flushed and renamed
			   over it with the original's permissions and owner. */
			if (rv_save_document_beside(ctx, doc, path, &options, NULL, 0, NULL) == 0)
				result = 1;
		}
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "garbage出错:%s----%d\n", fz_caught_message(ctx), __LINE__);
		result = -1;
	}
	return result;
}

int ky_garbage_collect_file(fz_context *ctx, const char *path, const char *password)
{
	pdf_document *doc = NULL;
	int result = -1;

	if (!path)
	{
		fz_warn(ctx, "filename error: %s", "(null)");
		return -1;
	}
	fz_var(doc);
	fz_try(ctx)
	{
		doc = pdf_open_document(ctx, path);
		/* The document is ours alone: it is opened with the password itself. */
		if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
		{
			fz_warn(ctx, "cannot authenticate password: %s", path);
			fz_drop_document(ctx, (fz_document *)doc);
			/* Cleared so that the test after the try block reports the failure. */
			doc = NULL;
		}
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "garbage出错:%s----%d\n", fz_caught_message(ctx), __LINE__);
		fz_drop_document(ctx, (fz_document *)doc);
		return -1;
	}
	if (!doc)
		return -1;
	/* The password goes along although the document is already authenticated, because the callee
	   makes its own check. */
	result = ky_garbage_collect(ctx, doc, path, password);
	fz_drop_document(ctx, (fz_document *)doc);
	return result;
}
