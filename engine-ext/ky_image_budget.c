/*
 * Estimates the decoded size of pictures from their headers and throws when a display list draws
 * one past the limit. The list is replayed into a small device whose three image callbacks all
 * lead to one size test. The first picture over the limit is noted in the device, its figures are
 * copied out before the device is dropped, and the error is raised after that.
 */
#include "ky_image_budget.h"

// Soft masks of soft masks are followed this deep; the engine follows one.
enum { kMaskDepth = 4 };

double ky_image_decoded_bytes(const fz_image *image)
{
	double bytes = 0;
	int depth;
	for (depth = 0; image && depth < kMaskDepth; ++depth, image = image->mask)
	{
		const int bits = image->bpc > 8 ? image->bpc : 8;
		const int n = image->n > 0 ? image->n : 1;
		// The factors become double before they are multiplied, so large dimensions cannot
		// overflow an int. For example, 10000 x 20000 samples of 3 components at 8 bits come to
		// 600,000,000 bytes, over the limit of 536,870,912.
		bytes += (double)image->w * (double)image->h * n * bits / 8;
	}
	return bytes;
}

// Running a list swallows what its device throws: the device notes the
// first picture past the budget, and the check throws once the list is run.
typedef struct
{
	// Must stay the first member: the callbacks receive an fz_device pointer and cast it to
	// check_device.
	fz_device super;
	int w, h;
	double bytes;
} check_device;

static void check(fz_context *ctx, fz_device *dev, fz_image *image)
{
	check_device *checked = (check_device *)dev;
	const double bytes = ky_image_decoded_bytes(image);
	(void)ctx;
	// Zero in checked->bytes means nothing noted yet, so a later large picture does not replace
	// the first.
	if (bytes > (double)KY_IMAGE_MAX_DECODED_BYTES && checked->bytes == 0)
	{
		checked->w = image->w;
		checked->h = image->h;
		checked->bytes = bytes;
	}
}

static void check_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha,
                             fz_color_params params)
{
	(void)ctm;
	(void)alpha;
	(void)params;
	check(ctx, dev, image);
}

static void check_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm,
                                  fz_colorspace *colorspace, const float *color, float alpha, fz_color_params params)
{
	(void)ctm;
	(void)colorspace;
	(void)color;
	(void)alpha;
	(void)params;
	check(ctx, dev, image);
}

static void check_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
	(void)ctm;
	(void)scissor;
	check(ctx, dev, image);
}

void ky_image_budget_check(fz_context *ctx, fz_display_list *list, fz_matrix ctm, fz_rect area)
{
	check_device *dev = NULL;
	int w = 0, h = 0;
	double bytes = 0;
	if (!list)
		return;
	fz_var(dev);
	fz_try(ctx)
	{
		dev = fz_new_derived_device(ctx, check_device);
		dev->super.fill_image = check_fill_image;
		dev->super.fill_image_mask = check_fill_image_mask;
		dev->super.clip_image_mask = check_clip_image_mask;
		fz_run_display_list(ctx, list, &dev->super, ctm, area, NULL);
		fz_close_device(ctx, &dev->super);
		w = dev->w;
		h = dev->h;
		bytes = dev->bytes;
	}
	fz_always(ctx)
		fz_drop_device(ctx, (fz_device *)dev);
	fz_catch(ctx)
		fz_rethrow(ctx);
	if (bytes > 0)
		fz_throw(ctx, FZ_ERROR_GENERIC, "a picture of %d x %d samples would take %.0f MB decoded", w, h,
		         bytes / (1 << 20));
}
