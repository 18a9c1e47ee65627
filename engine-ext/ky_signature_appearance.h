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
