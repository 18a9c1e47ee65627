#ifndef RV_SAVE_FILE_H
#define RV_SAVE_FILE_H

// Writing a document file in place of another, safely: the new file is written
// under a temporary name beside the target, flushed to disk and renamed over
// it. The temporary file has the target's permission bits and owner from the
// moment it exists (a new target takes those of a new file of the user), and
// never lets anyone read it who may not read the file it is made from; it is locked while a save writes it,
// and one a killed save left behind is removed by a later open or save once no
// running save holds it. A failure keeps the reason: errno of the call that
// failed, so that the user hears "disk full" rather than "could not write".
// The caller holds the engine lock of the document it passes; none of these
// functions throws.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "rv_file_identity.h"

#ifdef __cplusplus
extern "C" {
#endif

// Why a write failed: errno of the system call that failed (0 when the engine
// refused the document itself) and the message for the log.
typedef struct rv_save_failure
{
	int error_number;
	char message[256];
} rv_save_failure;

// The suffix of our temporary files: ".<name>.XXXXXX.quillo-tmp" beside the target.
#define RV_SAVE_TEMP_SUFFIX ".quillo-tmp"

// Seconds since its last change after which a temporary file of ours that no
// save holds counts as left behind.
#define RV_SAVE_STALE_SECONDS 120

// A target that is a symbolic link (or a chain of them) is written where the
// links lead: the temporary file is made beside the file they point to and
// renamed over it, so that the link stays a link and the file it names gets
// the new content. A link that leads nowhere (its file is gone, or the links
// loop) is refused, and so is a target whose file the user may not write.

// Failures of our own besides errno: the target was changed by another
// program since it was read, it is a link that leads to no file, or its
// folder is gone.
#define RV_SAVE_CHANGED_ELSEWHERE 100001
#define RV_SAVE_BROKEN_LINK 100002
// The folder of the target is not there (moved or deleted meanwhile).
#define RV_SAVE_FOLDER_GONE 100003

// Writes the document to `path` as described above. `like`, when not null, is
// the file the target is made from: the new file is then no more readable
// than it, whether the target is new or replaced. A positive `smaller_than` keeps the target as it was unless the
// new file is smaller than that many bytes. 0 when the target was written, 1
// when it was not smaller, -1 on failure with the reason in *failure (when
// given) and a line on standard error.
int rv_save_document_beside(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts,
                            const char *like, long long smaller_than, rv_save_failure *failure);

// The same, for a target that is the document's own file: `guard` is what
// that file was when the document read it. When the file is no longer that
// (rv_save_changed_elsewhere), before the write or just before the rename,
// nothing is written over it and the failure is RV_SAVE_CHANGED_ELSEWHERE.
// After a successful write `guard` becomes the identity of the new file. A null
// or unknown guard checks nothing.
int rv_save_document_guarded(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts,
                             const char *like, long long smaller_than, rv_file_identity *guard,
                             rv_save_failure *failure);

// The same for a file already made: the `length` bytes of `data` are written
// as they are, in the same safe way and with the same results.
int rv_save_bytes_beside(const unsigned char *data, size_t length, const char *path, const char *like,
                         long long smaller_than, rv_save_failure *failure);
int rv_save_bytes_guarded(const unsigned char *data, size_t length, const char *path, const char *like,
                          long long smaller_than, rv_file_identity *guard, rv_save_failure *failure);

// Copies the file `source` byte for byte to `path` the same way: through a
// temporary file beside `path` that is flushed and renamed over it, no more
// readable than `source`. A copy onto the file itself
// writes nothing. 0 when copied, -1 on failure with the reason in *failure.
int rv_save_copy_beside(const char *source, const char *path, rv_save_failure *failure);

// The same for the first `length` bytes of the file open at `fd`, read with
// pread (its position stays): a file whose name is gone or was given to
// another file is copied as it was opened.
int rv_save_descriptor_beside(int fd, long long length, const char *path, const char *like,
                              rv_save_failure *failure);

// 1 when `path` is a file the user may not write: refused by the system, or
// without a write bit for its owner when the user is its owner or root (root
// may write anything, yet a 0444 file is read-only to its owner all the same).
// 0 for a file that may be written or does not exist. Every function here
// refuses such a target with EACCES.
int rv_save_is_read_only(const char *path);

// Removes the temporary files of ours beside `path` that earlier saves of it
// left: named as ours, regular files of this user, unchanged for
// RV_SAVE_STALE_SECONDS, and not locked by a running save. The number removed.
int rv_save_remove_stale(const char *path);

// The user's words for a failure's errno: "磁盘空间不足" for a full disk or
// quota, "没有写入权限" for a refused or read-only place, words of their own for
// a file changed by another program, for links that lead nowhere or loop,
// for a folder that is no longer there (a file cannot be made beside a name
// whose folder was moved or deleted) and for a file that is not there, the
// system's text for anything else, and null for 0.
const char *rv_save_reason(int error_number);

#ifdef __cplusplus
}
#endif

#endif
