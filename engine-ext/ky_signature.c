#include "ky_signature.h"
#include "rv_page_annots.h"

#include "ky_password_probe.h"
#include "ky_signature_appearance.h"
#include "kypkcs7signer.h"
#include "kytsaclient.h"

#include <string.h>
#include <time.h>

void ky_sign_signature(fz_context *ctx, pdf_annot *widget, pdf_pkcs7_signer *signer, pdf_obj *extra)
{
	pdf_obj *obj = pdf_annot_obj(ctx, widget);
	pdf_document *doc = pdf_annot_page(ctx, widget)->doc;
	pdf_pkcs7_distinguished_name *dn = NULL;

	fz_var(dn);
	fz_try(ctx)
	{
		fz_rect rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
		pdf_obj *value;
		int i, n;

		if (rect.x0 != rect.x1 && rect.y0 != rect.y1)
		{
			dn = signer->get_signing_name(ctx, signer);
			if (!dn || !dn->cn)
				fz_throw(ctx, FZ_ERROR_GENERIC, "Certificate has no common name");
			ky_layered_signature_appearance(ctx, widget);
		}

		/* The engine locks fields, writes the value dictionary with ByteRange,
		 * Contents and Filter in the order its save looks for them, updates
		 * SigFlags and records the unsaved signature. The appearance is ours,
		 * so it is given no display list. */
		pdf_sign_signature_with_appearance(ctx, widget, signer, time(NULL), NULL);

		/* Once a section holds an unsaved signature, the engine would open a
		 * new one for the next change, and the signature's value would then be
		 * written twice. Every further change of this save, the extra entries
		 * and further signatures included, joins the section of this one. The
		 * signing has just made changes, so the section exists: set on a
		 * document without one, the flag would put the changes into the
		 * original section, and an incremental save would write none of them. */
		if (doc->num_incremental_sections > 0)
			doc->disallow_new_increments = 1;

		/* The extra entries follow the engine's own: the save finds the byte
		 * positions by searching the written dictionary, so nothing of ours
		 * may come before /Filter. */
		value = pdf_dict_get(ctx, obj, PDF_NAME(V));
		n = pdf_dict_len(ctx, extra);
		for (i = 0; i < n; i++)
			pdf_dict_put(ctx, value, pdf_dict_get_key(ctx, extra, i), pdf_dict_get_val(ctx, extra, i));
	}
	fz_always(ctx)
		pdf_signature_drop_distinguished_name(ctx, dn);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

pdf_obj *ky_new_signature_extras(fz_context *ctx, pdf_document *doc, const char *reason, const char *organisation)
{
	pdf_obj *extra = pdf_new_dict(ctx, doc, 4);

	fz_try(ctx)
	{
		pdf_dict_put_text_string(ctx, extra, PDF_NAME(Reason), reason ? reason : "");
		pdf_dict_put_text_string(ctx, extra, PDF_NAME(Name), organisation ? organisation : "");
		pdf_dict_put_text_string(ctx, extra, PDF_NAME(Location), organisation ? organisation : "");
		pdf_dict_put_text_string(ctx, extra, PDF_NAME(ContactInfo), organisation ? organisation : "");
	}
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, extra);
		fz_rethrow(ctx);
	}
	return extra;
}

pdf_annot *ky_create_signature_widget(fz_context *ctx, pdf_document *doc, pdf_page *page, const char *name,
                                      fz_rect rect)
{
	pdf_annot *widget;

	rv_page_annots_make_sound(ctx, page);
	widget = pdf_create_signature_widget(ctx, page, (char *)name);

	fz_try(ctx)
	{
		pdf_obj *obj = pdf_annot_obj(ctx, widget);
		pdf_obj *form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
		int flags = pdf_dict_get_int(ctx, form, PDF_NAME(SigFlags));

		pdf_dict_del(ctx, obj, PDF_NAME(Lock));
		pdf_set_annot_rect(ctx, widget, rect);
		if ((flags & 3) != 3)
			pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), flags | 3);
	}
	fz_catch(ctx)
	{
		pdf_drop_annot(ctx, widget);
		fz_rethrow(ctx);
	}
	return widget;
}

void ky_sign_signature_widget(fz_context *ctx, pdf_document *doc, const char *picture, const char *identity,
                              const char *identity_password, int page_no, pdf_annot *widget, pdf_obj *extra,
                              const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password)
{
	pdf_page *page = NULL;
	pdf_pkcs7_signer *signer = NULL;

	ky_tsa_store_settings(tsa_host, tsa_port, tsa_path);

	fz_var(page);
	fz_var(signer);
	fz_try(ctx)
	{
		pdf_obj *obj = pdf_annot_obj(ctx, widget);
		fz_rect rect;

		if (!ky_password_opens(ctx, doc, doc_password))
			fz_throw(ctx, FZ_ERROR_GENERIC, "cannot authenticate password");

		page = pdf_load_page(ctx, doc, page_no);
		rect = pdf_bound_widget(ctx, widget);
		pdf_dict_put(ctx, obj, PDF_NAME(P), page->obj);

		signer = pkcs7_openssl_read_pfx(ctx, identity, identity_password);
		if (picture)
			ky_set_image_appearance_fit(ctx, doc, widget, rect, picture);
		ky_sign_signature(ctx, widget, signer, extra);
	}
	fz_always(ctx)
	{
		pdf_drop_signer(ctx, signer);
		fz_drop_page(ctx, (fz_page *)page);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}
