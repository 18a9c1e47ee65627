#ifndef RV_FILE_IDENTITY_H
#define RV_FILE_IDENTITY_H

// Telling whether a document's file is still the one that was read, so that a
// save never writes over what another program wrote meanwhile (rv_save_file.h
// checks it before every write over the document's own file).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// What a document's file was when its bytes were read: which file it was
// (device and inode), its size, when it was last written, and a digest of its
// first and last RV_FILE_DIGEST_SPAN bytes (where a PDF keeps its header, and
// its trailer and cross-reference table). Another program that writes the
// file in place changes its time, size or those bytes; one that replaces it
// (a rename over it) changes the inode.
//
// A time is no proof of a change, though: backup and sync programs touch
// files without writing them. Once a digest of the whole file was taken
// (rv_file_identity_digest_whole, off the window's thread after the open), a
// file whose time alone changed is compared by its content.
typedef struct rv_file_identity
{
	int known;
	unsigned long long device;
	unsigned long long inode;
	long long size;
	long long mtime_seconds;
	long long mtime_nanoseconds;
	unsigned char digest[16];
	int whole_known;
	unsigned char whole_digest[16];
} rv_file_identity;

#define RV_FILE_DIGEST_SPAN 65536

// The identity of the file open at `fd` (read with pread; the descriptor's
// position stays). 0 when taken, -1 when the file cannot be read (identity
// then unknown).
int rv_file_identity_of_fd(int fd, rv_file_identity *identity);

// The identity of the file at `path`, links followed. 0 when taken, -1 when it
// cannot be read; errno tells why (ENOENT for a file that is gone).
int rv_file_identity_of_path(const char *path, rv_file_identity *identity);

// 1 when `path` (links followed) is no longer the file `expected` describes:
// another file now has the name, or the file was written since. 0 when it is
// the same, when `expected` is unknown, and when no file has the name any more
// (nothing there can be lost). A file whose time alone changed is the same
// when its whole content is what `expected`'s whole digest says.
int rv_save_changed_elsewhere(const char *path, const rv_file_identity *expected);

// Takes the digest of the whole file open at `fd` into `identity`, provided
// the file is the one `identity` describes (the same file, size and time)
// before and after the reading, so that the digest is that of the bytes the
// identity was taken of. 0 when taken, -1 when not (unreadable, or written
// meanwhile, or *stop, when given, became non-zero: checked between reads).
// Reads the whole file: never on the window's thread.
int rv_file_identity_digest_whole(int fd, rv_file_identity *identity, const int *stop);

// The same for a file whose bytes were read whole into memory: `data`, of
// `length` bytes, are those bytes. 0 when taken, -1 when they cannot be the
// file's (another length than the identity's).
int rv_file_identity_digest_bytes(const unsigned char *data, size_t length, rv_file_identity *identity);

// When `path` is the file `identity` describes, its content byte for byte the
// same by the whole digest, and only its time changed (a program touched it):
// the new time goes into `identity`, so that later checks need not read the
// file again. 1 when renewed, 0 otherwise (nothing changed in `identity`).
int rv_file_identity_renew_time(const char *path, rv_file_identity *identity);

#ifdef __cplusplus
}
#endif

#endif
