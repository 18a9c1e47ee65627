#include "ky_render_jpeg.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>
#include <jerror.h>

/* libjpeg's own error handler ends the process; this one returns to the
   encoder, which reports the failure. */
typedef struct
{
	struct jpeg_error_mgr pub;
	jmp_buf jump;
} render_jpeg_error;

/* The file grows in one malloc'd block, doubled when full. */
typedef struct
{
	struct jpeg_destination_mgr pub;
	unsigned char *data;
	size_t capacity;
} render_jpeg_dest;

static void error_exit(j_common_ptr cinfo)
{
	render_jpeg_error *err = (render_jpeg_error *)cinfo->err;
	longjmp(err->jump, 1);
}

static void output_message(j_common_ptr cinfo)
{
	(void)cinfo;
}

static void init_destination(j_compress_ptr cinfo)
{
	render_jpeg_dest *dest = (render_jpeg_dest *)cinfo->dest;
	dest->pub.next_output_byte = dest->data;
	dest->pub.free_in_buffer = dest->capacity;
}

static boolean empty_output_buffer(j_compress_ptr cinfo)
{
	render_jpeg_dest *dest = (render_jpeg_dest *)cinfo->dest;
	const size_t used = dest->capacity;
	unsigned char *grown = used <= ((size_t)-1) / 2 ? realloc(dest->data, used * 2) : NULL;
	if (!grown)
		ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
	dest->data = grown;
	dest->capacity = used * 2;
	dest->pub.next_output_byte = grown + used;
	dest->pub.free_in_buffer = dest->capacity - used;
	return TRUE;
}

static void term_destination(j_compress_ptr cinfo)
{
	(void)cinfo;
}

int ky_render_encode_jpeg(const unsigned char *rgb, int width, int height, size_t stride, int quality,
                          unsigned char **out, size_t *length)
{
	struct jpeg_compress_struct cinfo;
	render_jpeg_error err;
	render_jpeg_dest dest;
	/* Read after a jump through this pointer: the block may have moved. */
	render_jpeg_dest *volatile growing = &dest;

	if (!out || !length)
		return -1;
	*out = NULL;
	*length = 0;
	if (!rgb || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION
	    || stride < (size_t)width * 3)
		return -1;

	/* A page of text at the highest quality takes about a quarter of a byte a
	   pixel; the block doubles when a picture needs more. */
	dest.capacity = (size_t)width * (size_t)height / 3 + 4096;
	dest.data = malloc(dest.capacity);
	if (!dest.data)
		return -1;

	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = error_exit;
	err.pub.output_message = output_message;
	if (setjmp(err.jump))
	{
		jpeg_destroy_compress(&cinfo);
		free(growing->data);
		return -1;
	}

	jpeg_create_compress(&cinfo);
	dest.pub.init_destination = init_destination;
	dest.pub.empty_output_buffer = empty_output_buffer;
	dest.pub.term_destination = term_destination;
	cinfo.dest = &dest.pub;

	cinfo.image_width = (JDIMENSION)width;
	cinfo.image_height = (JDIMENSION)height;
	cinfo.input_components = 3;
	cinfo.in_color_space = JCS_RGB;
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
	jpeg_start_compress(&cinfo, TRUE);
	while (cinfo.next_scanline < cinfo.image_height)
	{
		JSAMPROW rows[16];
		JDIMENSION count = 0;
		while (count < 16 && cinfo.next_scanline + count < cinfo.image_height)
		{
			rows[count] = (JSAMPROW)(rgb + (size_t)(cinfo.next_scanline + count) * stride);
			++count;
		}
		jpeg_write_scanlines(&cinfo, rows, count);
	}
	jpeg_finish_compress(&cinfo);
	*length = dest.capacity - dest.pub.free_in_buffer;
	*out = dest.data;
	jpeg_destroy_compress(&cinfo);
	return 0;
}
