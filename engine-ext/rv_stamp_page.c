/*
 * Prepares a page for stamping and works out where a stamp goes. Resource dictionaries are made
 * private to the page from the outside in, so that new names land in them alone. Separate helpers
 * enclose a stream in q and Q and turn view-space points into a placement matrix in PDF space.
 */
#include "rv_stamp_page.h"
#include "rv_content_resources.h"

#include <math.h>
#include <string.h>

/* The dictionary under key, made the page's own: created when missing, copied
 * when it is an indirect object that other pages may share. */
static pdf_obj *own_dict(fz_context *ctx, pdf_document *doc, pdf_obj *parent, pdf_obj *key, pdf_obj *inherited)
{
	pdf_obj *d = pdf_dict_get(ctx, parent, key);
	pdf_obj *copy;

	if (!d)
		d = inherited;
	/* A direct dictionary is reused only if it sits under the parent itself; an inherited one
	   belongs to an ancestor node and is copied. */
	if (pdf_is_dict(ctx, d) && !pdf_is_indirect(ctx, d) && d == pdf_dict_get(ctx, parent, key))
		return d;
	/* A deep copy: a shallow one would share the nested dictionaries (the
	 * fonts of a shared /Resources, say) with the pages it came from. */
	copy = pdf_is_dict(ctx, d) ? pdf_deep_copy_obj(ctx, pdf_resolve_indirect(ctx, d)) : pdf_new_dict(ctx, doc, 4);
	/* The parent takes over the reference; the returned pointer is borrowed. */
	pdf_dict_put_drop(ctx, parent, key, copy);
	return copy;
}

void rv_stamp_prepare_resources(fz_context *ctx, pdf_document *doc, pdf_obj *pageobj, int with_fonts,
	rv_stamp_resources *res)
{
	pdf_obj *inherited = pdf_dict_get_inheritable(ctx, pageobj, PDF_NAME(Resources));
	memset(res, 0, sizeof *res);
	/* Must come first, as the others are placed inside it. They need the same treatment, because
	   references within a deep copy still point at shared objects. */
	res->resources = own_dict(ctx, doc, pageobj, PDF_NAME(Resources), inherited);
	res->extgstate = own_dict(ctx, doc, res->resources, PDF_NAME(ExtGState), NULL);
	res->xobjects = own_dict(ctx, doc, res->resources, PDF_NAME(XObject), NULL);
	if (with_fonts)
	{
		res->fonts = own_dict(ctx, doc, res->resources, PDF_NAME(Font), NULL);
		rv_content_builtin_fonts(ctx, doc, res->fonts, FZ_ADOBE_GB);
	}
}

void wrap_stream_contents(fz_context *ctx, pdf_document *doc, pdf_obj *stream, int compressed)
{
	fz_buffer *data = pdf_load_stream(ctx, stream);
	fz_buffer *out = NULL;

	fz_var(out);
	fz_try(ctx)
	{
		unsigned char *d;
		size_t n = fz_buffer_storage(ctx, data, &d);
		/* The q may be the first or second byte and the Q the last or last but one, which allows
		   for a line break. Anything under 7 bytes is wrapped regardless. */
		int starts = n >= 1 && (d[0] == 'q' || (n >= 2 && d[1] == 'q'));
		int ends = n >= 1 && (d[n - 1] == 'Q' || (n >= 2 && d[n - 2] == 'Q'));
		if (n > 0 && (!starts || !ends || n < 7))
		{
			out = fz_new_buffer(ctx, n + 8);
			fz_append_string(ctx, out, "q\n");
			fz_append_data(ctx, out, d, n);
			fz_append_string(ctx, out, "\nQ\n");
			pdf_update_stream(ctx, doc, stream, out, compressed);
		}
	}
	fz_always(ctx)
	{
		fz_drop_buffer(ctx, out);
		fz_drop_buffer(ctx, data);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

fz_matrix compute_stamp_matrix(fz_context *ctx, pdf_page *page, fz_point p, fz_point c, int angle)
{
	fz_matrix inv = rv_content_page_to_pdf(ctx, page);
	fz_point pp = fz_transform_point(p, inv);
	fz_point cc = fz_transform_point(c, inv);
	float dx = pp.x - cc.x;
	float dy = pp.y - cc.y;
	float s = sinf(angle * (float)M_PI / 180.0f);
	float co = cosf(angle * (float)M_PI / 180.0f);
	fz_matrix m = fz_pre_rotate(fz_identity, (float)(rv_content_page_rotation(ctx, page->obj) - angle - 360));
	/* Turns the corner about the centre. With centre (100, 100), corner (80, 90) and angle 90, dx
	   is -20 and dy -10, so the corner lands at (90, 120). */
	m.e = cc.x + co * dx + s * dy;
	m.f = cc.y + co * dy - s * dx;
	return rv_content_clean_matrix(m);
}

fz_matrix compute_stamp_matrix_unused(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_point p,
	fz_point c, int angle)
{
	(void)doc;
	return compute_stamp_matrix(ctx, page, p, c, angle);
}
