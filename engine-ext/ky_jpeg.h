#ifndef KY_JPEG_H
#define KY_JPEG_H

// The program's JPEG encoder on libjpeg's compressor: engine pixmaps in,
// complete baseline JPEG files (RGB or CMYK, 8 bits per component) out.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// Encodes the pixmap as a baseline JPEG at `quality` (0 to 1; libjpeg gets
// quality x 100, truncated). Gray pixmaps are spread to three equal RGB
// components; CMYK pixmaps stay CMYK (four components, no Adobe marker, so
// readers take the samples as they are and need no Decode array); other
// pixmaps (alpha, spot colours) are refused. Returns a new buffer, or null on
// refusal or failure, never throwing and never ending the process.
fz_buffer *rv_encode_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality);

// The same as rv_encode_jpeg.
fz_buffer *encode_pixmap_jpeg(fz_context *ctx, const fz_pixmap *pix, float quality);

#ifdef __cplusplus
}
#endif

#endif
