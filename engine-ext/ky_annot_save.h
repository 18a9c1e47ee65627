#ifndef KY_ANNOT_SAVE_H
#define KY_ANNOT_SAVE_H

// The engine side of saving a document: new markup annotations written through
// the annotation writers and finished with their dates, colours and opacity;
// saved annotations found again by object number and changed or deleted; replies;
// and the write of the whole document through a temporary file beside the target.
//
// Geometry is in page space (points from the top left of the page as displayed).
// Every function catches the engine's errors and answers with a plain result.
// The caller holds the document's engine lock around every call.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

typedef struct ky_save_point { float x, y; } ky_save_point;
typedef struct ky_save_rect { float x0, y0, x1, y1; } ky_save_rect;

// What is set on an annotation after it was written, or on a saved one. A flag
// of 0 (or a null text) leaves that property alone.
typedef struct ky_annot_fields
{
	int64_t mod_date; // seconds since the epoch; 0 leaves the date alone
	const char *author;
	const char *contents;
	int set_color;
	float color[3];
	int set_interior;
	float interior[3];
	int set_opacity;
	float opacity;
	int set_border;
	float border;
	int set_rect;
	ky_save_rect rect;
	int set_line;
	ky_save_point line_a, line_b;
	int ink_strokes; // > 0 replaces the ink list with counts and points
	const int *ink_counts;
	const ky_save_point *ink_points;
	int set_appearance; // the default appearance: Helvetica at da_size in da_color
	float da_size;
	float da_color[3];
	/* With set_appearance, a free text's font file: its text is drawn in a
	 * subset of it embedded for it (named in /DA) instead of Helvetica. */
	const char *font_path;
} ky_annot_fields;

// Kinds of new annotation, numbered as the edit objects number them.
enum {
	KY_NEW_NOTE = 3,
	KY_NEW_SQUARE = 4,
	KY_NEW_CIRCLE = 5,
	KY_NEW_FREE_TEXT = 6,
	KY_NEW_LINE = 7,
	KY_NEW_ARROW = 8,
	KY_NEW_INK = 12,
	KY_NEW_HIGHLIGHT = 13
};

typedef struct ky_new_annot
{
	int kind;
	const char *contents;
	const char *author;
	ky_save_rect rect;          // square, circle, free text; its top left is the note's point
	ky_save_point start, end;   // line and arrow
	float border;
	int color;                  // 0xRRGGBB for the writer
	float font_size;            // free text
	const char *font_path;      // free text: an embedded font, else Helvetica
	float opacity;              // highlight
	int count;                  // ink strokes, or highlight quads
	const int *counts;          // ink: points per stroke
	const ky_save_point *points; // ink: every point; highlight: four corners per quad
	ky_annot_fields after;
} ky_new_annot;

// Writes a new annotation on the page. Its object number, or -1.
int ky_annot_write_new(fz_context *ctx, fz_document *doc, int page, const ky_new_annot *a);

// Finds the annotation (not a widget) with the object number on the page and
// deletes it (remove non-zero) or applies the fields (may be null when removing)
// and updates its appearance.
// 1 changed, 2 deleted, 0 no such annotation on the page, -1 an engine error.
int ky_annot_update_by_number(fz_context *ctx, fz_document *doc, int page, int number, int remove,
                              const ky_annot_fields *fields);

// 1 when the page holds an annotation (not a widget) with that object number.
int ky_annot_exists(fz_context *ctx, fz_document *doc, int page, int number);

// A reply note on the page whose /IRT names the annotation `target`, which must
// be an annotation of that page. Its object number, or -1.
int ky_annot_write_reply(fz_context *ctx, fz_document *doc, int page, int target, const char *contents,
                         const char *author, int64_t mod_date);

// A text box: the lines (baseline origins and UTF-8 texts) drawn above the
// page content in an embedded subset of the font file, turned by `rotation`
// degrees about the centre. For a collection the face is found by family name.
// The text writer's result: 0, or -1.
int ky_save_text_box(fz_context *ctx, fz_document *doc, int page, const ky_save_point *positions,
                     const char *const *texts, int count, ky_save_point centre, int color, float font_size,
                     const char *font_path, float rotation, int underline, const char *family);

// A picture file scaled into the rectangle above the page content, turned by
// `rotation` degrees. The picture writer's result: the image object, or -1.
int ky_save_picture(fz_context *ctx, fz_document *doc, int page, ky_save_rect rect, float rotation,
                    const char *path);

