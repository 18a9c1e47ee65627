#include "rv_compress.h"
#include "ky_render.h"

#include "ky_jpeg.h"
#include "ky_qpdf.h"
#include "ky_save_dates.h"
#include "rv_page_io.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* One compression run: which objects were already looked at, so a picture
   that several pages share is encoded once, not once per page. */
/* What a compression run knows of an object: not looked at yet, looked at,
   or a picture whose data was encoded again. */
enum { UNSEEN = 0, SEEN = 1, REPLACED = 2 };

typedef struct
{
	unsigned char *seen;
	int len;
	float quality;
	/* Asked between pages and before the copy is written; non-zero stops the run. */
	int (*stop)(void *opaque);
	void *stop_opaque;
} compress_run;

static int run_stopped(const compress_run *run)
{
	return run && run->stop && run->stop(run->stop_opaque);
}

static int int_entry(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *abbreviation)
{
	pdf_obj *val = pdf_dict_get(ctx, dict, key);
	return pdf_to_int(ctx, val ? val : pdf_dict_get(ctx, dict, abbreviation));
}

static int filter_is(fz_context *ctx, pdf_obj *filter, pdf_obj *name)
{
	int i, n;
	if (pdf_is_name(ctx, filter))
		return pdf_name_eq(ctx, filter, name);
	n = pdf_array_len(ctx, filter);
	for (i = 0; i < n; ++i)
		if (pdf_name_eq(ctx, pdf_array_get(ctx, filter, i), name))
			return 1;
	return 0;
}

/* Colour spaces whose JPEG data describes the same picture: 3 for RGB-like
   ones (three RGB components), 4 for DeviceCMYK (four CMYK components, the
   colour space kept), 0 for everything the new data would contradict. */
static int colour_kind(fz_context *ctx, pdf_obj *cs)
{
	if (pdf_is_name(ctx, cs))
	{
		if (pdf_name_eq(ctx, cs, PDF_NAME(DeviceRGB)))
			return 3;
		if (pdf_name_eq(ctx, cs, PDF_NAME(DeviceCMYK)))
			return 4;
		return 0;
	}
	if (pdf_is_array(ctx, cs))
	{
		pdf_obj *family = pdf_array_get(ctx, cs, 0);
		if (pdf_name_eq(ctx, family, PDF_NAME(CalRGB)))
			return 3;
		if (pdf_name_eq(ctx, family, PDF_NAME(ICCBased)) && pdf_dict_get_int(ctx, pdf_array_get(ctx, cs, 1), PDF_NAME(N)) == 3)
			return 3;
	}
	return 0;
}

/* Decode parameters that only describe how Flate or LZW data was predicted:
   they go with the old data, so they do not stop a re-encoding. The engine
   itself writes an empty dictionary with every picture it adds. */
static int predictor_only(fz_context *ctx, pdf_obj *parms)
{
	static const char *const keys[] = { "Predictor", "Colors", "BitsPerComponent", "Columns", "EarlyChange", NULL };
	int i, n;

	if (!parms || pdf_is_null(ctx, parms))
		return 1;
	if (pdf_is_array(ctx, parms))
	{
		n = pdf_array_len(ctx, parms);
		for (i = 0; i < n; ++i)
			if (!predictor_only(ctx, pdf_array_get(ctx, parms, i)) || pdf_is_array(ctx, pdf_array_get(ctx, parms, i)))
				return 0;
		return 1;
	}
	if (!pdf_is_dict(ctx, parms))
		return 0;
	n = pdf_dict_len(ctx, parms);
	for (i = 0; i < n; ++i)
	{
		const char *key = pdf_to_name(ctx, pdf_dict_get_key(ctx, parms, i));
		int k;
		for (k = 0; keys[k] && strcmp(keys[k], key); ++k)
			;
		if (!keys[k])
			return 0;
	}
	return 1;
}

