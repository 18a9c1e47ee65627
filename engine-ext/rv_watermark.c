/*
 * Builds a watermark as a Form XObject and writes the page content that draws it once or in a
 * grid. For each page the old watermark blocks go first, then the content is wrapped, resources
 * are prepared, and the graphics state, piece info and XObject are made; their names must exist
 * before place_copies writes the stream. Text and pictures share that last step through
 * tile_layout. Text is measured for every page, while a picture is added to the document once and
 * its object is kept in rv_image_watermark for all the pages stamped with it.
 */
#include "rv_watermark.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"
#include "rv_stamp_objects.h"
#include "rv_stamp_page.h"
#include "rv_stamp_remove.h"
#include "rv_stamp_scan.h"
#include "rv_text_measure.h"

#include <math.h>
#include <string.h>

/* A grid beyond this many rows or columns each side of the centre would only
 * come from steps far smaller than any stamp; it is cut there. */
enum { MAX_TILES_EACH_SIDE = 50 };

/* What place_copies needs to know about one watermark. The two names are borrowed: the function
   that created them frees them once the stream is written. */
typedef struct
{
	float width, height;    /* the stamp's box */
	float step_x, step_y;   /* between centres */
	int angle;
	int tiled;
	int text;               /* text blocks carry the baseline offset */
	float baseline_offset;
	const char *gs_name;
	const char *xobject_name;
} tile_layout;

/* Writes one copy as a marked-content block. The q and Q pair keeps the matrix, text rise and
   graphics state of one copy from reaching the next or the page's own content. */
