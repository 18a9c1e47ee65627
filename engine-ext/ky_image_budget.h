#ifndef KY_IMAGE_BUDGET_H
#define KY_IMAGE_BUDGET_H

// Pictures too large to decode. The engine decodes a picture whole before it
// scales it to the page, so its header alone says what drawing it costs: a
// picture of 60000 x 60000 samples a few hundred bytes long asks for
// gigabytes. Such a picture is refused before anything is decoded.

#include <mupdf/fitz.h>

#ifdef __cplusplus
extern "C" {
#endif

// The most a picture (or its soft mask) may take decoded: more than a
// 1200 dpi A4 scan in colour.
#define KY_IMAGE_MAX_DECODED_BYTES ((size_t)512 << 20)

// The bytes the engine holds at once to decode the picture: its samples as
// read, at least one byte each (16-bit samples two), with those of its soft
// mask. As a double: the product of a hostile header passes any integer.
double ky_image_decoded_bytes(const fz_image *image);

// Throws when a picture the list draws within `area` (device space under
// `ctm`) would take more than KY_IMAGE_MAX_DECODED_BYTES decoded. Reads the
// list only; nothing is decoded.
void ky_image_budget_check(fz_context *ctx, fz_display_list *list, fz_matrix ctm, fz_rect area);

#ifdef __cplusplus
}
#endif

#endif
