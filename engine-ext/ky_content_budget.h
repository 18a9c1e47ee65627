#ifndef KY_CONTENT_BUDGET_H
#define KY_CONTENT_BUDGET_H

// The budget of drawing instructions. A few kilobytes of a stream can stand
// for gigabytes once decoded, which the engine reads through every time the
// stream is run: a page's content, or the drawing of an annotation or a form
// field. Every such stream is held to the same budget (see
// ky_render_check_content): a page whose own content is over it is not drawn
// at all; an annotation or a field whose drawing is over it is left out, and
// the page and its other annotations still draw.
//
// Whatever runs a page's annotations and fields runs them through here, on
// the thread and with the engine lock of whoever reads the document.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The most bytes drawing instructions stored in `stored` bytes may decode to:
// 32 MB, or a thousand times their stored bytes, and never more than 128 MB.
size_t ky_content_budget_most(size_t stored);

// The bytes the engine's decoders of the stream's filters take before they
// give their first byte: a fax decoder holds two rows of its /Columns, a
// predictor three. As a double: a hostile /Columns passes any integer
// product. Nothing is read but the stream's dictionary.
double ky_content_budget_decoder_bytes(fz_context *ctx, pdf_obj *stream);

// 1 when the stream, run as drawing instructions, stays within the budget of
// its stored bytes; 0 when it does not. Decoders that would need more than the
// budget to start are refused before anything is decoded; otherwise the
// stream is decoded and counted, at most a byte past the budget. Raises engine
// errors.
int ky_content_budget_stream_fits(fz_context *ctx, pdf_obj *stream);

// 1 when the drawing the engine would run for the annotation (its appearance
// in its current state) is within the budget, or it has none to run; 0 when
// it is over the budget or cannot be opened at all. Data that breaks off is
// read as far as it goes, as the engine runs it.
int ky_content_budget_annot_fits(fz_context *ctx, pdf_annot *annot);

// Runs the annotation's drawing through the device when it is within the
// budget and returns 1; leaves it out with a warning and returns 0 when not.
// Raises what running it raises.
int ky_content_budget_run_annot(fz_context *ctx, pdf_annot *annot, fz_device *dev, fz_matrix ctm);

// Runs the page's annotations (not its form fields), as the engine's
// fz_run_page_annots does, each over the budget left out.
void ky_content_budget_run_markup(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm);

// Runs the page's form fields, as the engine's fz_run_page_widgets does, each
// over the budget left out.
void ky_content_budget_run_widgets(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm);

// Runs the page's annotations, then its form fields, as the engine's
// fz_run_page_annots and fz_run_page_widgets do, each over the budget left out.
void ky_content_budget_run_annots(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm);

// Runs the whole page as fz_run_page does: its content, checked first
// (ky_render_check_content throws for a content over the budget), then its
// annotations and fields as ky_content_budget_run_annots does.
void ky_content_budget_run_page(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm);

#ifdef __cplusplus
}
#endif

#endif
