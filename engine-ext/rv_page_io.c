/*
 * Opens PDF files or buffers as documents fit for page copying, and saves whole documents. Both
 * ways of opening end in one acceptance step, which tries the password first and then the page
 * tree, and passes the document on only when both succeed. After any refusal the caller's pointer
 * is null.
 */
#include "rv_page_io.h"
#include "ky_document_engine.h"
#include "rv_save_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Takes ownership of the opened document: authenticates it and checks that
   its page tree can be read. Drops it on any refusal. */
static int accept_opened(fz_context *ctx, pdf_document *doc, const char *password, pdf_document **out)
{
	int result = 0;

	fz_var(result);
	fz_try(ctx)
	{
		/* A missing password is tried as the empty string. Failure gives -5, which callers can
		   tell from the -1 of an unreadable file. */
		if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
			result = -5;
		/* A tree whose counts lie is rebuilt from the pages it really
		   holds: the callers visit every page it counts. */
		else if (ky_document_check_page_tree(ctx, &doc->super) <= 0)
			result = -1;
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_open_pdf: %s\n", fz_caught_message(ctx));
		result = -1;
	}

	if (result != 0)
	{
		pdf_drop_document(ctx, doc);
		return result;
	}
	*out = doc;
	return 0;
}

int rv_open_pdf_file(fz_context *ctx, const char *path, const char *password, pdf_document **out)
{
	pdf_document *doc = NULL;

	if (!out)
		return -1;
	*out = NULL;
	if (!ctx || !path || !*path)
		return -1;

	fz_try(ctx)
		doc = pdf_open_document(ctx, path);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_open_pdf: cannot open %s: %s\n", path, fz_caught_message(ctx));
		return -1;
	}
	return accept_opened(ctx, doc, password, out);
}

int rv_open_pdf_buffer(fz_context *ctx, fz_buffer *bytes, const char *password, pdf_document **out)
{
	pdf_document *doc = NULL;
	fz_stream *stm = NULL;

	if (!out)
		return -1;
	*out = NULL;
	if (!ctx || !bytes)
		return -1;

	fz_var(stm);
	fz_try(ctx)
	{
		stm = fz_open_buffer(ctx, bytes);
		doc = pdf_open_document_with_stream(ctx, stm);
	}
	/* The opened document keeps its own reference to the stream, so ours is dropped on success as
	   well. */
	fz_always(ctx)
		fz_drop_stream(ctx, stm);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_open_pdf: cannot open the document: %s\n", fz_caught_message(ctx));
		return -1;
	}
	return accept_opened(ctx, doc, password, out);
}

int rv_flush_folder_of(const char *path)
{
	const char *slash = strrchr(path, '/');
	char *folder;
	int fd, ok;

	/* "out/a.pdf" gives "out", "/a.pdf" gives "/" and "a.pdf" gives ".". */
	if (!slash)
		folder = strdup(".");
	else if (slash == path)
		folder = strdup("/");
	else
		folder = strndup(path, (size_t)(slash - path));
	if (!folder)
		return -1;
	fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	free(folder);
	if (fd < 0)
		return -1;
	/* Syncing the directory itself is what makes a renamed entry durable; syncing the file covers
	   only its contents. */
	ok = fsync(fd);
	close(fd);
	return ok;
}

int rv_save_document_atomic(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts)
{
	return rv_save_document_beside(ctx, doc, path, opts, NULL, 0, NULL) == 0 ? 0 : -1;
}
