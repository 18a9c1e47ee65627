/*
 * Builds the Form XObjects that become a signature widget's normal appearance. A picture is first
 * recorded into a display list in page space, together with an optional frame, and the list is
 * then replayed through a PDF writing device into a form in the page's user space. The layered
 * appearance works on whatever normal appearance the widget has at that moment, so a picture has
 * to be set before the layers are added.
 */
#include "ky_signature_appearance.h"
#include "ky_xobject_cache.h"
#include "rv_content.h"

#include <string.h>

/* The picture, with an alpha channel turned into a soft mask the PDF writer keeps. */
static fz_image *load_picture(fz_context *ctx, const char *path)
{
	fz_image *image = fz_new_image_from_file(ctx, path);
	fz_image *result = NULL;

	/* The loaded image is released on both paths, and the caller owns only the result. */
	fz_try(ctx)
		result = rv_image_split_alpha(ctx, image, 1);
	fz_always(ctx)
		fz_drop_image(ctx, image);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return result;
}

/* The frame's colour space for a colour array of n components; null for none. */
static fz_colorspace *frame_colorspace(fz_context *ctx, int n)
{
	if (n == 1)
		return fz_device_gray(ctx);
	if (n == 3)
		return fz_device_rgb(ctx);
	if (n == 4)
		return fz_device_cmyk(ctx);
	/* With any other component count draw_frame draws nothing, so the picture appears without a
	   frame. */
	return NULL;
}

