// The annotation writers on a page of the input, as the editing tools use
// them: a note, a square, a circle, free text (Helvetica and an embedded
// font), a line, an arrow, ink, a highlight, a polygon, a redaction, a reply,
// a text box and a picture; one annotation changed and one deleted. The page
// is drawn again with them, its annotations read back, and the document saved
// (appended, and rewritten whole) and opened again.

#include "fuzz_common.h"

#include "ky_annot_load.h"
#include "ky_annot_save.h"
#include "ky_document_engine.h"
#include "rv_annot_kinds.h"

#include <string.h>
#include <unistd.h>

static const char *font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The temporary folder's names are reused after a few calls: the picture's is
// kept here.
static char picture_name[256];
static const char *picture_path;

// A small picture file for the picture writer, made once.
static void make_picture(fz_context *ctx)
{
	fz_pixmap *pixmap = NULL;
	const char *path = fuzz_temp_path("picture.png");

	fz_var(pixmap);
	fz_try(ctx)
	{
		pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 8, 6, NULL, 0);
		fz_clear_pixmap_with_value(ctx, pixmap, 0x80);
		fz_save_pixmap_as_png(ctx, pixmap, path);
		fz_strlcpy(picture_name, path, sizeof picture_name);
		picture_path = picture_name;
	}
	fz_always(ctx)
		fz_drop_pixmap(ctx, pixmap);
	fz_catch(ctx)
		picture_path = NULL;
}

static void save_and_reopen(fz_context *ctx, fz_document *doc, int incremental)
{
	const char *path = fuzz_temp_path("annotated.pdf");
	ky_save_options options;
	memset(&options, 0, sizeof options);
	options.incremental = incremental && ky_save_can_append(ctx, doc) == 1;
	options.garbage = !incremental;
	if (ky_save_write(ctx, doc, path, &options, NULL, 0) == 0)
		fuzz_reopen_file(ctx, path);
	unlink(path);
}

// Every kind of annotation the tools write, on the page of w x h points.
static void write_all(fz_context *ctx, fz_document *doc, pdf_document *pdf, int page, float w, float h)
{
	static const int counts[2] = { 3, 2 };
	ky_save_point points[8] = { { 10, 10 }, { 40, 30 }, { 70, 10 }, { 20, 60 }, { 60, 80 } };
	ky_save_point quad[4];
	fz_point vertices[4] = { { 100, 100 }, { 150, 120 }, { 130, 170 }, { 90, 140 } };
	ky_save_point lines[2] = { { 50, 300 }, { 50, 320 } };
	const char *texts[2] = { "Quillo 文本", "second line" };
	ky_save_point centre = { 80, 310 };
	ky_new_annot a;
	ky_annot_fields change;
	int kinds[] = { KY_NEW_NOTE, KY_NEW_SQUARE, KY_NEW_CIRCLE, KY_NEW_FREE_TEXT, KY_NEW_FREE_TEXT,
	                KY_NEW_LINE, KY_NEW_ARROW, KY_NEW_INK, KY_NEW_HIGHLIGHT };
	int numbers[9];
	size_t k;
	float x = w > 200 ? w / 4 : 20, y = h > 200 ? h / 4 : 20;

	quad[0].x = x;
	quad[0].y = y;
	quad[1].x = x + 80;
	quad[1].y = y;
	quad[2].x = x;
	quad[2].y = y + 12;
	quad[3].x = x + 80;
	quad[3].y = y + 12;
	for (k = 0; k < sizeof kinds / sizeof kinds[0]; ++k)
	{
		memset(&a, 0, sizeof a);
		a.kind = kinds[k];
		a.contents = "fuzz 注释";
		a.author = "fuzz";
		a.rect.x0 = x;
		a.rect.y0 = y;
		a.rect.x1 = x + 120;
		a.rect.y1 = y + 40;
		a.start.x = x;
		a.start.y = y;
		a.end.x = x + 100;
		a.end.y = y + 60;
		a.border = 2;
		a.color = 0x3366cc;
		a.font_size = 12;
		a.font_path = k == 4 ? font_path : NULL;
		a.opacity = 0.5f;
		if (a.kind == KY_NEW_INK)
		{
			a.count = 2;
			a.counts = counts;
			a.points = points;
		}
		else if (a.kind == KY_NEW_HIGHLIGHT)
		{
			a.count = 1;
			a.points = quad;
		}
		a.after.mod_date = 1781481600;
		numbers[k] = ky_annot_write_new(ctx, doc, page, &a);
	}
	ky_annot_write_reply(ctx, doc, page, numbers[1], "a reply", "fuzz", 1781481600);
	pdf_drop_annot(ctx, rv_add_polygon_annot(ctx, pdf, page, "polygon", vertices, 4, 1, 0x00ff00, "fuzz", NULL));
	rv_add_redaction(ctx, pdf, page, fz_make_rect(x, y + 50, x + 60, y + 70));
	ky_save_text_box(ctx, doc, page, lines, texts, 2, centre, 0x000000, 14, font_path, 30, 1, NULL);
	if (picture_path)
		ky_save_picture(ctx, doc, page, (ky_save_rect){ x, y + 100, x + 80, y + 160 }, 90, picture_path);

	memset(&change, 0, sizeof change);
	change.contents = "changed";
	change.set_color = 1;
	change.color[0] = 1;
	change.set_rect = 1;
	change.rect = (ky_save_rect){ x + 5, y + 5, x + 50, y + 50 };
	change.set_appearance = 1;
	change.da_size = 9;
	ky_annot_update_by_number(ctx, doc, page, numbers[3], 0, &change);
	change.ink_strokes = 2;
	change.ink_counts = counts;
	change.ink_points = points;
	ky_annot_update_by_number(ctx, doc, page, numbers[7], 0, &change);
	ky_annot_update_by_number(ctx, doc, page, numbers[2], 1, NULL);
	ky_annot_exists(ctx, doc, page, numbers[2]);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	int pages, page, count = 0, skipped = 0;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);
	pdf_document *pdf;
	ky_loaded_annot *records = NULL;
	float w = 0, h = 0;
	double budget = 2 << 20;

	if (!doc)
		return 0;
	pdf = pdf_document_from_fz_document(ctx, doc);
	page = (int)(fuzz_choice(data, size) % (unsigned)pages);
	if (!pdf || ky_document_page_extent(ctx, doc, page, &w, &h) != 0)
	{
		fuzz_close(ctx, doc);
		return 0;
	}
	if (!picture_path)
		make_picture(ctx);
	write_all(ctx, doc, pdf, page, w, h);
	fuzz_render_page(ctx, doc, page, 96, &budget);
	if (ky_annot_load_page(ctx, doc, page, &records, &count, &skipped) == 0)
		ky_annot_free_records(records, count);
	save_and_reopen(ctx, doc, 1);
	save_and_reopen(ctx, doc, 0);
	fuzz_close(ctx, doc);
	return 0;
}