// Inserts one blank page of width x height points at the index. 0, or -1.
int ky_save_insert_blank_page(fz_context *ctx, fz_document *doc, float width, float height, int index);

// 1 when the document carries a signature, so a save must append to the file.
int ky_save_is_signed(fz_context *ctx, fz_document *doc);
// 1 when the engine can append the document's changes to its file.
int ky_save_can_append(fz_context *ctx, fz_document *doc);
// 1 when the engine holds changes not yet written.
int ky_save_has_changes(fz_context *ctx, fz_document *doc);

// The document as it stands in memory, written whole (encryption kept) into a
// new malloc'ed block that the caller frees. 0, or -1.
int ky_save_snapshot(fz_context *ctx, fz_document *doc, unsigned char **data, size_t *length);

struct rv_file_identity;

// How a save writes the document.
typedef struct ky_save_options
{
	int incremental; // append the changes to a copy of the file the document was read from
	int garbage;     // drop objects nothing refers to
	int clean;       // rewrite content streams
	int compress;    // compress the streams written that are not compressed yet
	int encrypt;     // 0 keep the encryption, 1 none, 5 AES-256
	int permissions;
	const char *owner_password; // UTF-8, at most 127 bytes
	const char *user_password;
	int pack;             // a rewrite (not appended) is packed into object streams; objects are numbered anew
	const char *like;     // the file the document was read from: the new file is no more readable than it
	const char *password; // the document's password, with which qpdf reads a rewrite to pack it
	// For a save over the document's own file: what that file was when the
	// document read it. A file another program wrote or replaced since is not
	// written over (rv_save_document_guarded); after the save it is the new file.
	struct rv_file_identity *guard;
} ky_save_options;

// Writes the document through a temporary file beside `path` that is flushed and
// renamed over it; a failure leaves `path` as it was and no temporary file. 0 on
// success, -1 on failure, with its reason in error (when given): the user's
// words for a full disk or a refused write (rv_save_reason), else the system's
// or the engine's message. The new file keeps the target's permissions and owner,
// never readable by more than options->like. A target the user may not write
// (rv_save_is_read_only) is refused with "没有写入权限". A rewrite asked to be
// packed that came out larger than options->like goes into object streams
// through qpdf (read with options->password), so that it is no larger than the
// file it came from; when qpdf cannot, the engine's rewrite is written as it is.
int ky_save_write(fz_context *ctx, fz_document *doc, const char *path, const ky_save_options *options,
                  char *error, size_t error_size);

// Deletes the pages first .. last (0-based) of the PDF file at `path` in one
// pass through qpdf, without the engine: the file is read, the pages and what
// keeps them (form widgets, links, outline and named destinations) are
// removed as the engine's deletion and rewrite remove them, the document is dated and written packed
// into object streams, its streams as they were, through a temporary file
// beside `path` (as ky_save_write writes). Meant for a file the engine holds
// no changes to. `page_count` is the number of pages the engine reads: a file
// qpdf reads otherwise is left alone. 0 written; 1 when qpdf cannot do it,
// with nothing written (the engine then deletes and saves); -1 when the write
// failed, `path` as it was, the reason in error as ky_save_write gives it.
// `guard`, when given, is what the file was when the document read it: a file
// another program wrote or replaced since is neither read nor written (-1, as
// ky_save_write refuses it), and after the write it is the new file.
// Takes no engine context: runs on any thread.
int ky_save_delete_pages_packed(const char *path, const char *password, int first, int last, int page_count,
                                struct rv_file_identity *guard, char *error, size_t error_size);

// Copies the file `source` byte for byte to `path` through a temporary file
// beside it, as ky_save_write writes (a copy onto the file itself writes
// nothing). 0 on success, -1 on failure with its reason in error as there.
int ky_save_copy(const char *source, const char *path, char *error, size_t error_size);

// Writes the bytes a document was read from, as they were read, to `path` the
// same way: for a document whose file was deleted, moved or replaced since.
// 0 on success, -1 on failure with its reason in error as there. The caller
// holds the document's engine lock (the bytes are the document's).
struct ky_document_bytes;
int ky_save_copy_read_bytes(const struct ky_document_bytes *bytes, const char *path, char *error,
                            size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