/* Strokes a frame of the width in the colour just inside outer (page space). */
static void draw_frame(fz_context *ctx, fz_device *dev, fz_rect outer, const ky_image_frame *frame)
{
	fz_colorspace *space = frame_colorspace(ctx, frame->n);
	fz_path *path = NULL;
	fz_stroke_state *stroke = NULL;
	/* A stroke is centred on its path, so the path is inset by half the width to keep the line
	   inside outer. With width 2 and an edge from 0 to 100 the path runs from 1 to 99 and the ink
	   covers 0 to 2 and 98 to 100. */
	float half = frame->width / 2;

	if (!space || frame->width <= 0)
		return;
	fz_var(path);
	fz_var(stroke);
	fz_try(ctx)
	{
		path = fz_new_path(ctx);
		fz_rectto(ctx, path, outer.x0 + half, outer.y0 + half, outer.x1 - half, outer.y1 - half);
		stroke = fz_new_stroke_state(ctx);
		stroke->linewidth = frame->width;
		/* Mitred joins keep the corners of the frame square. */
		stroke->linejoin = FZ_LINEJOIN_MITER;
		fz_stroke_path(ctx, dev, path, stroke, fz_identity, space, frame->color, 1, fz_default_color_params);
	}
	fz_always(ctx)
	{
		fz_drop_stroke_state(ctx, stroke);
		fz_drop_path(ctx, path);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

/* Lays the picture into rect as the widget's appearance: fitted with its aspect
 * ratio kept and centred, or stretched over the whole rectangle. With a frame,
 * the appearance spans outer, the picture lies in rect and the frame is drawn
 * over it along the edge of outer. */
static void set_image_appearance(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                 const char *path, int stretch, const ky_image_frame *frame, fz_rect outer)
{
	fz_image *image = NULL;
	fz_display_list *list = NULL;
	fz_device *dev = NULL;
	fz_default_colorspaces *defaults = NULL;

	fz_var(image);
	fz_var(list);
	fz_var(dev);
	fz_var(defaults);
	fz_try(ctx)
	{
		float width = rect.x1 - rect.x0;
		float height = rect.y1 - rect.y0;
		float m, w, h;
		fz_matrix ctm;

		image = load_picture(ctx, path);
		if (stretch)
		{
			/* An image fills the unit square, so the matrix scales that square to the size of rect
			   and then moves it to the corner of rect. */
			ctm = fz_pre_scale(fz_translate(rect.x0, rect.y0), width, height);
		}
		else
		{
			/* The smaller ratio makes both sides fit. A 400 by 100 picture in a 200 by 100 rect
			   gives min(0.5, 1) = 0.5, hence 200 by 50, and centring leaves 25 above and below. */
			m = fz_min(width / image->w, height / image->h);
			w = image->w * m;
			h = image->h * m;
			ctm = fz_pre_scale(fz_translate((width - w) / 2 + rect.x0, (height - h) / 2 + rect.y0), w, h);
		}

		defaults = pdf_load_default_colorspaces(ctx, doc, pdf_annot_page(ctx, widget));
		/* With a frame the list has to span outer, since the frame lies outside the picture's own
		   rect. */
		list = fz_new_display_list(ctx, frame ? outer : rect);
		dev = fz_new_list_device(ctx, list);
		fz_begin_group(ctx, dev, fz_transform_rect(fz_unit_rect, ctm), fz_default_rgb(ctx, defaults), 0, 0,
		               FZ_BLEND_NORMAL, 1);
		fz_fill_image(ctx, dev, image, ctm, 1, fz_default_color_params);
		fz_end_group(ctx, dev);
		if (frame)
			draw_frame(ctx, dev, outer, frame);
		/* Closing completes the recording and must come before the list is replayed below. */
		fz_close_device(ctx, dev);

		ky_set_appearance_from_display_list(ctx, doc, widget, frame ? outer : rect, list);
	}
	fz_always(ctx)
	{
		fz_drop_device(ctx, dev);
		fz_drop_display_list(ctx, list);
		fz_drop_default_colorspaces(ctx, defaults);
		fz_drop_image(ctx, image);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

void ky_set_image_appearance_fit(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                 const char *path)
{
	/* Without a frame the last argument has no effect, so rect is simply passed again. */
	set_image_appearance(ctx, doc, widget, rect, path, 0, NULL, rect);
}

void ky_set_image_appearance_framed(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect outer,
                                    fz_rect inner, const char *path, const ky_image_frame *frame)
{
	set_image_appearance(ctx, doc, widget, inner, path, 0, frame, outer);
}

void ky_set_image_appearance_fill(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                  const char *path)
{
	set_image_appearance(ctx, doc, widget, rect, path, 1, NULL, rect);
}

void ky_set_appearance_from_display_list(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                         fz_display_list *list)
{
	pdf_obj *res = NULL;
	pdf_obj *form = NULL;
	fz_buffer *contents = NULL;
	fz_device *dev = NULL;

	fz_var(res);
	fz_var(form);
	fz_var(contents);
	fz_var(dev);
	fz_try(ctx)
	{
		pdf_obj *obj = pdf_annot_obj(ctx, widget);
		pdf_obj *ap;
		fz_matrix page_ctm, inverse;
		fz_rect bbox;

		/* page_ctm leads from PDF user space to page space, and the list is in page space, so its
		   inverse is needed for both the bounding box and the content. On an unrotated page 800
		   points high with its origin at 0, page-space y from 100 to 150 becomes 700 down to 650. */
		pdf_page_transform(ctx, pdf_annot_page(ctx, widget), NULL, &page_ctm);
		inverse = fz_invert_matrix(page_ctm);
		bbox = fz_transform_rect(rect, inverse);

		res = pdf_new_dict(ctx, doc, 1);
		contents = fz_new_buffer(ctx, 1024);
		/* The form is created while contents is still empty. It shares res with the device below,
		   so fonts, images and other resources the device adds end up in the form's Resources. */
		form = pdf_new_xobject(ctx, doc, bbox, fz_identity, res, contents);

		ap = pdf_dict_get(ctx, obj, PDF_NAME(AP));
		/* An AP that is missing or not a dictionary is replaced; otherwise its other entries stay. */
		if (!pdf_is_dict(ctx, ap))
			ap = pdf_dict_put_dict(ctx, obj, PDF_NAME(AP), 1);
		pdf_dict_put(ctx, ap, PDF_NAME(N), form);

		dev = pdf_new_pdf_device(ctx, doc, fz_identity, res, contents);
		fz_run_display_list(ctx, list, dev, inverse, fz_infinite_rect, NULL);
		/* Closing writes the device's pending operators into contents, so it has to precede the
		   stream update. */
		fz_close_device(ctx, dev);
		pdf_update_stream(ctx, doc, form, contents, 0);
		/* Whatever was drawn from an earlier content of this form is stale now. */
		ky_touch_xobject(ctx, form);
	}
	fz_always(ctx)
	{
		fz_drop_device(ctx, dev);
		fz_drop_buffer(ctx, contents);
		pdf_drop_obj(ctx, form);
		pdf_drop_obj(ctx, res);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

/* Makes one form layer with the given content stream and up to two named XObjects as its
   resources. The names must match those the content draws with Do. A null name1 means no resources
   at all, and a null xobj2 leaves out the second entry. The caller owns the returned form. */
static pdf_obj *new_layer(fz_context *ctx, pdf_document *doc, fz_rect bbox, const char *content,
                          const char *name1, pdf_obj *xobj1, const char *name2, pdf_obj *xobj2)
{
	pdf_obj *res = NULL;
	pdf_obj *form = NULL;
	fz_buffer *buf = NULL;

	fz_var(res);
	fz_var(form);
	fz_var(buf);
	fz_try(ctx)
	{
		if (name1)
		{
			pdf_obj *xobjects;
			res = pdf_new_dict(ctx, doc, 1);
			xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 2);
			pdf_dict_puts(ctx, xobjects, name1, xobj1);
			if (name2 && xobj2)
				pdf_dict_puts(ctx, xobjects, name2, xobj2);
		}
		buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)content, strlen(content));
		form = pdf_new_xobject(ctx, doc, bbox, fz_identity, res, buf);
	}
	fz_always(ctx)
	{
		fz_drop_buffer(ctx, buf);
		pdf_drop_obj(ctx, res);
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, form);
		fz_rethrow(ctx);
	}
	return form;
}

/* Builds the layers from the inside out, because each form's resources refer to the forms it
   draws: n0 first, then FRM over n0 and n2, then the outer form. */
void ky_layered_signature_appearance(fz_context *ctx, pdf_annot *widget)
{
	pdf_document *doc = pdf_annot_page(ctx, widget)->doc;
	pdf_obj *obj = pdf_annot_obj(ctx, widget);
	pdf_obj *n0 = NULL;
	pdf_obj *frm = NULL;
	pdf_obj *outer = NULL;

	fz_var(n0);
	fz_var(frm);
	fz_var(outer);
	fz_try(ctx)
	{
		pdf_obj *ap = pdf_dict_get(ctx, obj, PDF_NAME(AP));
		pdf_obj *previous = pdf_dict_get(ctx, ap, PDF_NAME(N));
		fz_rect bbox;

		/* Anything other than a stream under N counts as no appearance. */
		if (pdf_is_stream(ctx, previous))
		{
			/* Every layer takes the bounding box of the old appearance, so with the identity
			   matrices the old content keeps its place and scale. */
			bbox = pdf_dict_get_rect(ctx, previous, PDF_NAME(BBox));
		}
		else
		{
			/* No appearance yet: the layers span the widget in its own space. */
			fz_rect r = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
			/* A Rect of 100 200 300 250 gives the box 0 0 200 50. */
			bbox = fz_make_rect(0, 0, r.x1 - r.x0, r.y1 - r.y0);
			previous = NULL;
		}

		n0 = new_layer(ctx, doc, bbox, "% DSBlank\n", NULL, NULL, NULL, NULL);
		frm = new_layer(ctx, doc, bbox,
		                previous ? "q 1 0 0 1 0 0 cm /n0 Do Q q 1 0 0 1 0 0 cm /n2 Do Q\n"
		                         : "q 1 0 0 1 0 0 cm /n0 Do Q\n",
		                "n0", n0, "n2", previous);
		outer = new_layer(ctx, doc, bbox, "/FRM Do\n", "FRM", frm, NULL, NULL);

		if (!pdf_is_dict(ctx, ap))
			ap = pdf_dict_put_dict(ctx, obj, PDF_NAME(AP), 1);
		/* previous is only borrowed from this dictionary. The resources of frm hold their own
		   reference by now, so replacing N does not free it. */
		pdf_dict_put(ctx, ap, PDF_NAME(N), outer);
	}
	fz_always(ctx)
	{
		pdf_drop_obj(ctx, outer);
		pdf_drop_obj(ctx, frm);
		pdf_drop_obj(ctx, n0);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}
