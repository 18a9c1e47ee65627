/*
 * Repairs a page's /Annots in place, then hands the page to the engine's own annotation
 * constructors.
 */
#include "rv_page_annots.h"

void rv_page_annots_make_sound(fz_context *ctx, pdf_page *page)
{
	pdf_obj *annots;

	if (!page || !pdf_is_dict(ctx, page->obj))
		fz_throw(ctx, FZ_ERROR_GENERIC, "the page object is damaged");
	annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
	/* The type tests resolve indirect references, so a reference to an array passes here
	   unchanged. */
	if (!annots || pdf_is_array(ctx, annots))
		return;
	if (pdf_is_dict(ctx, annots))
	{
		pdf_obj *list = pdf_new_array(ctx, page->doc, 1);
		fz_try(ctx)
		{
			/* The push takes its own reference, which keeps the borrowed dictionary alive when the
			   put below replaces it. */
			pdf_array_push(ctx, list, annots);
			pdf_dict_put(ctx, page->obj, PDF_NAME(Annots), list);
		}
		fz_always(ctx)
			pdf_drop_obj(ctx, list);
		fz_catch(ctx)
			fz_rethrow(ctx);
		return;
	}
	fz_warn(ctx, "page /Annots is not an array: replaced by an empty one");
	/* The put takes over the new array's reference, even when it throws. */
	pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Annots), pdf_new_array(ctx, page->doc, 1));
}

pdf_annot *rv_page_create_annot(fz_context *ctx, pdf_page *page, enum pdf_annot_type type)
{
	rv_page_annots_make_sound(ctx, page);
	return pdf_create_annot(ctx, page, type);
}

pdf_annot *rv_page_create_annot_raw(fz_context *ctx, pdf_page *page, enum pdf_annot_type type)
{
	rv_page_annots_make_sound(ctx, page);
	return pdf_create_annot_raw(ctx, page, type);
}
