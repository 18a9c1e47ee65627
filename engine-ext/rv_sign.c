/*
 * Signs one form field, picked by comparing object numbers over the widgets of a freshly loaded
 * page, and tells a missing widget (-1) apart from an engine error, which is rethrown.
 */
#include "rv_sign.h"

#include "ky_signature.h"

#include <stdio.h>

int rv_sign_widget_by_xref(fz_context *ctx, pdf_document *doc, int page_no, int xref, const char *picture,
                           const char *identity, const char *identity_password, pdf_obj *extra,
                           const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password)
{
	pdf_page *page = NULL;
	int found = 0;

	/* Both change inside the try; fz_var keeps page's value readable in fz_always after an error
	   jumps out. */
	fz_var(page);
	fz_var(found);
	fz_try(ctx)
	{
		pdf_annot *widget;

		page = pdf_load_page(ctx, doc, page_no);
		for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
		{
			pdf_obj *obj = pdf_annot_obj(ctx, widget);
			if (pdf_to_num(ctx, obj) != xref)
				continue;
			/* Comes before the signing, because a later change to the field would not be part of
			   what was signed. */
			if (!pdf_dict_get(ctx, obj, PDF_NAME(Lang)))
				pdf_dict_put_text_string(ctx, obj, PDF_NAME(Lang), "zh-Hans");
			ky_sign_signature_widget(ctx, doc, picture, identity, identity_password, page_no, widget, extra,
			                         tsa_host, tsa_port, tsa_path, doc_password);
			found = 1;
			break;
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
		fz_rethrow(ctx);

	if (!found)
	{
		fprintf(stderr, "未获取到表单对象\n");
		return -1;
	}
	return 1;
}
