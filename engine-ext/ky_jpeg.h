#ifndef KY_JPEG_H
#define KY_JPEG_H

// The program's JPEG encoder on libjpeg's compressor: engine pixmaps in,
// complete baseline JPEG files (RGB, 8 bits per component) out.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// Encodes the pixmap as a baseline RGB JPEG at `quality` (0 to 1; libjpeg gets
// quality x 100, truncated). Gray pixmaps are spread to three equal components
// and CMYK pixmaps converted to RGB; other pixmaps (alpha, spot colours) are
// refused. Returns a new buffer, or null on refusal or failure, never throwing
// and never ending the process.
fz_buffer *rv_encode_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality);

// The same as rv_encode_jpeg.
fz_buffer *encode_pixmap_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality);

// The RGB value the encoder gives a CMYK sample (components 0 to 255).
void rv_cmyk_to_rgb(const unsigned char cmyk[4], unsigned char rgb[3]);

#ifdef __cplusplus
}
#endif

#endif
