#ifndef KY_ANNOT_LOAD_H
#define KY_ANNOT_LOAD_H

// The engine side of loading a file's annotations: every annotation of a page
// read into a plain record with what the edit objects need. Geometry is in page
// space (points from the top left of the page as displayed). Every function
// catches the engine's errors. The caller holds the document's engine lock.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct pdf_obj pdf_obj;

// The most annotations a page may carry for the window to make an edit object
// of each. A page with more shows them as the engine draws them, in the page's
// image, where they cannot be edited: a hundred and fifty items are all a page's
// view can hold and still answer at once.
#define KY_ANNOT_EDITABLE_MOST 150

typedef struct ky_load_point { float x, y; } ky_load_point;

typedef struct ky_loaded_annot
{
	int type;   // the engine's annotation type
	int number; // the object number
	float x0, y0, x1, y1; // the bounds
	int color_n;
	float color[4];
	int interior_n;
	float interior[4];
	float opacity;
	float border;
	int64_t mod_date;
	char *author;   // UTF-8, never null
	char *contents; // UTF-8, never null
	char *rich_text; // the /RC string, never null (empty when none or a stream)
	int in_reply_to; // object number of /IRT, 0 when none
	// Free text: the default appearance and the quadding.
	char da_font[64];
	float da_size;
	int da_n;
	float da_color[4];
	int quadding;
	// Line: its end points and its end style (the second entry of /LE).
	ky_load_point line_a, line_b;
	int line_end;
	// Highlight: four corners (ul, ur, ll, lr) per quad. Ink: every point of every stroke.
	int quad_count;
	int stroke_count;
	int *stroke_counts;
	ky_load_point *points;
} ky_loaded_annot;

// Skipped annotations, for the log.
enum { KY_LOAD_SKIPPED_OUTSIDE = 1 };

enum { KY_ANNOT_LOAD_OVER_BUDGET = 1 };

// The visible annotations of a page (no Popup, Screen or widget; hidden and
// invisible ones left out), in the engine's order. *skipped counts those left
// out for lying wholly outside the page. 0 on success (release the records with
// ky_annot_free_records), KY_ANNOT_LOAD_OVER_BUDGET when the page carries more
// than KY_ANNOT_EDITABLE_MOST annotations (none is read, nothing to release),
// -1 on an engine error (nothing to release).
int ky_annot_load_page(fz_context *ctx, fz_document *doc, int page, ky_loaded_annot **records, int *count,
                       int *skipped);
void ky_annot_free_records(ky_loaded_annot *records, int count);

// 1 when the page object's /Annots hold more than `most` annotations the
// window shows (anything but links, pop-ups, screens and form fields); reads
// no further than the one past `most`. Raises engine errors.
int ky_annot_markup_more_than(fz_context *ctx, pdf_obj *page, int most);

// The number of pages, -1 on an error.
int ky_annot_count_pages(fz_context *ctx, fz_document *doc);

// Engine annotation types the loader turns into edit objects.
enum {
	KY_ANNOT_TEXT = 0,
	KY_ANNOT_LINK = 1,
	KY_ANNOT_FREE_TEXT = 2,
	KY_ANNOT_LINE = 3,
	KY_ANNOT_SQUARE = 4,
	KY_ANNOT_CIRCLE = 5,
	KY_ANNOT_HIGHLIGHT = 8,
	KY_ANNOT_INK = 15
};
// Line end styles, as far as the loader tells them apart.
enum { KY_LINE_END_NONE = 0, KY_LINE_END_OPEN_ARROW = 1, KY_LINE_END_CLOSED_ARROW = 2, KY_LINE_END_OTHER = 3 };

// The engine's name of an annotation type ("Square", ...).
const char *ky_annot_type_name(int type);

#ifdef __cplusplus
}
#endif

#endif
