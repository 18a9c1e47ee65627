/*
 * Signs a batch of fields in the order given and turns an engine exception into a return value.
 * Each field goes to rv_sign_widget_by_xref with fresh extras, and a result other than 1 leaves it
 * out of the count.
 */
#include "ky_sign_save.h"

#include "ky_signature.h"
#include "rv_sign.h"

#include <stdio.h>

int ky_sign_fields(fz_context *ctx, fz_document *document, const ky_sign_field *fields, int count,
                   const ky_sign_request *r, char *error, size_t error_size)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_obj *extra = NULL;
	int signed_count = 0;
	int failed = 0;
	int i = 0;

	if (error && error_size)
		error[0] = 0;
	/* Bad arguments give the same message as a document that is no PDF. */
	if (!doc || !r || count < 0 || (count > 0 && !fields))
	{
		if (error && error_size)
			snprintf(error, error_size, "not a PDF document");
		return -1;
	}

	fz_var(extra);
	fz_var(signed_count);
	fz_var(i);
	fz_try(ctx)
	{
		for (i = 0; i < count; i++)
		{
			/* Each field gets a dictionary of its own: the signing copies its
			 * entries into the field's value. */
			extra = ky_new_signature_extras(ctx, doc, r->reason, r->organisation);
			if (rv_sign_widget_by_xref(ctx, doc, fields[i].page, fields[i].xref, fields[i].picture, r->identity,
			                           r->identity_password, extra, r->tsa_host, r->tsa_port, r->tsa_path,
			                           r->doc_password) == 1)
				signed_count++;
			pdf_drop_obj(ctx, extra);
			/* Cleared so that fz_always does not drop it twice if making the next extras throws. */
			extra = NULL;
		}
	}
	fz_always(ctx)
		pdf_drop_obj(ctx, extra);
	fz_catch(ctx)
	{
		failed = 1;
		if (error && error_size)
			snprintf(error, error_size, "%s", fz_caught_message(ctx));
	}
	/* Fields signed before the error are not reported. */
	return failed ? -1 : signed_count;
}