/* The number of components the picture is re-encoded from, or 0 to keep it. */
static int reencodable(fz_context *ctx, pdf_obj *dict)
{
	pdf_obj *smask;

	if (!pdf_is_stream(ctx, dict) || !pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Image)))
		return 0;
	if (int_entry(ctx, dict, PDF_NAME(Width), PDF_NAME(W)) <= 0 || int_entry(ctx, dict, PDF_NAME(Height), PDF_NAME(H)) <= 0)
		return 0;
	if (pdf_to_bool(ctx, pdf_dict_get(ctx, dict, PDF_NAME(ImageMask))) || pdf_to_bool(ctx, pdf_dict_get(ctx, dict, PDF_NAME(IM))))
		return 0;
	if (int_entry(ctx, dict, PDF_NAME(BitsPerComponent), PDF_NAME(BPC)) != 8)
		return 0;
	if (pdf_dict_get(ctx, dict, PDF_NAME(Decode)) || !predictor_only(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DecodeParms))))
		return 0;
	if (pdf_is_array(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Mask))) || pdf_dict_get_int(ctx, dict, PDF_NAME(SMaskInData)) != 0)
		return 0;
	smask = pdf_dict_get(ctx, dict, PDF_NAME(SMask));
	if (pdf_is_dict(ctx, smask) && pdf_dict_get(ctx, smask, PDF_NAME(Matte)))
		return 0;
	if (filter_is(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Filter)), PDF_NAME(JPXDecode)))
		return 0;
	return colour_kind(ctx, pdf_dict_get(ctx, dict, PDF_NAME(ColorSpace)));
}

/* Pictures are decoded at full size: at most this many bytes of samples. */
enum { MAX_DECODED_BYTES = 512 << 20 };

static int decodable(const fz_image *image)
{
	return image->w > 0 && image->h > 0 && image->n > 0
	       && (int64_t)image->w * image->h * image->n <= MAX_DECODED_BYTES;
}

fz_buffer *compress_image_to_jpeg(fz_context *ctx, fz_image *image, float quality)
{
	fz_pixmap *pix = NULL;
	fz_buffer *jpeg;

	if (!ctx || !image || !decodable(image))
		return NULL;
	fz_try(ctx)
		pix = fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL);
	fz_catch(ctx)
		return NULL;
	jpeg = rv_encode_jpeg(ctx, pix, quality);
	fz_drop_pixmap(ctx, pix);
	return jpeg;
}

/* Whether the picture's data decodes to all of its samples. The engine pads
   data cut short, so that a few bytes can stand for a picture of hundreds of
   megabytes: such a picture is damaged and kept as it is. Its stored bytes are
   counted first; only samples far more than they could plausibly hold have
   the data read through, a little at a time, rather than decoded whole. */
enum { PLAUSIBLE_RATIO = 64 };

static int samples_are_whole(fz_context *ctx, pdf_obj *ref, const fz_image *image)
{
	size_t stride = ((size_t)image->w * image->n * image->bpc + 7) / 8;
	size_t wanted = stride * (size_t)image->h;
	size_t plausible = wanted / PLAUSIBLE_RATIO + 1;

	if (ky_render_stored_bytes(ctx, ref, plausible) == plausible)
		return 1;
	return ky_render_stream_bytes(ctx, pdf_open_stream(ctx, ref), wanted) == wanted;
}

/* Replaces one picture's data by its JPEG encoding when that is smaller.
   Throws on engine errors; the caller keeps the picture then. */
