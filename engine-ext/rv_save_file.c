#include "rv_save_file.h"
#include "ky_encrypt_dict.h"
#include "rv_page_io.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The longest part of the document's name a temporary name repeats, in bytes:
   with the dot, the six digits and the suffix the name stays below NAME_MAX. */
enum { NAME_PART_MAX = 200, RANDOM_DIGITS = 6 };

static void fail(rv_save_failure *failure, int error_number, const char *format, const char *detail)
{
	failure->error_number = error_number;
	snprintf(failure->message, sizeof failure->message, format, detail);
	fprintf(stderr, "rv_save_document: %s\n", failure->message);
}

/* The folder of `path` (with its slash) and the part of its name that
   temporary names repeat, cut at a character boundary. */
static void split_path(const char *path, size_t *folder_length, const char **name, size_t *name_length)
{
	const char *slash = strrchr(path, '/');
	size_t length;

	*name = slash ? slash + 1 : path;
	*folder_length = (size_t)(*name - path);
	length = strlen(*name);
	if (length > NAME_PART_MAX)
	{
		length = NAME_PART_MAX;
		while (length > 0 && ((unsigned char)(*name)[length] & 0xC0) == 0x80)
			--length;
	}
	*name_length = length;
}

/* Creates ".<name>.XXXXXX.quillo-tmp" beside `path` with a fresh name, mode
   0666 less the umask as for any new file. The descriptor, or -1 (errno set). */
