#ifndef RV_COMPRESS_H
#define RV_COMPRESS_H

// Document compression: the pictures of a document are encoded again as
// baseline JPEG at a chosen quality and the document is saved to a new file
// with its objects packed into object streams, every Flate stream compressed
// again at the highest level and without unreferenced objects: qpdf packs the
// original file with the new pictures. Should qpdf fail, the engine's own
// compressed file (no object streams) is written instead. A copy whose
// pictures changed is dated as a save dates a document; one that was only
// packed keeps the dates the document had.
//
// Only pictures whose stored description stays true of the new data are
// re-encoded: 8-bit RGB pictures (DeviceRGB, CalRGB or three-component ICC)
// and 8-bit DeviceCMYK ones, which stay DeviceCMYK (CMYK JPEG). Gray pictures, stencil
// masks, indexed, spot-colour and other ICC pictures, other bit depths,
// pictures with a Decode array or with decode parameters other than those of
// a Flate or LZW predictor, colour-key masks, soft masks that rely
// on the exact samples (Matte, SMaskInData), JPEG 2000 pictures and pictures
// of more than 512 MB of samples (decoding them whole would not fit) are kept
// as they are, and so is any picture whose new encoding would not be smaller.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "rv_save_file.h"

#ifdef __cplusplus
extern "C" {
#endif

// Compresses a copy of the document held in `bytes` (a complete PDF file) into
// `output`. The copy is opened from the bytes; a document that needs a password
// and is not given the right one gives -5. -1 when the bytes cannot be opened
// or the output cannot be written, else 0. The output is written through a
// temporary file and a rename. Never throws.
int rv_compress_buffer(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output, float quality);

// The same for a copy of the file `like`: a new output is no more readable than
// it, and the copy takes the place of `output` only when it is smaller than
// `smaller_than` bytes (when positive): otherwise the result is 1 and `output`
// stays as it was. The reason of a failed write is in *failure (when given).
int rv_compress_buffer_beside(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output,
                              float quality, const char *like, long long smaller_than, rv_save_failure *failure);

// What rv_compress_buffer_until gives when it was stopped: nothing was written.
#define RV_COMPRESS_STOPPED (-6)

// rv_compress_buffer_beside that asks `stop` (with `stop_opaque`) between two
// pages and before the copy is written, from the calling thread: once it
// answers non-zero, nothing more is done, nothing is written, `output` stays
// as it was, and the result is RV_COMPRESS_STOPPED.
int rv_compress_buffer_until(fz_context *ctx, fz_buffer *bytes, const char *password, const char *output,
                             float quality, const char *like, long long smaller_than, rv_save_failure *failure,
                             int (*stop)(void *opaque), void *stop_opaque);

// Re-encodes the pictures of every page of `doc` in place and saves it to
// `output` with the engine alone (compressed streams, unreferenced objects
// removed, encryption as it was, no object streams). `doc` keeps the re-encoded pictures, so callers hand in a copy of
// what the user has open. 0 on success, -1 when the save failed. Never throws.
int rv_compress_document(fz_context *ctx, pdf_document *doc, const char *output, float quality);

// Re-encodes the pictures among the page's XObject resources. Returns how many
// were replaced. Never throws.
int compress_page_images(fz_context *ctx, pdf_document *doc, pdf_page *page, float quality);

// Decodes a picture at full size and encodes it with rv_encode_jpeg; null when
// it does not decode or cannot be encoded. Never throws.
fz_buffer *compress_image_to_jpeg(fz_context *ctx, fz_image *image, float quality);

// 1 when some page is at least `size` points wide or high, else 2 when some
// picture of the document is at least `size` pixels wide or high, else 0.
int rv_has_large_page_or_image(fz_context *ctx, pdf_document *doc, float size);

#ifdef __cplusplus
}
#endif

#endif
