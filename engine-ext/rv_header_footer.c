/*
 * Stamps up to six header and footer texts on one page, each as a form object drawn by its own
 * marked block in the page content. rv_add_header_footer removes the earlier blocks, prepares what
 * the texts share in a job record, and calls stamp_one_text for each text given. That function
 * measures the text, builds its form object, places it in top-down page coordinates and has
 * add_header_footer_artifact convert the position and write the block.
 */
#include "rv_header_footer.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"
#include "rv_stamp_objects.h"
#include "rv_stamp_page.h"
#include "rv_stamp_remove.h"
#include "rv_stamp_scan.h"
#include "rv_stamp_text.h"
#include "rv_text_measure.h"

#include <string.h>

void add_header_footer_artifact(fz_context *ctx, pdf_document *doc, pdf_page *page, float x, float y,
	float baseline_offset, const char *text, const char *gs_name, const char *xobject_name)
{
	fz_point p = fz_transform_point(fz_make_point(x, y), rv_content_page_to_pdf(ctx, page));
	/* Taking off 360 degrees leaves the turn the same: a rotation of 90 becomes -270. */
	fz_matrix m = rv_content_clean_matrix(
		fz_pre_rotate(fz_identity, (float)(rv_content_page_rotation(ctx, page->obj) - 360)));
	fz_buffer *block = fz_new_buffer(ctx, 256);

	fz_try(ctx)
	{
		fz_append_string(ctx, block, "/Artifact <</Contents (");
		rv_content_append_literal(ctx, block, text, text ? strlen(text) : 0);
		/* Adding 0.0f turns a negative zero into a plain one before it is printed. */
		fz_append_printf(ctx, block, ")/Subtype /Header /Type /Pagination >>BDC\nq\n%f %f %f %f %f %f cm\n",
			m.a, m.b, m.c, m.d, p.x + 0.0f, p.y + 0.0f);
		/* The text rise is part of the graphics state that a form inherits, so Ts has to stand
		   before Do; Q then ends its effect. */
		fz_append_printf(ctx, block, "%f Ts\n/%s gs\n/%s Do\nQ\nEMC\n", baseline_offset, gs_name, xobject_name);
		rv_content_insert(ctx, doc, page->obj, block, 1, 0);
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, block);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

/* What every text of one page's header/footer shares. */
typedef struct
{
	pdf_page *page;
	rv_stamp_resources res;
	fz_rect bounds;
	/* Borrowed from the caller. The index is the position that place_text takes, and a null entry
	   is skipped. */
	const char *texts[6];   /* left, center, right header; left, center, right footer */
	int page_count;
	int page_number;
	int font_size;
	int argb;
	float margins[4];       /* left, right, top, bottom */
	float line_height;
	float baseline_offset;
	const char *gs_name;
} header_footer_job;

/* The corner of a text's box: left, centred or right between the side
   margins; a header's box above the top margin, a footer's one font size
   below the bottom margin. */
static void place_text(int position, float width, fz_rect bounds, const float margins[4], int font_size,
	float *x, float *y)
{
	/* The remainder picks the column, and positions from 3 up are footers. On a 595 by 842 page
	   with margins of 20 and font size 12, a right footer 100 wide (position 5) gets x = 595 - 20
	   - 100 = 475 and y = 842 - 20 + 12 = 834. The centred column ignores the side margins. */
	switch (position % 3)
	{
	case 0: *x = margins[0]; break;
	case 1: *x = (bounds.x1 - bounds.x0 - width) / 2; break;
	default: *x = bounds.x1 - margins[1] - width; break;
	}
	*y = position < 3 ? margins[2] : bounds.y1 - margins[3] + font_size;
}

/* Works out the position without touching a document, through the same place_text as the stamping,
   so both agree. As y grows downwards, raising the text means subtracting. */
void rv_header_footer_place(int position, float width, fz_rect bounds, const float margins[4], int font_size,
	float baseline_offset, float *x, float *baseline)
{
	float y;
	place_text(position, width, bounds, margins, font_size, x, &y);
	/* The block raises the text by the offset (its Ts). */
	*baseline = y - baseline_offset;
}

static void stamp_one_text(fz_context *ctx, pdf_document *doc, header_footer_job *job, int position)
{
	char *text = expand_page_number_token(ctx, job->texts[position], job->page_count, job->page_number);
	pdf_obj *pieceinfo = NULL;
	char *name = NULL;

	fz_var(pieceinfo);
	fz_var(name);
	fz_try(ctx)
	{
		const char *const *t = job->texts;
		float w = get_text_width(ctx, job->font_size, text);
		float x, y;

		/* The record takes all six texts as the caller gave them, before expansion, while the form
		   object below gets the expanded text. Mind the argument order: left, top, right and
		   bottom margins, then the left and right texts, with the centre ones last. */
		pieceinfo = create_header_footer_pieceinfo(ctx, doc, job->margins[0], job->margins[2],
			job->margins[1], job->margins[3], t[0], t[2], t[3], t[5], t[1], t[4], job->argb, 1,
			(float)job->font_size);
		name = create_header_footer_xobject(ctx, doc, job->page, job->res.xobjects, text, 0, "Song", "Courier",
			job->font_size, job->res.fonts, fz_make_rect(0, 0, w, job->line_height), job->argb, pieceinfo);

		place_text(position, w, job->bounds, job->margins, job->font_size, &x, &y);
		add_header_footer_artifact(ctx, doc, job->page, x, y, job->baseline_offset, text, job->gs_name, name);
	}
	fz_always(ctx)
	{
		fz_free(ctx, name);
		pdf_drop_obj(ctx, pieceinfo);
		fz_free(ctx, text);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

int rv_add_header_footer(fz_context *ctx, pdf_document *doc, int page_index,
	const char *left_header, const char *center_header, const char *right_header,
	const char *left_footer, const char *center_footer, const char *right_footer,
	int font_size, int argb, float left_margin, float right_margin, float top_margin, float bottom_margin)
{
	header_footer_job job;
	char *gs_name = NULL;
	int result = 0;
	int i;

	/* Clearing the record leaves job.page null, so the cleanup can run even if counting the pages
	   fails. */
	memset(&job, 0, sizeof job);
	job.texts[0] = left_header;
	job.texts[1] = center_header;
	job.texts[2] = right_header;
	job.texts[3] = left_footer;
	job.texts[4] = center_footer;
	job.texts[5] = right_footer;
	job.font_size = font_size;
	job.argb = argb;
	job.margins[0] = left_margin;
	job.margins[1] = right_margin;
	job.margins[2] = top_margin;
	job.margins[3] = bottom_margin;
	job.page_number = page_index + 1;

	fz_var(job.page);
	fz_var(gs_name);
	fz_try(ctx)
	{
		job.page_count = pdf_count_pages(ctx, doc);
		job.page = pdf_load_page(ctx, doc, page_index);
		job.bounds = pdf_bound_page(ctx, job.page);
		/* Removal has to come before the stamping, or it would meet the new blocks as well. It
		   also runs when all six texts are null. */
		rv_stamp_remove_blocks(ctx, doc, job.page->obj, RV_STAMP_HEADER_FOOTER);
		rv_content_wrap(ctx, doc, job.page->obj);
		rv_stamp_prepare_resources(ctx, doc, job.page->obj, 1, &job.res);
		gs_name = create_ext_gstate(ctx, doc, job.res.extgstate, 0, 1.0f);
		job.gs_name = gs_name;
		/* Line height and baseline offset are measured once, as all the texts use the same font
		   size. */
		job.line_height = get_text_height(ctx, font_size, &job.baseline_offset);
		for (i = 0; i < 6; ++i)
			if (job.texts[i])
				stamp_one_text(ctx, doc, &job, i);
	}
	fz_always(ctx)
	{
		fz_free(ctx, gs_name);
		fz_drop_page(ctx, (fz_page *)job.page);
	}
	fz_catch(ctx)
	{
		rv_content_report_failure(ctx, "rv_add_header_footer", __LINE__);
		result = -1;
	}
	return result;
}
