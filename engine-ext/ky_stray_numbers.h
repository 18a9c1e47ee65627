#ifndef KY_STRAY_NUMBERS_H
#define KY_STRAY_NUMBERS_H

// Object numbers far beyond what a file holds. The engine repairs a damaged
// file by reading it from the start, and sizes its table of objects by the
// largest object number it meets: 12 KB of file that name an object 6553001
// get a table of 6.5 million entries (a quarter of a gigabyte), paid for in
// memory and time before the first page shows, and again by every save.
//
// ky_stray_numbers_move gives a copy of the file in which each such object has
// a free number under the limit instead, written over the old number's digits
// (with leading zeros, which the engine reads as the number): every offset in
// the file stays where it was, and each reference to the object moves with it.
// The copy is only what the engine's repair should read. A file whose table is
// sound looks its objects up by number and offset, and reads the file itself.
// The file is read as the repair reads it (what it takes for an object, a
// string or a stream's data; see scan() in the source): a number the repair
// takes for an object's is moved wherever else it stands, and one it passes
// over stays.
//
// Objects kept in object streams (an object of /Type /ObjStm with a stream:
// their numbers and references cannot be seen in the file's bytes) are read
// from the streams inflated: a number they hold is not free, and one of them
// that would move leaves the file as it is. So is a file with an object
// stream compressed otherwise than by /FlateDecode alone, or that may be
// encrypted, and one with no number to move or not enough free numbers. An encrypted file is moved like any other:
// whether its objects' keys depend on their numbers is for the opener to ask
// the engine. Where they do, a moved object that holds no string and no
// stream reads the same under its new number: nothing of it is encrypted.

#include <mupdf/fitz.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The copy of the file's bytes with its stray numbers moved under `limit`, or
// null when there is nothing to move (or no memory for the copy). Numbers
// above the engine's largest object number are left: the engine ignores those
// objects anyway. *keyless (when given) is 1 for a copy in which no object
// that moved holds a string or a stream, so that an encryption whose keys come
// from each object's number reads the copy as it reads the file; else 0. Any
// thread; takes no lock.
fz_buffer *ky_stray_numbers_move(fz_context *ctx, const unsigned char *data, size_t len, int limit, int *keyless);

#ifdef __cplusplus
}
#endif

#endif