static int reencode_image(fz_context *ctx, pdf_document *doc, pdf_obj *ref, int components, float quality)
{
	fz_image *image = NULL;
	fz_pixmap *pix = NULL;
	fz_buffer *jpeg = NULL;
	int replaced = 0;

	fz_var(image);
	fz_var(pix);
	fz_var(jpeg);
	fz_try(ctx)
	{
		image = pdf_load_image(ctx, doc, ref);
		/* A picture is decoded whole: one too large for that is kept. */
		if (!decodable(image))
			fz_throw(ctx, FZ_ERROR_GENERIC, "picture too large to encode again");
		if (!samples_are_whole(ctx, ref, image))
			fz_throw(ctx, FZ_ERROR_GENERIC, "picture data cut short");
		pix = fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL);
		/* The stored description has to match what was decoded. */
		if (pix->n == components && !pix->alpha && pix->s == 0)
			jpeg = rv_encode_jpeg(ctx, pix, quality);
		if (jpeg && (size_t)pdf_dict_get_int(ctx, ref, PDF_NAME(Length)) > jpeg->len)
		{
			int width = int_entry(ctx, ref, PDF_NAME(Width), PDF_NAME(W));
			int height = int_entry(ctx, ref, PDF_NAME(Height), PDF_NAME(H));
			pdf_obj *cs = pdf_keep_obj(ctx, pdf_dict_get(ctx, ref, PDF_NAME(ColorSpace)));

			fz_try(ctx)
			{
				pdf_update_stream(ctx, doc, ref, jpeg, 1);
				pdf_dict_put(ctx, ref, PDF_NAME(Filter), PDF_NAME(DCTDecode));
				pdf_dict_del(ctx, ref, PDF_NAME(DecodeParms));
				pdf_dict_del(ctx, ref, PDF_NAME(W));
				pdf_dict_del(ctx, ref, PDF_NAME(H));
				pdf_dict_del(ctx, ref, PDF_NAME(BPC));
				pdf_dict_put_int(ctx, ref, PDF_NAME(Width), width);
				pdf_dict_put_int(ctx, ref, PDF_NAME(Height), height);
				pdf_dict_put_int(ctx, ref, PDF_NAME(BitsPerComponent), 8);
				pdf_dict_put(ctx, ref, PDF_NAME(ColorSpace), cs);
			}
			fz_always(ctx)
				pdf_drop_obj(ctx, cs);
			fz_catch(ctx)
				fz_rethrow(ctx);
			replaced = 1;
		}
	}
	fz_always(ctx)
	{
		fz_drop_buffer(ctx, jpeg);
		fz_drop_pixmap(ctx, pix);
		fz_drop_image(ctx, image);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return replaced;
}

static int compress_images_of(fz_context *ctx, pdf_document *doc, pdf_page *page, compress_run *run)
{
	pdf_obj *xobjects = NULL;
	int replaced = 0;
	int i, n = 0;

	fz_try(ctx)
	{
		xobjects = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources)), PDF_NAME(XObject));
		n = pdf_dict_len(ctx, xobjects);
	}
	fz_catch(ctx)
		return 0;

	for (i = 0; i < n; ++i)
	{
		fz_var(replaced);
		fz_try(ctx)
		{
			pdf_obj *ref = pdf_dict_get_val(ctx, xobjects, i);
			int num = pdf_to_num(ctx, ref);
			int components;

			if (run && num > 0 && num < run->len)
			{
				if (run->seen[num] != UNSEEN)
					components = 0;
				else
				{
					run->seen[num] = SEEN;
					components = reencodable(ctx, ref);
				}
			}
			else
				components = pdf_is_indirect(ctx, ref) ? reencodable(ctx, ref) : 0;

			if (components && reencode_image(ctx, doc, ref, components, run ? run->quality : 0.5f))
			{
				++replaced;
				if (run && num > 0 && num < run->len)
					run->seen[num] = REPLACED;
			}
		}
		fz_catch(ctx)
			fprintf(stderr, "compress_page_images: picture %d kept: %s\n", i, fz_caught_message(ctx));
	}
	return replaced;
}

int compress_page_images(fz_context *ctx, pdf_document *doc, pdf_page *page, float quality)
{
	compress_run run = { NULL, 0, quality, NULL, NULL };
	if (!ctx || !doc || !page)
		return 0;
	return compress_images_of(ctx, doc, page, &run);
}

/* Re-encodes the pictures of every page; run->seen ends up REPLACED for the
   pictures whose data changed. 0, or -1 when the document cannot be walked. */
