#ifndef KY_RENDER_JPEG_H
#define KY_RENDER_JPEG_H

// The page-image cache's JPEG encoder: rows of 8-bit RGB, as a rendering is
// drawn, straight into libjpeg's compressor without a copy of the pixels.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Encodes width x height pixels of RGB, rows stride bytes apart, as a baseline
// JPEG file at quality 1..100. On success returns 0 and a buffer of *length
// bytes in *out that the caller frees with free(); on failure -1 with nothing
// to free. Never ends the process.
int ky_render_encode_jpeg(const unsigned char *rgb, int width, int height, size_t stride, int quality,
                          unsigned char **out, size_t *length);

#ifdef __cplusplus
}
#endif

#endif
