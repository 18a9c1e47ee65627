#include "ky_password_probe.h"

int ky_password_opens(fz_context *ctx, pdf_document *doc, const char *password)
{
	pdf_obj *trailer = pdf_trailer(ctx, doc);
	pdf_crypt *real = doc->crypt;
	pdf_crypt *probe;
	int opens = 0;

	if (!real)
		return 1;
	probe = pdf_new_crypt(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)), pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
	doc->crypt = probe;
	fz_try(ctx)
	{
		/* A document that opens with the empty password needs none. */
		opens = pdf_authenticate_password(ctx, doc, "") & 2;
		if (!opens)
			opens = pdf_authenticate_password(ctx, doc, password ? password : "") != 0;
	}
	fz_always(ctx)
	{
		doc->crypt = real;
		pdf_drop_crypt(ctx, probe);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return opens;
}