static int compress_pictures(fz_context *ctx, pdf_document *doc, compress_run *run)
{
	int count = 0;
	int i;

	fz_try(ctx)
	{
		count = pdf_count_pages(ctx, doc);
		run->len = pdf_xref_len(ctx, doc);
		run->seen = fz_calloc(ctx, (size_t)run->len, 1);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_compress_document: %s\n", fz_caught_message(ctx));
		return -1;
	}

	for (i = 0; i < count; ++i)
	{
		pdf_page *page = NULL;
		if (run_stopped(run))
			return RV_COMPRESS_STOPPED;
		fz_var(page);
		fz_try(ctx)
		{
			page = pdf_load_page(ctx, doc, i);
			compress_images_of(ctx, doc, page, run);
			pdf_update_page(ctx, page);
		}
		fz_always(ctx)
			fz_drop_page(ctx, (fz_page *)page);
		fz_catch(ctx)
			fprintf(stderr, "rv_compress_document: page %d kept as it is: %s\n", i, fz_caught_message(ctx));
	}
	return 0;
}

/* Pictures encoded again change what the document shows, and date the copy
   as a save would; packing alone changes nothing of it, and the copy keeps
   the dates it had. */
static int pictures_changed(const compress_run *run)
{
	int num;
	for (num = 1; num < run->len; ++num)
		if (run->seen[num] == REPLACED)
			return 1;
	return 0;
}

/* The engine's own rewrite: compressed streams, unreferenced objects left out,
   no object streams. */
static int save_unpacked(fz_context *ctx, pdf_document *doc, const compress_run *run, const char *output,
                         const char *like, long long smaller_than, rv_save_failure *failure)
{
	pdf_write_options opts = pdf_default_write_options;
	opts.do_compress = 1;
	opts.do_garbage = 1;
	if (pictures_changed(run))
		ky_save_stamp_dates(ctx, &doc->super, (int64_t)time(NULL));
	return rv_save_document_beside(ctx, doc, output, &opts, like, smaller_than, failure);
}

/* Hands qpdf, which holds the file as it was, the pictures the engine encoded
   again. -1 when one of them could not be handed over. */
static int hand_over_pictures(fz_context *ctx, pdf_document *doc, const compress_run *run, ky_qpdf_document *packer)
{
	int num;
	for (num = 1; num < run->len; ++num)
	{
		fz_buffer *jpeg = NULL;
		int handed = -1;

		if (run->seen[num] != REPLACED)
			continue;
		fz_var(jpeg);
		fz_var(handed);
		fz_try(ctx)
		{
			pdf_obj *picture = pdf_load_object(ctx, doc, num);
			int width = pdf_dict_get_int(ctx, picture, PDF_NAME(Width));
			int height = pdf_dict_get_int(ctx, picture, PDF_NAME(Height));
			int gen = pdf_get_xref_entry_no_null(ctx, doc, num)->gen;
			pdf_drop_obj(ctx, picture);
			jpeg = pdf_load_raw_stream_number(ctx, doc, num);
			handed = ky_qpdf_replace_picture(packer, num, gen, jpeg->data, jpeg->len, width, height);
		}
		fz_always(ctx)
			fz_drop_buffer(ctx, jpeg);
		fz_catch(ctx)
			handed = -1;
		if (handed != 0)
			return -1;
	}
	return 0;
}

/* The packed file: qpdf opens the original bytes, where most of a large
   document's objects already sit in object streams, takes the new pictures
   and the date, and writes it all packed. Null when qpdf failed. */
static unsigned char *packed_copy(fz_context *ctx, pdf_document *doc, const compress_run *run, fz_buffer *bytes,
                                  const char *password, size_t *length)
{
	char error[256];
	unsigned char *packed = NULL;
	ky_qpdf_document *packer = NULL;
	int pages = -1;

	/* A file the engine had to mend is written as the engine reads it. */
	fz_var(pages);
	fz_try(ctx)
	{
		if (!pdf_was_repaired(ctx, doc))
			pages = pdf_count_pages(ctx, doc);
	}
	fz_catch(ctx)
		pages = -1;
	if (pages < 0)
		return NULL;
	packer = ky_qpdf_open(bytes->data, bytes->len, password, error, sizeof error);
	if (!packer)
		return NULL;
	if (ky_qpdf_count_pages(packer) == pages && hand_over_pictures(ctx, doc, run, packer) == 0
		&& (!pictures_changed(run) || ky_qpdf_stamp_dates(packer, (int64_t)time(NULL)) == 0))
		ky_qpdf_write_packed(packer, &packed, length, error, sizeof error);
	ky_qpdf_close(packer);
	return packed;
}

