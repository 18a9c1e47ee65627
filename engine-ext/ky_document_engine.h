#ifndef KY_DOCUMENT_ENGINE_H
#define KY_DOCUMENT_ENGINE_H

// The engine calls of the document core: opening from memory, passwords, pages
// and their sizes, the unsaved flag and writing with write options. Each catches
// every engine error and answers with a plain result. The caller holds the
// document's engine lock around every call that takes a document.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct fz_page fz_page;
// The file's bytes, in engine memory or read from the file as needed, shared
// by the open document and the separate documents that test passwords.
typedef struct ky_document_bytes ky_document_bytes;

// A copy of the bytes in engine memory; null on failure.
ky_document_bytes *ky_document_new_bytes(fz_context *ctx, const unsigned char *data, size_t len);
// Fills len bytes of new engine memory straight from the caller's source, so
// that a file is never held twice: read stores up to len bytes at data and
// returns how many it stored (fewer when the source ended sooner), or -1 on an
// error. Null on failure.
typedef long long (*ky_document_reader)(void *opaque, unsigned char *data, size_t len);
ky_document_bytes *ky_document_read_bytes(fz_context *ctx, size_t len, ky_document_reader read, void *opaque);
// The bytes of the file open at fd, which is len bytes long; takes the
// descriptor (closed when the bytes go, or at once on failure). A file of at
// most memory_limit bytes is read into memory; a larger one stays in its file
// and is read as the engine needs it, so that a large document costs little
// memory while open. The descriptor keeps reading the file it opened when a
// save renames a new file over its name; a file cut short underneath gives
// read errors, never a crash. Null on failure.
ky_document_bytes *ky_document_file_bytes(fz_context *ctx, int fd, size_t len, size_t memory_limit);
void ky_document_drop_bytes(fz_context *ctx, ky_document_bytes *bytes);

// Opens a document that reads from the bytes (it keeps its own reference).
// magic is the file name or type that selects the handler. Null on failure,
// with the engine's message copied into error (when given).
fz_document *ky_document_open_bytes(fz_context *ctx, ky_document_bytes *bytes, const char *magic, char *error,
                                     size_t error_size);
// The most memory the engine's table of objects of a document that
// ky_document_open_bytes read from these bytes (not from bytes shared from
// them) spent on object numbers that hold nothing; 0 before any. A damaged
// file's repair sizes the table by the largest object number it finds: 12 KB
// can ask for a table of a quarter of a gigabyte, twice that while it is
// built, at every reading of the file. Any thread.
size_t ky_document_bytes_table_waste(const ky_document_bytes *bytes);
// Above this much waste a document is not read from the file again, and one
// repaired into such a table is renumbered as it opens (what is shown and
// saved then holds the same objects under numbers from 1).
#define KY_TABLE_WASTE_LIMIT ((size_t)40 << 20)
void ky_document_drop(fz_context *ctx, fz_document *doc);

// Passwords. Two calls here CHANGE THE DOCUMENT'S KEYS: ky_document_needs_password
// and ky_document_authenticate. The engine decrypts with the keys of the last
// password it tried, so after a password that does not open the document its
// pages render blank and a save writes garbage. Call them only on a document
// just opened, before the authentication it is read with. Every other question
// about a password on an open document goes through ky_document_test_password
// (or the owner-password probe), which leave its keys alone.

