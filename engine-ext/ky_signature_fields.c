/*
 * Creates a signature field and signs it in one step, and takes a signature off a widget again. A
 * new field is named from a count over the form's field tree, created on its page and then handed
 * to ky_sign_signature_widget. The remaining functions set a check box, finish a font subset and
 * allocate a zeroed record.
 */
#include "ky_signature_fields.h"

#include "ky_signature.h"
#include "ky_signature_appearance.h"

#include <stdio.h>
#include <stdlib.h>

static int count_signature_fields(fz_context *ctx, pdf_obj *fields)
{
	int i, n = pdf_array_len(ctx, fields), count = 0;
	for (i = 0; i < n; i++)
	{
		pdf_obj *field = pdf_array_get(ctx, fields, i);
		pdf_obj *kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
		/* The type may be inherited from a parent field. A node with Kids is never counted itself,
		   only searched, and the mark on it stops the recursion when the tree contains a cycle. */
		if (pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig)) && !kids)
			count++;
		else if (kids && !pdf_mark_obj(ctx, field))
		{
			fz_try(ctx)
				count += count_signature_fields(ctx, kids);
			fz_always(ctx)
				pdf_unmark_obj(ctx, field);
			fz_catch(ctx)
				fz_rethrow(ctx);
		}
	}
	return count;
}

void ky_sign_new_signature(fz_context *ctx, pdf_document *doc, const char *picture, const char *identity,
                           const char *identity_password, int page_no, fz_rect rect, pdf_obj *extra,
                           const char *tsa_host, int tsa_port, const char *tsa_path, const char *doc_password)
{
	pdf_page *page = NULL;
	pdf_annot *widget = NULL;

	fz_var(page);
	fz_var(widget);
	fz_try(ctx)
	{
		pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields");
		char name[48];

		/* Two existing signature fields give Signature3. */
		snprintf(name, sizeof name, "Signature%d", count_signature_fields(ctx, fields) + 1);
		page = pdf_load_page(ctx, doc, page_no);
		widget = ky_create_signature_widget(ctx, doc, page, name, rect);
		ky_sign_signature_widget(ctx, doc, picture, identity, identity_password, page_no, widget, extra, tsa_host,
		                         tsa_port, tsa_path, doc_password);
	}
	fz_always(ctx)
	{
		pdf_drop_annot(ctx, widget);
		fz_drop_page(ctx, (fz_page *)page);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
}

void ky_clear_signature(fz_context *ctx, pdf_annot *widget)
{
	pdf_obj *obj = pdf_annot_obj(ctx, widget);
	int flags = pdf_dict_get_int(ctx, obj, PDF_NAME(F)) & ~PDF_ANNOT_IS_LOCKED;

	/* 0 is the default of F, so the entry is removed instead of stored. A value of 132 (locked 128
	   and print 4) becomes 4. */
	if (flags == 0)
		pdf_dict_del(ctx, obj, PDF_NAME(F));
	else
		pdf_dict_put_int(ctx, obj, PDF_NAME(F), flags);
	pdf_dict_del(ctx, obj, PDF_NAME(V));
	ky_layered_signature_appearance(ctx, widget);
}

void rv_set_check_state(fz_context *ctx, pdf_document *doc, pdf_obj *field, int on)
{
	pdf_obj *state = on ? pdf_button_field_on_state(ctx, field) : PDF_NAME(Off);
	/* Yes stands in when the button names no on-state. */
	if (!state)
		state = PDF_NAME(Yes);
	pdf_dict_put(ctx, field, PDF_NAME(AS), state);
	pdf_dict_put(ctx, field, PDF_NAME(V), state);
	doc->recalculate = 1;
}

const unsigned char *rv_font_subset_to_memory(font_subset_session *session, unsigned *length)
{
	return ky_font_subset_finish_to_memory(session, length);
}

rv_zeroed_record *rv_new_zeroed_record(void)
{
	/* Returns NULL when memory runs out, without raising an engine error. */
	return calloc(1, sizeof(rv_zeroed_record));
}