int rv_compress_document(fz_context *ctx, pdf_document *doc, const char *output, float quality)
{
	compress_run run = { NULL, 0, quality, NULL, NULL };
	int result = -1;

	if (!ctx || !doc || !output || !*output)
		return -1;
	if (compress_pictures(ctx, doc, &run) == 0)
		result = save_unpacked(ctx, doc, &run, output, NULL, 0, NULL);
	fz_free(ctx, run.seen);
	return result;
}

int rv_compress_buffer_beside(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output,
                              float quality, const char *like, long long smaller_than, rv_save_failure *failure)
{
	return rv_compress_buffer_until(ctx, bytes, password, output, quality, like, smaller_than, failure, NULL, NULL);
}

int rv_compress_buffer_until(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output,
                             float quality, const char *like, long long smaller_than, rv_save_failure *failure,
                             int (*stop)(void *opaque), void *stop_opaque)
{
	compress_run run = { NULL, 0, quality, stop, stop_opaque };
	pdf_document *copy = NULL;
	unsigned char *packed = NULL;
	size_t packed_length = 0;
	int result;

	if (failure)
		memset(failure, 0, sizeof *failure);
	if (!output || !*output)
		return -1;
	result = rv_open_pdf_buffer(ctx, bytes, password, &copy);
	if (result != 0)
		return result;
	result = compress_pictures(ctx, copy, &run);
	if (result == 0)
	{
		/* The engine cannot write object streams; qpdf packs the file. Should
		   it fail, the engine's own compressed file may still be smaller. */
		packed = packed_copy(ctx, copy, &run, bytes, password, &packed_length);
		if (run_stopped(&run))
			result = RV_COMPRESS_STOPPED;
		else if (packed)
			result = rv_save_bytes_beside(packed, packed_length, output, like, smaller_than, failure);
		else
			result = save_unpacked(ctx, copy, &run, output, like, smaller_than, failure);
	}
	free(packed);
	fz_free(ctx, run.seen);
	pdf_drop_document(ctx, copy);
	return result;
}

int rv_compress_buffer(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output, float quality)
{
	return rv_compress_buffer_beside(ctx, bytes, password, output, quality, NULL, 0, NULL);
}

int rv_has_large_page_or_image(fz_context *ctx, pdf_document *doc, float size)
{
	int result = 0;
	int count = 0;
	int i, len = 0;

	if (!ctx || !doc)
		return 0;
	fz_try(ctx)
	{
		count = pdf_count_pages(ctx, doc);
		len = pdf_xref_len(ctx, doc);
	}
	fz_catch(ctx)
		return 0;

	for (i = 0; i < count && !result; ++i)
	{
		fz_var(result);
		fz_try(ctx)
		{
			fz_rect box = fz_empty_rect;
			fz_matrix page_ctm;
			pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, doc, i), &box, &page_ctm);
			if (box.x1 - box.x0 >= size || box.y1 - box.y0 >= size)
				result = 1;
		}
		fz_catch(ctx)
			continue;
	}

	for (i = 1; i < len && !result; ++i)
	{
		pdf_obj *obj = NULL;
		fz_var(obj);
		fz_var(result);
		fz_try(ctx)
		{
			obj = pdf_load_object(ctx, doc, i);
			if (pdf_obj_num_is_stream(ctx, doc, i) && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
				if (int_entry(ctx, obj, PDF_NAME(Width), PDF_NAME(W)) >= size || int_entry(ctx, obj, PDF_NAME(Height), PDF_NAME(H)) >= size)
					result = 2;
		}
		fz_always(ctx)
			pdf_drop_obj(ctx, obj);
		fz_catch(ctx)
			continue;
	}
	return result;
}