static int create_temp(const char *path, char *temp, size_t size)
{
	static unsigned counter;
	const char *name;
	size_t folder_length, name_length;
	int tries;

	split_path(path, &folder_length, &name, &name_length);
	for (tries = 0; tries < 64; ++tries)
	{
		struct timespec now;
		int fd;
		clock_gettime(CLOCK_MONOTONIC, &now);
		snprintf(temp, size, "%.*s.%.*s.%06x%s", (int)folder_length, path, (int)name_length, name,
			(unsigned)(now.tv_nsec ^ (getpid() << 8) ^ (++counter * 2654435761u)) & 0xffffff,
			RV_SAVE_TEMP_SUFFIX);
		fd = open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	errno = EEXIST;
	return -1;
}

/* Gives the new file the target's owner and permission bits, or for a new
   target those of a new file of the user. Either way, when `like` (the file
   the new one is made from) is given, no one may read or write the new file
   who may not read or write that one; only its owner keeps the right to write
   it, so that a copy of a read-only file can be saved again. A file system
   without permission bits (a FAT stick) may refuse: the file then has what
   that file system gives. */
static void take_mode(int fd, const char *path, const char *like)
{
	struct stat own, other, source;
	mode_t mode;
	int failed = 0;

	if (fstat(fd, &own) != 0)
		return;
	mode = own.st_mode & 0777;
	if (stat(path, &other) == 0)
	{
		/* Only root may give a file away; a group of the user's own is kept
		   where the user is in it. Neither changes what the mode allows. */
		if ((other.st_uid != own.st_uid || other.st_gid != own.st_gid)
			&& fchown(fd, other.st_uid, other.st_gid) != 0 && other.st_gid != own.st_gid
			&& fchown(fd, (uid_t)-1, other.st_gid) != 0)
			fprintf(stderr, "rv_save_document: %s keeps the user's group: %s\n", path, strerror(errno));
		mode = other.st_mode & 07777;
	}
	if (like && stat(like, &source) == 0)
		mode &= (source.st_mode & 0777) | S_IWUSR | 07000;
	if (mode != (own.st_mode & 07777))
		failed = fchmod(fd, mode) != 0;
	if (failed)
		fprintf(stderr, "rv_save_document: cannot set the permissions beside %s: %s\n", path, strerror(errno));
}

/* Reads `length` bytes at `at`; 0 when all of them were read. */
static int read_fully(int fd, unsigned char *buffer, size_t length, off_t at)
{
	while (length > 0)
	{
		ssize_t got = pread(fd, buffer, length, at);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
		{
			if (got == 0)
				errno = EIO;
			return -1;
		}
		buffer += got;
		length -= (size_t)got;
		at += got;
	}
	return 0;
}

int rv_file_identity_of_fd(int fd, rv_file_identity *identity)
{
	struct stat info;
	unsigned char *buffer;
	fz_md5 md5;
	long long head, tail_start;
	int failed;

	memset(identity, 0, sizeof *identity);
	if (fstat(fd, &info) != 0)
		return -1;
	buffer = malloc(RV_FILE_DIGEST_SPAN);
	if (!buffer)
	{
		errno = ENOMEM;
		return -1;
	}
	identity->device = (unsigned long long)info.st_dev;
	identity->inode = (unsigned long long)info.st_ino;
	identity->size = (long long)info.st_size;
	identity->mtime_seconds = (long long)info.st_mtim.tv_sec;
	identity->mtime_nanoseconds = (long long)info.st_mtim.tv_nsec;
	head = identity->size < RV_FILE_DIGEST_SPAN ? identity->size : RV_FILE_DIGEST_SPAN;
	tail_start = identity->size - RV_FILE_DIGEST_SPAN > head ? identity->size - RV_FILE_DIGEST_SPAN : head;
	fz_md5_init(&md5);
	failed = read_fully(fd, buffer, (size_t)head, 0) != 0;
	if (!failed)
	{
		fz_md5_update(&md5, buffer, (size_t)head);
		failed = read_fully(fd, buffer, (size_t)(identity->size - tail_start), (off_t)tail_start) != 0;
	}
	if (!failed)
	{
		fz_md5_update(&md5, buffer, (size_t)(identity->size - tail_start));
		fz_md5_final(&md5, identity->digest);
		identity->known = 1;
	}
	free(buffer);
	return failed ? -1 : 0;
}

int rv_file_identity_of_path(const char *path, rv_file_identity *identity)
{
	int fd, result, saved;

	memset(identity, 0, sizeof *identity);
	if (!path || !*path)
	{
		errno = ENOENT;
		return -1;
	}
	fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	result = rv_file_identity_of_fd(fd, identity);
	saved = errno;
	close(fd);
	errno = saved;
	return result;
}

/* Whether the stat is of the file, size and time the identity describes. */
static int same_file(const struct stat *info, const rv_file_identity *identity)
{
	return (unsigned long long)info->st_dev == identity->device && (unsigned long long)info->st_ino == identity->inode
		&& (long long)info->st_size == identity->size;
}

static int same_time(const struct stat *info, const rv_file_identity *identity)
{
	return (long long)info->st_mtim.tv_sec == identity->mtime_seconds
		&& (long long)info->st_mtim.tv_nsec == identity->mtime_nanoseconds;
}

/* The digest of the whole file open at `fd`, `size` bytes long. 0 when taken;
   -1 when it cannot be read, or once *stop (when given) is non-zero. */
static int digest_whole(int fd, long long size, unsigned char digest[16], const int *stop)
{
	enum { CHUNK = 1 << 20 };
	unsigned char *buffer = malloc(CHUNK);
	fz_md5 md5;
	long long at = 0;
	int failed = 0;

	if (!buffer)
	{
		errno = ENOMEM;
		return -1;
	}
	fz_md5_init(&md5);
	while (!failed && at < size)
	{
		size_t length;
		if (stop && __atomic_load_n(stop, __ATOMIC_RELAXED))
		{
			failed = 1;
			break;
		}
		length = size - at < CHUNK ? (size_t)(size - at) : (size_t)CHUNK;
		failed = read_fully(fd, buffer, length, (off_t)at) != 0;
		if (!failed)
			fz_md5_update(&md5, buffer, length);
		at += (long long)length;
	}
	if (!failed)
		fz_md5_final(&md5, digest);
	free(buffer);
	return failed ? -1 : 0;
}

int rv_file_identity_digest_whole(int fd, rv_file_identity *identity, const int *stop)
{
	struct stat before, after;
	unsigned char digest[16];

	if (fd < 0 || !identity || !identity->known)
		return -1;
	if (fstat(fd, &before) != 0 || !same_file(&before, identity) || !same_time(&before, identity))
		return -1;
	if (digest_whole(fd, identity->size, digest, stop) != 0)
		return -1;
	/* A program that wrote the file while it was read changed its time. */
	if (fstat(fd, &after) != 0 || !same_file(&after, identity) || !same_time(&after, identity))
		return -1;
	memcpy(identity->whole_digest, digest, sizeof digest);
	identity->whole_known = 1;
	return 0;
}

int rv_file_identity_digest_bytes(const unsigned char *data, size_t length, rv_file_identity *identity)
{
	fz_md5 md5;

	if (!data || !identity || !identity->known || (long long)length != identity->size)
		return -1;
	fz_md5_init(&md5);
	fz_md5_update(&md5, data, length);
	fz_md5_final(&md5, identity->whole_digest);
	identity->whole_known = 1;
	return 0;
}

/* 1 when the file at `path` is the identity's file, of its size, and its
   whole content has the identity's whole digest, whatever its time says. */
static int same_content(const char *path, const rv_file_identity *identity)
{
	struct stat info;
	unsigned char digest[16];
	int fd, same;

	if (!identity->whole_known)
		return 0;
	fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	same = fstat(fd, &info) == 0 && same_file(&info, identity) && digest_whole(fd, identity->size, digest, NULL) == 0
		&& memcmp(digest, identity->whole_digest, sizeof digest) == 0;
	close(fd);
	return same;
}

int rv_file_identity_renew_time(const char *path, rv_file_identity *identity)
{
	struct stat before, after;

	if (!path || !identity || !identity->known || !identity->whole_known)
		return 0;
	if (stat(path, &before) != 0 || !same_file(&before, identity) || same_time(&before, identity))
		return 0;
	if (!same_content(path, identity))
		return 0;
	/* Written while it was compared: the next check sees a time of its own. */
	if (stat(path, &after) != 0 || !same_file(&after, identity) || after.st_mtim.tv_sec != before.st_mtim.tv_sec
		|| after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
		return 0;
	identity->mtime_seconds = (long long)before.st_mtim.tv_sec;
	identity->mtime_nanoseconds = (long long)before.st_mtim.tv_nsec;
	return 1;
}

int rv_save_changed_elsewhere(const char *path, const rv_file_identity *expected)
{
	struct stat info;
	rv_file_identity now;

	if (!path || !expected || !expected->known)
		return 0;
	if (stat(path, &info) != 0)
		return !(errno == ENOENT || errno == ENOTDIR);
	if (!same_file(&info, expected))
		return 1;
	/* Only its time changed: a program that touched the file and one that
	   wrote it are told apart by the content. */
	if (!same_time(&info, expected))
		return !same_content(path, expected);
	/* The same name, size and time: a program that kept the time of what it
	   wrote still shows in the bytes. A file this user may not read but
	   write is taken for what its times say. */
	if (rv_file_identity_of_path(path, &now) != 0)
		return errno != EACCES && errno != EPERM;
	return memcmp(now.digest, expected->digest, sizeof now.digest) != 0;
}

int rv_save_is_read_only(const char *path)
{
	struct stat info;

	if (!path || !*path || stat(path, &info) != 0)
		return 0;
	if (access(path, W_OK) != 0)
		return errno == EACCES || errno == EROFS || errno == EPERM;
	/* Root may write any file, but a file without a write bit for its owner
	   is one its owner made read-only: root is held to it as well. */
	if (info.st_uid == geteuid())
		return (info.st_mode & S_IWUSR) == 0;
	if (geteuid() == 0)
		return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
	return 0;
}

/* The engine's output onto our descriptor: written as it comes, every
   failure keeps its errno. */
typedef struct
{
	int fd;
	int error_number;
	const char *path;
} fd_output;

static void fd_throw(fz_context *ctx, fd_output *out, const char *what)
{
	out->error_number = errno;
	fz_throw(ctx, FZ_ERROR_GENERIC, "cannot %s %s: %s", what, out->path, strerror(out->error_number));
}

static void fd_write(fz_context *ctx, void *state, const void *data, size_t size)
{
	fd_output *out = state;
	const char *bytes = data;

	while (size > 0)
	{
		ssize_t written = write(out->fd, bytes, size);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
		{
			if (written == 0)
				errno = ENOSPC;
			fd_throw(ctx, out, "write");
		}
		bytes += written;
		size -= (size_t)written;
	}
}

static void fd_seek(fz_context *ctx, void *state, int64_t offset, int whence)
{
	fd_output *out = state;
	if (lseek(out->fd, (off_t)offset, whence) < 0)
		fd_throw(ctx, out, "seek in");
}

static int64_t fd_tell(fz_context *ctx, void *state)
{
	fd_output *out = state;
	off_t at = lseek(out->fd, 0, SEEK_CUR);
	if (at < 0)
		fd_throw(ctx, out, "seek in");
	return (int64_t)at;
}

static void fd_truncate(fz_context *ctx, void *state)
{
	fd_output *out = state;
	if (ftruncate(out->fd, (off_t)fd_tell(ctx, state)) != 0)
		fd_throw(ctx, out, "truncate");
}

/* Signatures are completed by reading back what was written. */
static fz_stream *fd_as_stream(fz_context *ctx, void *state)
{
	fd_output *out = state;
	return fz_open_file(ctx, out->path);
}

static int write_document(fz_context *ctx, pdf_document *doc, int fd, const char *temp,
                          const pdf_write_options *opts, rv_save_failure *failure)
{
	fd_output state = { fd, 0, temp };
	fz_output *out = NULL;
	int failed = 0;

	fz_var(out);
	fz_try(ctx)
	{
		out = fz_new_output(ctx, 1 << 16, &state, fd_write, NULL, NULL);
		out->seek = fd_seek;
		out->tell = fd_tell;
		out->truncate = fd_truncate;
		out->as_stream = fd_as_stream;
		ky_encrypt_dict_restore(ctx, doc);
		pdf_write_document(ctx, doc, out, opts);
		fz_close_output(ctx, out);
	}
	fz_always(ctx)
		fz_drop_output(ctx, out);
	fz_catch(ctx)
	{
		fail(failure, state.error_number, "%s", fz_caught_message(ctx));
		failed = 1;
	}
	return failed ? -1 : 0;
}

/* What goes into the temporary file: the engine's document, or the bytes of
   another file. 0 when written, -1 with the reason in *failure. */
typedef int (*content_writer)(int fd, const char *temp, const void *what, rv_save_failure *failure);

typedef struct
{
	fz_context *ctx;
	pdf_document *doc;
	const pdf_write_options *opts;
} engine_content;

static int write_engine_content(int fd, const char *temp, const void *what, rv_save_failure *failure)
{
	const engine_content *content = what;
	return write_document(content->ctx, content->doc, fd, temp, content->opts, failure);
}

static int write_file_content(int fd, const char *temp, const void *what, rv_save_failure *failure)
{
	const char *source = what;
	char buffer[1 << 16];
	int in = open(source, O_RDONLY | O_CLOEXEC);

	if (in < 0)
	{
		fail(failure, errno, "cannot read %s", source);
		return -1;
	}
	for (;;)
	{
		ssize_t got = read(in, buffer, sizeof buffer);
		const char *bytes = buffer;
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
		{
			fail(failure, errno, "cannot read %s", source);
			close(in);
			return -1;
		}
		if (got == 0)
			break;
		while (got > 0)
		{
			ssize_t written = write(fd, bytes, (size_t)got);
			if (written < 0 && errno == EINTR)
				continue;
			if (written <= 0)
			{
				fail(failure, written == 0 ? ENOSPC : errno, "cannot write %s", temp);
				close(in);
				return -1;
			}
			bytes += written;
			got -= written;
		}
	}
	close(in);
	return 0;
}

/* Bytes already made, written as they are. */
typedef struct
{
	const unsigned char *data;
	size_t length;
} bytes_content;

static int write_bytes_content(int fd, const char *temp, const void *what, rv_save_failure *failure)
{
	const bytes_content *content = what;
	const unsigned char *data = content->data;
	size_t length = content->length;

	while (length > 0)
	{
		ssize_t written = write(fd, data, length);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
		{
			fail(failure, written == 0 ? ENOSPC : errno, "cannot write %s", temp);
			return -1;
		}
		data += written;
		length -= (size_t)written;
	}
	return 0;
}

/* The bytes of an open file, read at their offsets. */
typedef struct
{
	int fd;
	long long length;
} descriptor_content;

static int write_descriptor_content(int fd, const char *temp, const void *what, rv_save_failure *failure)
{
	const descriptor_content *content = what;
	unsigned char buffer[1 << 16];
	long long at = 0;

	while (at < content->length)
	{
		size_t want = content->length - at < (long long)sizeof buffer ? (size_t)(content->length - at) : sizeof buffer;
		const unsigned char *bytes = buffer;
		if (read_fully(content->fd, buffer, want, (off_t)at) != 0)
		{
			fail(failure, errno, "%s", "cannot read the document's file");
			return -1;
		}
		at += (long long)want;
		while (want > 0)
		{
			ssize_t written = write(fd, bytes, want);
			if (written < 0 && errno == EINTR)
				continue;
			if (written <= 0)
			{
				fail(failure, written == 0 ? ENOSPC : errno, "cannot write %s", temp);
				return -1;
			}
			bytes += written;
			want -= (size_t)written;
		}
	}
	return 0;
}

/* The file a save of `path` writes: `path` itself, or for a symbolic link
   (or a chain of them) the file the links lead to, so that the link stays
   and its file gets the new content. Folders on the way may be links: the
   temporary file beside the name is then in the folder they lead to, and the
   rename stays there. Null with the reason in *failure; malloc'ed. */
static char *resolve_target(const char *path, rv_save_failure *failure)
{
	struct stat link;
	char *resolved;

	if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
		resolved = strdup(path);
	else
	{
		resolved = realpath(path, NULL);
		if (!resolved && errno == ENOENT)
		{
			fail(failure, RV_SAVE_BROKEN_LINK, "%s is a link to a file that does not exist", path);
			return NULL;
		}
		if (!resolved && errno != ENOMEM)
		{
			fail(failure, errno, "cannot follow the link %s", path);
			return NULL;
		}
	}
	if (!resolved)
		fail(failure, ENOMEM, "%s", "out of memory");
	return resolved;
}

static int save_resolved(const char *path, const char *like, long long smaller_than, content_writer writer,
                         const void *what, rv_file_identity *guard, rv_save_failure *failure)
{
	struct stat written;
	char *temp;
	size_t size;
	int fd;
	int result = -1;

	rv_save_remove_stale(path);
	if (rv_save_is_read_only(path))
	{
		fail(failure, EACCES, "%s is read-only", path);
		return -1;
	}
	if (rv_save_changed_elsewhere(path, guard))
	{
		fail(failure, RV_SAVE_CHANGED_ELSEWHERE, "%s was changed by another program since it was read", path);
		return -1;
	}

	size = strlen(path) + NAME_PART_MAX + 32;
	temp = malloc(size);
	if (!temp)
	{
		fail(failure, ENOMEM, "%s", "out of memory");
		return -1;
	}
	fd = create_temp(path, temp, size);
	if (fd < 0)
	{
		fail(failure, errno == ENOENT || errno == ENOTDIR ? RV_SAVE_FOLDER_GONE : errno,
			"cannot create a file beside %s", path);
		free(temp);
		return -1;
	}
	/* Held until the file is renamed or removed: a save that is writing it is
	   never taken for one that was killed. */
	if (flock(fd, LOCK_EX) != 0)
		fprintf(stderr, "rv_save_document: cannot lock %s: %s\n", temp, strerror(errno));

	take_mode(fd, path, like);
	if (writer(fd, temp, what, failure) != 0)
		; /* the reason is filled in */
	else if (fsync(fd) != 0)
		fail(failure, errno, "cannot flush %s to disk", temp);
	else if (smaller_than > 0 && (fstat(fd, &written) != 0 || (long long)written.st_size >= smaller_than))
		result = 1;
	/* Writing a large file takes time: another program may have written the
	   file meanwhile. */
	else if (rv_save_changed_elsewhere(path, guard))
		fail(failure, RV_SAVE_CHANGED_ELSEWHERE, "%s was changed by another program during the save", path);
	else if (rename(temp, path) != 0)
		fail(failure, errno, "cannot replace %s", path);
	else
	{
		result = 0;
		/* From now on the file is the one this save wrote. */
		if (guard && rv_file_identity_of_fd(fd, guard) != 0)
			fprintf(stderr, "rv_save_document: cannot read back %s: %s\n", path, strerror(errno));
		/* The rename is made durable only by flushing the folder. The new
		   file is in place whatever happens now, so a failure here is
		   reported but not counted as a failed save. */
		if (rv_flush_folder_of(path) != 0)
			fprintf(stderr, "rv_save_document: cannot flush the folder of %s: %s\n", path, strerror(errno));
	}
	if (result != 0)
		unlink(temp);
	close(fd);
	free(temp);
	return result;
}

static int save_beside(const char *path, const char *like, long long smaller_than, content_writer writer,
                       const void *what, rv_file_identity *guard, rv_save_failure *failure)
{
	char *target = resolve_target(path, failure);
	int result;

	if (!target)
		return -1;
	result = save_resolved(target, like, smaller_than, writer, what, guard, failure);
	free(target);
	return result;
}

int rv_save_document_beside(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts,
                            const char *like, long long smaller_than, rv_save_failure *failure)
{
	return rv_save_document_guarded(ctx, doc, path, opts, like, smaller_than, NULL, failure);
}

int rv_save_document_guarded(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts,
                             const char *like, long long smaller_than, rv_file_identity *guard,
                             rv_save_failure *failure)
{
	rv_save_failure scratch;
	engine_content content = { ctx, doc, opts };

	if (!failure)
		failure = &scratch;
	memset(failure, 0, sizeof *failure);
	if (!ctx || !doc || !path || !*path)
	{
		fail(failure, 0, "%s", "nothing to write");
		return -1;
	}
	return save_beside(path, like, smaller_than, write_engine_content, &content, guard, failure);
}

int rv_save_bytes_beside(const unsigned char *data, size_t length, const char *path, const char *like,
                         long long smaller_than, rv_save_failure *failure)
{
	return rv_save_bytes_guarded(data, length, path, like, smaller_than, NULL, failure);
}

int rv_save_bytes_guarded(const unsigned char *data, size_t length, const char *path, const char *like,
                          long long smaller_than, rv_file_identity *guard, rv_save_failure *failure)
{
	rv_save_failure scratch;
	bytes_content content = { data, length };

	if (!failure)
		failure = &scratch;
	memset(failure, 0, sizeof *failure);
	if (!data || !length || !path || !*path)
	{
		fail(failure, 0, "%s", "nothing to write");
		return -1;
	}
	return save_beside(path, like, smaller_than, write_bytes_content, &content, guard, failure);
}

int rv_save_descriptor_beside(int fd, long long length, const char *path, const char *like,
                              rv_save_failure *failure)
{
	rv_save_failure scratch;
	descriptor_content content = { fd, length };

	if (!failure)
		failure = &scratch;
	memset(failure, 0, sizeof *failure);
	if (fd < 0 || length <= 0 || !path || !*path)
	{
		fail(failure, 0, "%s", "nothing to write");
		return -1;
	}
	return save_beside(path, like, 0, write_descriptor_content, &content, NULL, failure);
}

int rv_save_copy_beside(const char *source, const char *path, rv_save_failure *failure)
{
	rv_save_failure scratch;
	struct stat from, to;

	if (!failure)
		failure = &scratch;
	memset(failure, 0, sizeof *failure);
	if (!source || !*source || !path || !*path)
	{
		fail(failure, 0, "%s", "nothing to write");
		return -1;
	}
	/* A file copied onto itself is already in place. */
	if (stat(source, &from) == 0 && stat(path, &to) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
		return 0;
	return save_beside(path, source, 0, write_file_content, source, NULL, failure);
}

/* Whether `entry` is "<prefix>XXXXXX<suffix>" with six hexadecimal digits. */
static int is_our_temp(const char *entry, const char *prefix, size_t prefix_length)
{
	size_t suffix_length = strlen(RV_SAVE_TEMP_SUFFIX);
	int i;

	if (strlen(entry) != prefix_length + RANDOM_DIGITS + suffix_length || strncmp(entry, prefix, prefix_length) != 0)
		return 0;
	for (i = 0; i < RANDOM_DIGITS; ++i)
	{
		char c = entry[prefix_length + i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return 0;
	}
	return strcmp(entry + prefix_length + RANDOM_DIGITS, RV_SAVE_TEMP_SUFFIX) == 0;
}

/* Removes `entry` of the open folder when it is a regular file of this user,
   old enough and not locked by a save. 1 when removed. */
static int remove_if_stale(int folder, const char *entry)
{
	struct stat before, opened;
	int fd, removed = 0;

	if (fstatat(folder, entry, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)
		|| before.st_uid != geteuid() || time(NULL) - before.st_mtime < RV_SAVE_STALE_SECONDS)
		return 0;
	fd = openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return 0;
	if (fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev && opened.st_ino == before.st_ino
		&& flock(fd, LOCK_EX | LOCK_NB) == 0)
		removed = unlinkat(folder, entry, 0) == 0;
	close(fd);
	return removed;
}

int rv_save_remove_stale(const char *path)
{
	const char *name;
	size_t folder_length, name_length;
	char *folder, *prefix;
	DIR *listing;
	struct dirent *entry;
	struct stat link;
	int removed = 0;

	if (!path || !*path)
		return 0;
	/* A save through a link leaves its temporary files beside the link's file. */
	if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
	{
		char *resolved = realpath(path, NULL);
		if (!resolved)
			return 0;
		removed = rv_save_remove_stale(resolved);
		free(resolved);
		return removed;
	}
	split_path(path, &folder_length, &name, &name_length);
	folder = folder_length ? strndup(path, folder_length) : strdup(".");
	prefix = malloc(name_length + 3);
	if (!folder || !prefix)
	{
		free(folder);
		free(prefix);
		return 0;
	}
	snprintf(prefix, name_length + 3, ".%.*s.", (int)name_length, name);
	listing = opendir(folder);
	if (listing)
	{
		while ((entry = readdir(listing)) != NULL)
			if (is_our_temp(entry->d_name, prefix, name_length + 2) && remove_if_stale(dirfd(listing), entry->d_name))
			{
				fprintf(stderr, "rv_save_document: removed %s%s, left by an interrupted save\n", folder,
					entry->d_name);
				++removed;
			}
		closedir(listing);
	}
	free(folder);
	free(prefix);
	return removed;
}

const char *rv_save_reason(int error_number)
{
	switch (error_number)
	{
	case 0:
		return NULL;
	case ENOSPC:
	case EDQUOT:
		return "磁盘空间不足";
	case EACCES:
	case EPERM:
	case EROFS:
		return "没有写入权限";
	case RV_SAVE_CHANGED_ELSEWHERE:
		return "文件已被其他程序修改";
	case RV_SAVE_BROKEN_LINK:
		return "链接指向的文件不存在";
	case ELOOP:
		return "链接循环，找不到它指向的文件";
	case RV_SAVE_FOLDER_GONE:
		return "文件所在的文件夹已被移动或删除";
	case ENOENT:
		return "文件或文件夹不存在";
	default:
		return strerror(error_number);
	}
}
