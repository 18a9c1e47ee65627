#include "ky_jpeg.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

/* libjpeg's own error handler ends the process; this one returns to the
   encoder, which reports the failure as a null result. */
typedef struct
{
	struct jpeg_error_mgr pub;
	jmp_buf jump;
} ky_jpeg_error;

/* The compressed data goes straight into an engine buffer. */
typedef struct
{
	struct jpeg_destination_mgr pub;
	fz_context *ctx;
	fz_buffer *buf;
} ky_jpeg_dest;

static void error_exit(j_common_ptr cinfo)
{
	ky_jpeg_error *err = (ky_jpeg_error *)cinfo->err;
	char message[JMSG_LENGTH_MAX];
	err->pub.format_message(cinfo, message);
	fprintf(stderr, "rv_encode_jpeg: %s\n", message);
	longjmp(err->jump, 1);
}

static void output_message(j_common_ptr cinfo)
{
	(void)cinfo;
}

static void init_destination(j_compress_ptr cinfo)
{
	ky_jpeg_dest *dest = (ky_jpeg_dest *)cinfo->dest;
	dest->pub.next_output_byte = dest->buf->data;
	dest->pub.free_in_buffer = dest->buf->cap;
}

static boolean empty_output_buffer(j_compress_ptr cinfo)
{
	ky_jpeg_dest *dest = (ky_jpeg_dest *)cinfo->dest;
	size_t used = dest->buf->cap;
	int failed = 0;

	dest->buf->len = used;
	fz_try(dest->ctx)
		fz_grow_buffer(dest->ctx, dest->buf);
	fz_catch(dest->ctx)
		failed = 1;
	if (failed)
		ERREXIT(cinfo, JERR_OUT_OF_MEMORY);

	dest->pub.next_output_byte = dest->buf->data + used;
	dest->pub.free_in_buffer = dest->buf->cap - used;
	return TRUE;
}

static void term_destination(j_compress_ptr cinfo)
{
	ky_jpeg_dest *dest = (ky_jpeg_dest *)cinfo->dest;
	dest->buf->len = dest->buf->cap - dest->pub.free_in_buffer;
}

/* The row as the encoder takes it: gray spread to three equal components,
   RGB and CMYK as they are. */
static void convert_row(const unsigned char *in, unsigned char *out, int width, int n)
{
	int x;

	if (n == 1)
	{
		for (x = 0; x < width; ++x, out += 3)
			out[0] = out[1] = out[2] = in[x];
		return;
	}
	memcpy(out, in, (size_t)width * n);
}

fz_buffer *rv_encode_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality)
{
	struct jpeg_compress_struct cinfo;
	ky_jpeg_error err;
	ky_jpeg_dest dest;
	fz_buffer *volatile out = NULL;
	unsigned char *volatile row = NULL;
	int level;
	int y;

	if (!ctx || !pix || pix->alpha || pix->s || (pix->n != 1 && pix->n != 3 && pix->n != 4))
		return NULL;
	if (pix->w <= 0 || pix->h <= 0 || pix->w > JPEG_MAX_DIMENSION || pix->h > JPEG_MAX_DIMENSION)
		return NULL;

	level = (int)(quality * 100);
	level = level < 1 ? 1 : level > 100 ? 100 : level;

	fz_var(out);
	fz_try(ctx)
	{
		out = fz_new_buffer(ctx, (size_t)pix->w * pix->h / 8 + 1024);
		row = fz_malloc(ctx, (size_t)pix->w * (pix->n == 4 ? 4 : 3));
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_encode_jpeg: %s\n", fz_caught_message(ctx));
		fz_drop_buffer(ctx, out);
		return NULL;
	}

	memset(&cinfo, 0, sizeof cinfo);
	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = error_exit;
	err.pub.output_message = output_message;
	if (setjmp(err.jump))
	{
		jpeg_destroy_compress(&cinfo);
		fz_free(ctx, row);
		fz_drop_buffer(ctx, out);
		return NULL;
	}

	jpeg_create_compress(&cinfo);
	dest.pub.init_destination = init_destination;
	dest.pub.empty_output_buffer = empty_output_buffer;
	dest.pub.term_destination = term_destination;
	dest.ctx = ctx;
	dest.buf = out;
	cinfo.dest = &dest.pub;

	cinfo.image_width = (JDIMENSION)pix->w;
	cinfo.image_height = (JDIMENSION)pix->h;
	cinfo.input_components = pix->n == 4 ? 4 : 3;
	cinfo.in_color_space = pix->n == 4 ? JCS_CMYK : JCS_RGB;
	jpeg_set_defaults(&cinfo);
	/* CMYK is stored as it is, without Adobe's marker: readers take its
	   samples as plain CMYK, and draw them with their own conversion, exactly
	   as they drew the picture before. */
	if (pix->n == 4)
		cinfo.write_Adobe_marker = FALSE;
	jpeg_set_quality(&cinfo, level, TRUE);
	jpeg_start_compress(&cinfo, TRUE);

	for (y = 0; y < pix->h; ++y)
	{
		JSAMPROW rows[1];
		convert_row(pix->samples + (size_t)y * pix->stride, row, pix->w, pix->n);
		rows[0] = row;
		jpeg_write_scanlines(&cinfo, rows, 1);
	}
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	fz_free(ctx, row);
	return out;
}

fz_buffer *encode_pixmap_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality)
{
	return rv_encode_jpeg(ctx, pix, quality);
}
