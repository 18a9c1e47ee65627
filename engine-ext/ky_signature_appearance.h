#ifndef KY_SIGNATURE_APPEARANCE_H
#define KY_SIGNATURE_APPEARANCE_H

// Appearances of signature widgets (and of image buttons): a picture laid into the
// widget, and the layered form a signed field carries. Every function raises the
// engine's error on failure after releasing what it made; the caller holds the
// document's engine lock.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Makes the picture file the widget's normal appearance, scaled to fit rect (page
// space) with its aspect ratio kept and centred. A picture with an alpha channel
// is drawn with it as soft mask.
void ky_set_image_appearance_fit(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                 const char *path);

// The same with the picture stretched over the whole of rect.
void ky_set_image_appearance_fill(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                  const char *path);

// A frame drawn round a picture: its width (points) and colour (n components,
// 1 gray, 3 RGB, 4 CMYK, each 0 to 1).
typedef struct
{
	float width;
	int n;
	float color[4];
} ky_image_frame;

// The picture fitted into inner as ky_set_image_appearance_fit does, in an
// appearance that spans outer (page space) and draws the frame over the
// picture along the edge of outer.
void ky_set_image_appearance_framed(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect outer,
                                    fz_rect inner, const char *path, const ky_image_frame *frame);

// Replaces the widget's normal appearance by a Form XObject drawn from list, whose
// bounding box is rect (page space) mapped into the page's PDF user space.
void ky_set_appearance_from_display_list(fz_context *ctx, pdf_document *doc, pdf_annot *widget, fz_rect rect,
                                         fz_display_list *list);

// Wraps the widget's normal appearance in the layers of a signed field: an outer
// form drawing FRM, which draws the blank layer n0 and the previous appearance n2.
void ky_layered_signature_appearance(fz_context *ctx, pdf_annot *widget);

#ifdef __cplusplus
}
#endif

#endif
