/*
 * Makes a picture of a widget in two steps: its drawing is recorded into a display list, and the
 * list is then run into a new pixmap. The list is the link between them, as the second step takes
 * size and scale from the list's bounds. ky_new_widget_picture does both in a row and drops the
 * list. Errors leave as engine exceptions once partial results are dropped.
 */
#include "ky_widget_picture.h"

#include "ky_content_budget.h"
#include "ky_image_budget.h"

#include <math.h>

float ky_widget_picture_scale(fz_rect bounds, float zoom)
{
	/* As doubles: a hostile /Rect's sides pass any float product. */
	double w = (double)bounds.x1 - bounds.x0;
	double h = (double)bounds.y1 - bounds.y0;
	double scale = zoom;
	/* Written as !(w > 0 && h > 0) so that a NaN side is turned away too. */
	if (fz_is_empty_rect(bounds) || fz_is_infinite_rect(bounds) || !(w > 0 && h > 0) || !isfinite(w * h) || zoom <= 0)
		return 0;
	if (w * scale > KY_WIDGET_PICTURE_MAX_SIDE)
		scale = KY_WIDGET_PICTURE_MAX_SIDE / w;
	if (h * scale > KY_WIDGET_PICTURE_MAX_SIDE)
		scale = KY_WIDGET_PICTURE_MAX_SIDE / h;
	/* Each limit works on the scale left by the one before, so it only shrinks. An area of 10000 x
	   10000 at zoom 3 gets 0.8192 from the side limit, then 0.2048 here: 2048 x 2048 pixels. */
	if (w * h * scale * scale > KY_WIDGET_PICTURE_MAX_PIXELS)
		scale = sqrt(KY_WIDGET_PICTURE_MAX_PIXELS / (w * h));
	return (float)scale;
}

fz_display_list *ky_widget_picture_record(fz_context *ctx, pdf_annot *widget)
{
	fz_display_list *list = NULL;
	fz_device *dev = NULL;
	fz_var(list);
	fz_var(dev);
	fz_try(ctx)
	{
		list = fz_new_display_list(ctx, pdf_bound_annot(ctx, widget));
		dev = fz_new_list_device(ctx, list);
		/* A run that reports 0 becomes an error, so the caller gets no list from it. */
		if (!ky_content_budget_run_annot(ctx, widget, dev, fz_identity))
			fz_throw(ctx, FZ_ERROR_GENERIC, "the widget's drawing is over the budget");
		fz_close_device(ctx, dev);
	}
	fz_always(ctx)
		fz_drop_device(ctx, dev);
	fz_catch(ctx)
	{
		fz_drop_display_list(ctx, list);
		fz_rethrow(ctx);
	}
	return list;
}

fz_pixmap *ky_widget_picture_draw(fz_context *ctx, fz_display_list *list, float zoom)
{
	fz_pixmap *pixmap = NULL;
	fz_device *dev = NULL;
	fz_rect bounds = fz_bound_display_list(ctx, list);
	float scale = ky_widget_picture_scale(bounds, zoom);
	fz_matrix ctm;
	fz_irect box;

	if (scale <= 0)
		fz_throw(ctx, FZ_ERROR_GENERIC, "widget has no area to draw");
	/* As the engine draws an annotation's picture: its bounds at the scale,
	 * rounded out to whole pixels. */
	ctm = fz_scale(scale, scale);
	box = fz_round_rect(fz_transform_rect(bounds, ctm));
	if (fz_irect_width(box) <= 0 || fz_irect_height(box) <= 0)
		fz_throw(ctx, FZ_ERROR_GENERIC, "widget has no area to draw");

	fz_var(pixmap);
	fz_var(dev);
	fz_try(ctx)
	{
		/* Comes before the pixmap is made, so a list refused here costs no pixel memory. */
		ky_image_budget_check(ctx, list, ctm, fz_rect_from_irect(box));
		pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, NULL, 1);
		fz_clear_pixmap(ctx, pixmap);
		dev = fz_new_draw_device(ctx, ctm, pixmap);
		/* The draw device already holds the scale. Passing ctm here as well would apply it twice. */
		fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, NULL);
		fz_close_device(ctx, dev);
	}
	fz_always(ctx)
		fz_drop_device(ctx, dev);
	fz_catch(ctx)
	{
		fz_drop_pixmap(ctx, pixmap);
		fz_rethrow(ctx);
	}
	return pixmap;
}

fz_pixmap *ky_new_widget_picture(fz_context *ctx, pdf_annot *widget, float zoom)
{
	fz_display_list *list = NULL;
	fz_pixmap *pixmap = NULL;

	fz_var(list);
	fz_try(ctx)
	{
		list = ky_widget_picture_record(ctx, widget);
		pixmap = ky_widget_picture_draw(ctx, list, zoom);
	}
	fz_always(ctx)
		fz_drop_display_list(ctx, list);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return pixmap;
}
