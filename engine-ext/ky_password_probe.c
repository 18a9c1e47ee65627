/*
 * Tries a password by putting a newly built pdf_crypt in the open document's place for one
 * authentication call; the opening test asks this twice, first with the empty password.
 */
#include "ky_password_probe.h"

int ky_password_code(fz_context *ctx, pdf_document *doc, const char *password)
{
	pdf_obj *trailer = pdf_trailer(ctx, doc);
	pdf_crypt *real = doc->crypt;
	pdf_crypt *probe;
	int code = 0;

	if (!real)
		return 1;
	probe = pdf_new_crypt(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)), pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
	doc->crypt = probe;
	fz_try(ctx)
		code = pdf_authenticate_password(ctx, doc, password ? password : "");
	fz_always(ctx)
	{
		/* Also runs when authentication raises, so doc->crypt never points at the dropped probe. */
		doc->crypt = real;
		pdf_drop_crypt(ctx, probe);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return code;
}

int ky_password_opens(fz_context *ctx, pdf_document *doc, const char *password)
{
	/* A document that opens with the empty password needs none. */
	if (!doc->crypt || ky_password_code(ctx, doc, "") & 2)
		return 1;
	return ky_password_code(ctx, doc, password) != 0;
}