// 1 when the empty password does not open the document, else 0. Changes the
// keys: it authenticates with the empty password.
int ky_document_needs_password(fz_context *ctx, fz_document *doc);
// The engine's authentication code (0, 1, 2, 4, 6); -1 on an engine error.
// Changes the keys to those of password.
int ky_document_authenticate(fz_context *ctx, fz_document *doc, const char *password);
// ky_document_authenticate, and then, for a document the password opened whose
// repair left a table of objects spending more than KY_TABLE_WASTE_LIMIT on
// numbers that hold nothing (a damaged file encrypted with keys made from each
// object's number, which could not be renumbered before its password was
// known), the renumbering every other such file gets as it opens: *doc becomes
// a document read from a renumbered copy with the same encryption, itself
// authenticated with the password, and the old one is dropped. *doc stays as
// it was when the copy cannot be made or does not open as the file did. Changes
// the keys as ky_document_authenticate does: only for a document just opened.
int ky_document_authenticate_renumbered(fz_context *ctx, fz_document **doc, const char *password);
// The authentication code of a password on the open document, worked out on a
// copy of its encryption state (ky_password_code): its keys stay as they are.
// Only for a document whose encryption dictionary is as its file holds it (not
// one repaired as it stands, whose dictionary the repair may have spoilt);
// -1 on error or for a document other than PDF.
int ky_document_probe_password(fz_context *ctx, fz_document *doc, const char *password);
// The memory the document's table of objects spends on numbers that hold no
// object; 0 for a document other than PDF. Leaves the keys alone.
size_t ky_document_table_waste(fz_context *ctx, fz_document *doc);
// The authentication code of a password, tested on a separate document opened
// from the same bytes, so that no open document is touched. -1 on error.
int ky_document_test_password(fz_context *ctx, ky_document_bytes *bytes, const char *magic, const char *password);
// Stores the permission bits (/P) of an encrypted PDF document and returns 0;
// -1 when it is not encrypted or not a PDF. Leaves the keys alone.
int ky_document_permissions(fz_context *ctx, fz_document *doc, int *permissions);

// Documents are taken to have at most this many pages.
enum { KY_MAX_PAGES = 200000 };
// The entries of /Kids one page look-up of the quick check may examine: a
// sound tree's look-up needs at most its depth times its widest node.
enum { KY_PAGE_LOOKUP_STEPS = 4 * KY_MAX_PAGES };

// The number of pages, -1 on error. For a PDF file, no more than its page tree
// really holds (whatever its /Count claims) and at most KY_MAX_PAGES.
int ky_document_count_pages(fz_context *ctx, fz_document *doc);
// The number of pages the page tree really holds (at most KY_MAX_PAGES), -1 on
// error. A tree the engine's own page look-up would misread (a /Count that
// lies, a node listed twice, a loop) is rebuilt in memory as one flat list of
// those pages, each keeping what it inherited, so that the engine and every
// layer on it see only the pages that are there, each one step away. A sound
// tree is left alone. Call once after opening.
int ky_document_check_page_tree(fz_context *ctx, fz_document *doc);
// The page count the file claims, trusted after a check bounded by the tree's
// depth rather than its size: the count is at most KY_MAX_PAGES and below the
// file's number of objects (a page is an object of its own), and the engine's
// look-up finds a page, not a node, first and last, each within
// KY_PAGE_LOOKUP_STEPS entries of /Kids. width and height get the
// first page's extent. -1 when any of this fails or the document is not a PDF:
// the caller then checks the whole tree (ky_document_check_page_tree). A tree
// that passes can still lie in between, so the whole tree is checked later.
// The way to the last page lets go of the parsed objects it steps over (see
// ky_object_cache.h): call it on a document just opened.
int ky_document_claimed_page_count(fz_context *ctx, fz_document *doc, float *width, float *height);
// The number of pages the page tree really holds (at most KY_MAX_PAGES) and, in
// *sound, whether the engine's own look-up sees those same pages; the tree is
// not changed. -1 on error. Parsed objects are let go as it walks, so that a
// long document is never held parsed whole: call it only on a document nobody
// holds a borrowed object of.
int ky_document_walk_page_tree(fz_context *ctx, fz_document *doc, int *sound);
// Another reference to the same bytes, for a second document read from them;
// null on error.
ky_document_bytes *ky_document_share_bytes(fz_context *ctx, ky_document_bytes *bytes);
// Where the bytes are, as they were read: in memory at *data, or in the file
// open at *fd (which stays the bytes'); *len bytes either way. The other of
// *data and *fd is null or -1.
void ky_document_bytes_source(const ky_document_bytes *bytes, const unsigned char **data, int *fd, size_t *len);
// Opens a document over the bytes' memory without taking a reference to them,
// for a context that shares no locks with the one that made them (their count
// of references is guarded by that one's; a file's is atomic, and the document
// keeps the file itself). The caller keeps the bytes until the document is
// dropped. Null on error.
fz_document *ky_document_open_borrowed_bytes(fz_context *ctx, const ky_document_bytes *bytes, const char *magic);
// Loads page i and stores its bounds' width and height. Null on error.
fz_page *ky_document_load_page(fz_context *ctx, fz_document *doc, int i, float *width, float *height);
// The width and height of page i without keeping it loaded; -1 on error, else 0.
// A PDF page is measured from its page object (boxes and /Rotate, inherited),
// as loading it would bound it; other documents load the page.
int ky_document_page_extent(fz_context *ctx, fz_document *doc, int i, float *width, float *height);
// The extents of pages 0 to count - 1 into widths and heights, as
// ky_document_page_extent gives them, with the page tree looked up once.
// ok[i] is 1 for a measured page, 0 for one that could not be measured.
void ky_document_page_extents(fz_context *ctx, fz_document *doc, int count, float *widths, float *heights,
                              int *ok);
