#ifndef RV_STAMP_SCAN_H
#define RV_STAMP_SCAN_H

// Finds stamp blocks in the bytes of one content stream. A block is a marked-
// content sequence "/Artifact <<...>> BDC ... EMC" whose property dictionary names
// /Watermark (a watermark) or /Header or /Footer without an /Attached entry (a
// header/footer). The stream is read token by token, so strings, comments, inline
// image data and zero bytes are never mistaken for operators.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

enum rv_stamp_kind { RV_STAMP_WATERMARK = 1, RV_STAMP_HEADER_FOOTER = 2 };

// One byte range to cut out of the stream: [start, end).
typedef struct { size_t start, end; } rv_stamp_span;

typedef struct
{
	rv_stamp_span *spans;   // sorted, not overlapping
	int span_count;
	int span_cap;
	char **names;           // XObject and graphics-state names the cut ranges used
	int name_count;
	int name_cap;
	int block_count;        // blocks found
} rv_stamp_cuts;

// Quick test on the raw bytes: can the data hold a block of this kind at all?
int rv_stamp_may_hold(const unsigned char *data, size_t len, int kind);

// Counts the blocks of the kind in the data without recording anything.
int rv_stamp_count_blocks(fz_context *ctx, const unsigned char *data, size_t len, int kind);

// Finds the blocks of the kind and records what removing them cuts. A balanced
// block (closed by its EMC, q and Q paired inside) is cut whole, with the line
// break after it. Otherwise only its BDC, its "Do" calls and its EMC are cut, so
// the graphics state of what follows does not change. Raises engine errors.
void rv_stamp_find_cuts(fz_context *ctx, const unsigned char *data, size_t len, int kind, rv_stamp_cuts *cuts);

// The data without the cut ranges, as a new buffer.
fz_buffer *rv_stamp_apply_cuts(fz_context *ctx, const unsigned char *data, size_t len, const rv_stamp_cuts *cuts);

// Whether the data use the resource name as an operand anywhere ("/Name").
int rv_stamp_uses_name(const unsigned char *data, size_t len, const char *name);

// Adds a name to the list of names the cuts used (once).
void rv_stamp_cuts_add_name(fz_context *ctx, rv_stamp_cuts *cuts, const char *name);

void rv_stamp_drop_cuts(fz_context *ctx, rv_stamp_cuts *cuts);

#ifdef __cplusplus
}
#endif

#endif