static void append_block(fz_context *ctx, fz_buffer *buf, const tile_layout *t, fz_matrix m)
{
	fz_append_string(ctx, buf, "/Artifact <</Subtype /Watermark /Type /Pagination >>BDC\nq\n");
	if (t->text)
	{
		fz_append_printf(ctx, buf, "%f %f %f %f %f %f cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
		/* Text rise is part of the graphics state, so the form drawn by Do below inherits it. */
		fz_append_printf(ctx, buf, "%f Ts\n", t->baseline_offset);
	}
	else
		fz_append_printf(ctx, buf, "%g %g %g %g %g %g cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
	fz_append_printf(ctx, buf, "/%s gs\n/%s Do\nQ\nEMC\n", t->gs_name, t->xobject_name);
}

static int tiles_each_side(float extent, float step)
{
	/* Rounded up so that the grid reaches the page edge: an extent of 842 with a step of 100 gives
	   4.21, so 5 copies each side and 11 in all with the centre one. */
	double n = ceil(extent / 2 / step);
	/* Written as a negated comparison so that NaN ends here too, along with negative values. */
	if (!(n >= 0))
		return 0;
	/* The cut is made on the double, because converting a value too large for int would be
	   undefined. */
	return n > MAX_TILES_EACH_SIDE ? MAX_TILES_EACH_SIDE : (int)n;
}

/* Places the copies of one page into one stream above or below its content. */
static void place_copies(fz_context *ctx, pdf_document *doc, pdf_page *page, const tile_layout *t, int overlay)
{
	fz_rect b = pdf_bound_page(ctx, page);
	fz_point centre = fz_make_point((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
	fz_buffer *buf = fz_new_buffer(ctx, 2048);

	fz_try(ctx)
	{
		/* A step of zero or less cannot form a grid, so even a tiled watermark then falls back to
		   one centred copy. */
		if (t->tiled && t->step_x > 0 && t->step_y > 0)
		{
			int rows = tiles_each_side(b.y1 - b.y0, t->step_y);
			int cols = tiles_each_side(b.x1 - b.x0, t->step_x);
			int i, j;
			/* Both loops run through 0, so one copy sits exactly on the page centre and the others
			   spread evenly around it. */
			for (j = -rows; j <= rows; ++j)
				for (i = -cols; i <= cols; ++i)
				{
					fz_point c = fz_make_point(centre.x + i * t->step_x, centre.y + j * t->step_y);
					/* Page bounds have y growing downwards, so adding half the height gives the
					   lower left corner of the unrotated box. */
					fz_point p = fz_make_point(c.x - t->width / 2, c.y + t->height / 2);
					append_block(ctx, buf, t, compute_stamp_matrix(ctx, page, p, c, t->angle));
				}
		}
		else
		{
			fz_point p = fz_make_point(centre.x - t->width / 2, centre.y + t->height / 2);
			append_block(ctx, buf, t, compute_stamp_matrix(ctx, page, p, centre, t->angle));
		}
		/* All copies go in with one insertion, so the page gains a single stream however many
		   tiles there are. */
		rv_content_insert(ctx, doc, page->obj, buf, overlay, 0);
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, buf);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

void add_text_watermark_artifact(fz_context *ctx, pdf_document *doc, pdf_page *page, float width,
	float height, float x_gap, float y_gap, float rotation, const char *text, const char *gs_name,
	const char *xobject_name, float baseline_offset, int overlay, int tiled)
{
	tile_layout t;
	(void)text;
	memset(&t, 0, sizeof t);
	t.width = width;
	t.height = height;
	/* Gaps become centre distances here. rv_add_text_watermark has taken the size off its steps
	   beforehand, so they come back unchanged: step 200 and width 80 give gap 120, then 200 again. */
	t.step_x = x_gap + width;
	t.step_y = y_gap + height;
	/* The fraction of a degree is cut off: 45.9 becomes 45. */
	t.angle = (int)rotation;
	t.tiled = tiled == 1;
	t.text = 1;
	t.baseline_offset = baseline_offset;
	t.gs_name = gs_name;
	t.xobject_name = xobject_name;
	place_copies(ctx, doc, page, &t, overlay);
}

int rv_add_text_watermark(fz_context *ctx, pdf_document *doc, int page_index, const char *text,
	int font_size, int argb, float opacity, float x_step, float y_step, int rotation, int overlay, int tiled)
{
	pdf_page *page = NULL;
	pdf_obj *pieceinfo = NULL;
	char *gs_name = NULL;
	char *name = NULL;
	int result = 0;

	/* The cleanup below reads these after a possible longjmp, and each must then be either null or
	   the object created so far. */
	fz_var(page);
	fz_var(pieceinfo);
	fz_var(gs_name);
	fz_var(name);
	fz_try(ctx)
	{
		rv_stamp_resources res;
		float baseline_offset, h, w;

		page = pdf_load_page(ctx, doc, page_index);
		/* Runs before the text is checked, so a call with a null text still removes the page's
		   earlier watermark. */
		rv_stamp_remove_blocks(ctx, doc, page->obj, RV_STAMP_WATERMARK);
		if (text)
		{
			rv_content_wrap(ctx, doc, page->obj);
			rv_stamp_prepare_resources(ctx, doc, page->obj, 1, &res);
			gs_name = create_ext_gstate(ctx, doc, res.extgstate, 0, opacity);
			h = get_text_height(ctx, font_size, &baseline_offset);
			w = get_text_width(ctx, font_size, text);
			pieceinfo = create_text_watermark_pieceinfo(ctx, doc, rotation, opacity, text, argb, page_index,
				(float)font_size);
			name = create_text_watermark_xobject(ctx, doc, res.xobjects, text, 0, "Song", "Courier", font_size,
				res.fonts, fz_make_rect(0, -0.5f, w, h), argb, pieceinfo);
			/* The steps are turned into gaps because the callee adds the size back; a gap may be
			   negative when copies overlap. */
			add_text_watermark_artifact(ctx, doc, page, w, h, x_step - w, y_step - h, (float)rotation, text,
				gs_name, name, baseline_offset, overlay, tiled);
		}
	}
	fz_always(ctx)
	{
		/* The names have been copied into the content stream by now, so they can go; the free and
		   drop calls accept null for whatever was not reached. */
		fz_free(ctx, name);
		fz_free(ctx, gs_name);
		pdf_drop_obj(ctx, pieceinfo);
		fz_drop_page(ctx, (fz_page *)page);
	}
	fz_catch(ctx)
	{
		rv_content_report_failure(ctx, "rv_add_text_watermark", __LINE__);
		result = -1;
	}
	return result;
}

int rv_add_tiled_text_watermark(fz_context *ctx, pdf_document *doc, int page_index, const char *text,
	int font_size, int argb, float opacity, float x_step, float y_step, int rotation, int overlay)
{
	return rv_add_text_watermark(ctx, doc, page_index, text, font_size, argb, opacity, x_step, y_step,
		rotation, overlay, 1);
}

/* One page of a picture watermark. */
static void stamp_image_page(fz_context *ctx, pdf_document *doc, int page_index, pdf_obj *image,
	tile_layout *t, float scale, float opacity, int overlay)
{
	/* Loaded before fz_try: if this raises, there is nothing yet to release. */
	pdf_page *page = pdf_load_page(ctx, doc, page_index);
	pdf_obj *pieceinfo = NULL;
	char *gs_name = NULL;
	char *name = NULL;

	fz_var(pieceinfo);
	fz_var(gs_name);
	fz_var(name);
	fz_try(ctx)
	{
		rv_stamp_resources res;
		rv_stamp_remove_blocks(ctx, doc, page->obj, RV_STAMP_WATERMARK);
		rv_content_wrap(ctx, doc, page->obj);
		rv_stamp_prepare_resources(ctx, doc, page->obj, 0, &res);
		gs_name = create_ext_gstate(ctx, doc, res.extgstate, 0, opacity);
		pieceinfo = create_image_watermark_pieceinfo(ctx, doc, t->angle, opacity, scale);
		name = create_image_watermark_xobject(ctx, doc, res.xobjects, 0, image,
			fz_make_rect(0, 0, t->width, t->height), pieceinfo);
		/* The layout outlives this page, so the names are lent to it for the one call and cleared
		   in fz_always; otherwise it would keep pointers to freed strings. */
		t->gs_name = gs_name;
		t->xobject_name = name;
		place_copies(ctx, doc, page, t, overlay);
	}
	fz_always(ctx)
	{
		t->gs_name = NULL;
		t->xobject_name = NULL;
		fz_free(ctx, name);
		fz_free(ctx, gs_name);
		pdf_drop_obj(ctx, pieceinfo);
		fz_drop_page(ctx, (fz_page *)page);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

/* State kept between pages: the decoded source image, its object in the document and the layout
   computed from them. The handle holds its own references to both until rv_image_watermark_drop. */
struct rv_image_watermark
{
	fz_image *img;
	pdf_obj *image;
	tile_layout t;
	float scale, opacity;
	int overlay;
};

rv_image_watermark *rv_image_watermark_new(fz_context *ctx, pdf_document *doc, const char *path, int tiled,
	float scale, float x_gap, float y_gap, float rotation, int overlay, float opacity)
{
	rv_image_watermark *w = NULL;

	/* The negated form sends NaN to 1 as well; 0.5 stays, while 0 and 1.5 become 1. */
	if (!(scale > 0 && scale <= 1))
		scale = 1;
	fz_var(w);
	fz_try(ctx)
	{
		/* The struct comes zeroed, so rv_image_watermark_drop can release a handle that was only
		   partly filled. */
		w = fz_malloc_struct(ctx, rv_image_watermark);
		/* The inner try swallows the loader's own error, so a null path and an unreadable file
		   both end in the one message below. */
		fz_try(ctx)
			w->img = path ? fz_new_image_from_file(ctx, path) : NULL;
		fz_catch(ctx)
			w->img = NULL;
		if (!w->img)
			fz_throw(ctx, FZ_ERROR_GENERIC, "无法加载图片: %s", path ? path : "");
		w->image = pdf_add_image(ctx, doc, w->img);

		/* One pixel counts as one point before scaling: 300 pixels at 0.5 are 150 points wide. */
		w->t.width = w->img->w * scale;
		w->t.height = w->img->h * scale;
		w->t.step_x = x_gap + w->t.width;
		w->t.step_y = y_gap + w->t.height;
		w->t.angle = (int)rotation;
		w->t.tiled = tiled == 1;
		w->scale = scale;
		w->opacity = opacity;
		w->overlay = overlay;
	}
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, "rv_image_watermark_new");
		rv_image_watermark_drop(ctx, w);
		w = NULL;
	}
	return w;
}

int rv_image_watermark_stamp(fz_context *ctx, pdf_document *doc, rv_image_watermark *w, int page_index)
{
	int result = 0;
	if (!w)
		return -1;
	/* Errors stop here and become -1; the handle stays valid, and the caller still has to drop it. */
	fz_try(ctx)
		stamp_image_page(ctx, doc, page_index, w->image, &w->t, w->scale, w->opacity, w->overlay);
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, "rv_image_watermark_stamp");
		result = -1;
	}
	return result;
}

void rv_image_watermark_drop(fz_context *ctx, rv_image_watermark *w)
{
	if (!w)
		return;
	/* The struct is freed last because its fields are read for the two drops before it. */
	pdf_drop_obj(ctx, w->image);
	fz_drop_image(ctx, w->img);
	fz_free(ctx, w);
}

int add_image_watermark(fz_context *ctx, pdf_document *doc, const char *path, int tiled, float scale,
	float x_gap, float y_gap, float rotation, int overlay, float opacity)
{
	rv_image_watermark *w = rv_image_watermark_new(ctx, doc, path, tiled, scale, x_gap, y_gap, rotation,
		overlay, opacity);
	/* Without a handle the result is already -1, which also keeps the page loop from starting. */
	int result = w ? 0 : -1;
	int count = 0, i;

	fz_var(count);
	if (w)
	{
		fz_try(ctx)
			count = pdf_count_pages(ctx, doc);
		fz_catch(ctx)
		{
			rv_content_report_error(ctx, "add_image_watermark");
			result = -1;
		}
	}
	/* A page that fails ends the stamping, as one picture's failure ends it. */
	for (i = 0; result == 0 && i < count; ++i)
		result = rv_image_watermark_stamp(ctx, doc, w, i);
	/* Reached on success and failure alike. Pages stamped before a failing one are not undone
	   here. */
	rv_image_watermark_drop(ctx, w);
	return result;
}