void ky_document_drop_page(fz_context *ctx, fz_page *page);
// Which of pages 0 to count - 1 carry annotations of the kinds asked for, from
// one walk of the page tree: marks[i] is 1 when page i's /Annots holds one,
// else 0. KY_PAGE_MARKUP asks for markup (anything but links, popups and
// widgets), KY_PAGE_WIDGETS for form widgets. Returns 0 when the marks hold;
// -1 when they could not be read (a damaged tree, an engine error, not a PDF),
// and the caller then treats every page as marked.
enum { KY_PAGE_MARKUP = 1, KY_PAGE_WIDGETS = 2 };
int ky_document_annotated_pages(fz_context *ctx, fz_document *doc, int count, unsigned char *marks);
// The same two readings for the pages whose object numbers ky_page_numbers
// gave, each page read by its number and what was parsed let go as it adds
// up: a long document is never held parsed whole. The extents' pages that
// cannot be read get measured[i] = 0; the marks give -1 on an engine error.
void ky_document_numbered_extents(fz_context *ctx, fz_document *doc, const int *numbers, int count, float *widths,
                                  float *heights, int *measured);
int ky_document_numbered_marks(fz_context *ctx, fz_document *doc, const int *numbers, int count,
                               unsigned char *marks);

// Frees the cached resources of the context's store (shared by all documents).
void ky_document_empty_store(fz_context *ctx);

// Whether the file carries a watermark and a header or footer in the
// marked-content form stamps are written in (1 or 0; 0 for documents other than
// PDF), found in one pass over the pages.
void ky_document_find_stamps(fz_context *ctx, fz_document *doc, int *watermark, int *header_footer);
// The same pass over part of the pages, so that a long document is probed a
// few pages at a time with the engine lock let go between the parts: which of
// the wanted kinds (KY_STAMP_WATERMARK, KY_STAMP_HEADER_FOOTER) the pages first
// to first + n_pages - 1 hold. 0 for documents other than PDF.
enum { KY_STAMP_WATERMARK = 1, KY_STAMP_HEADER_FOOTER = 2 };
int ky_document_find_stamps_in(fz_context *ctx, fz_document *doc, int first, int n_pages, int wanted);

// 1 when the engine holds changes of a PDF document not yet written, else 0.
int ky_document_has_unsaved_changes(fz_context *ctx, fz_document *doc);

// Writes the PDF document to path. do_encrypt: 0 keep, 1 none, 5 AES-256.
// Passwords are UTF-8 of at most 127 bytes (longer ones are refused with -2).
// 0 on success, -1 on an engine error (message into error when given).
int ky_document_write_pdf(fz_context *ctx, fz_document *doc, const char *path, int do_encrypt,
                          int permissions, const char *owner_password, const char *user_password,
                          char *error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
