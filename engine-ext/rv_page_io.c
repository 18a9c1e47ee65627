#include "rv_page_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Takes ownership of the opened document: authenticates it and checks that
   its page tree can be read. Drops it on any refusal. */
static int accept_opened(fz_context *ctx, pdf_document *doc, const char *password, pdf_document **out)
{
	int result = 0;

	fz_try(ctx)
	{
		if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password ? password : ""))
			result = -5;
		else if (pdf_count_pages(ctx, doc) <= 0)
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
	fz_always(ctx)
		fz_drop_stream(ctx, stm);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_open_pdf: cannot open the document: %s\n", fz_caught_message(ctx));
		return -1;
	}
	return accept_opened(ctx, doc, password, out);
}

static int flush_to_disk(const char *path)
{
	int fd = open(path, O_RDONLY);
	int ok;

	if (fd < 0)
		return -1;
	ok = fsync(fd);
	close(fd);
	return ok;
}

int rv_flush_folder_of(const char *path)
{
	const char *slash = strrchr(path, '/');
	char *folder;
	int fd, ok;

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
	ok = fsync(fd);
	close(fd);
	return ok;
}

/* Creates an empty file next to `path` with a fresh name. The kernel applies
   the process's umask to the mode, as for any new file the user saves. */
static int create_beside(const char *path, char *temp, size_t size)
{
	static unsigned counter;
	struct timespec now;
	int tries;

	for (tries = 0; tries < 64; ++tries)
	{
		int fd;
		clock_gettime(CLOCK_MONOTONIC, &now);
		snprintf(temp, size, "%s.%06x", path,
			(unsigned)(now.tv_nsec ^ (getpid() << 8) ^ (++counter * 2654435761u)) & 0xffffff);
		fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	return -1;
}

int rv_save_document_atomic(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts)
{
	struct stat target;
	char *temp;
	size_t size;
	int fd;
	int failed = 0;

	if (!ctx || !doc || !path || !*path)
		return -1;

	size = strlen(path) + 8;
	temp = malloc(size);
	if (!temp)
		return -1;

	fd = create_beside(path, temp, size);
	if (fd < 0)
	{
		fprintf(stderr, "rv_save_document_atomic: cannot create a file beside %s: %s\n", path, strerror(errno));
		free(temp);
		return -1;
	}
	/* A replaced file keeps its own permissions. */
	if (stat(path, &target) == 0)
		fchmod(fd, target.st_mode & 07777);
	close(fd);

	fz_try(ctx)
		pdf_save_document(ctx, doc, temp, opts);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_save_document_atomic: %s\n", fz_caught_message(ctx));
		failed = 1;
	}

	if (!failed && flush_to_disk(temp) != 0)
		failed = 1;
	if (!failed && rename(temp, path) != 0)
	{
		fprintf(stderr, "rv_save_document_atomic: cannot replace %s: %s\n", path, strerror(errno));
		failed = 1;
	}
	/* The rename itself is made durable only by flushing the folder. The new
	   file is in place whatever happens now, so a failure here is reported
	   but not counted as a failed save. */
	if (!failed && rv_flush_folder_of(path) != 0)
		fprintf(stderr, "rv_save_document_atomic: cannot flush the folder of %s: %s\n", path, strerror(errno));
	if (failed)
		unlink(temp);
	free(temp);
	return failed ? -1 : 0;
}
