#include "ky_form_fill.h"

#include "ky_field_info.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string.h>

static const char *skip_blanks(const char *p)
{
	while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
		++p;
	return p;
}

static int is_name_char(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int ky_form_script_is_plain(const char *script)
{
	const char *p;
	int calls = 0;

	if (!script)
		return 0;
	p = skip_blanks(script);
	while (*p)
	{
		/* AFName( */
		if (p[0] != 'A' || p[1] != 'F')
			return 0;
		p += 2;
		while (is_name_char(*p))
			++p;
		p = skip_blanks(p);
		if (*p++ != '(')
			return 0;
		/* Arguments: literals and names, never a call, block or statement. */
		while (*p && *p != ')')
		{
			if (*p == '"' || *p == '\'')
			{
				char quote = *p++;
				while (*p && *p != quote && *p != '\\' && *p != '\n')
					++p;
				if (*p != quote)
					return 0;
				++p;
			}
			else if (is_name_char(*p) || strchr(" \t\r\n,.+-", *p))
				++p;
			else
				return 0;
		}
		if (*p++ != ')')
			return 0;
		p = skip_blanks(p);
		if (*p == ';')
			p = skip_blanks(p + 1);
		++calls;
	}
	return calls > 0;
}

/* The script of an action dictionary (/S /JavaScript) as UTF-8, or null. A new
 * text. */
static char *action_script(fz_context *ctx, pdf_obj *action)
{
	pdf_obj *js = pdf_dict_get(ctx, action, PDF_NAME(JS));
	if (!pdf_is_stream(ctx, js) && !pdf_is_string(ctx, js))
		return NULL;
	return pdf_load_stream_or_string_as_utf8(ctx, js);
}

static int is_trusted(const char *script, const char *const *trusted, int count)
{
	int i;
	for (i = 0; i < count; ++i)
		if (trusted[i] && strcmp(script, trusted[i]) == 0)
			return 1;
	return 0;
}

/* Whether the scripts of one field or widget dictionary are plain, and those of
 * its kids, down to a bounded depth. Each field object is read once: a damaged
 * form can list one kids array under many fields, each level doubling the
 * walk; the marks of the fields on the way down guard against loops. */
static int field_is_plain(fz_context *ctx, pdf_obj *field, int depth, pdf_mark_bits *seen, const char *const *trusted,
                          int trusted_count)
{
	static const char *keys[] = { "K", "F", "V", "C" };
	pdf_obj *aa;
	pdf_obj *kids;
	int i, n;

	if (depth > 32)
		return 0;
	if (pdf_mark_bits_set(ctx, seen, field) || pdf_mark_obj(ctx, field))
		return 1;
	fz_try(ctx)
	{
		aa = pdf_dict_get(ctx, field, PDF_NAME(AA));
		for (i = 0; i < 4 && aa; ++i)
		{
			pdf_obj *action = pdf_dict_gets(ctx, aa, keys[i]);
			char *script;
			int plain;
			if (!action)
				continue;
			script = action_script(ctx, action);
			plain = !script || ky_form_script_is_plain(script) || is_trusted(script, trusted, trusted_count);
			fz_free(ctx, script);
			if (!plain)
				fz_throw(ctx, FZ_ERROR_GENERIC, "not a plain field script");
		}
		kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
		n = pdf_array_len(ctx, kids);
		for (i = 0; i < n; ++i)
			if (!field_is_plain(ctx, pdf_array_get(ctx, kids, i), depth + 1, seen, trusted, trusted_count))
				fz_throw(ctx, FZ_ERROR_GENERIC, "not a plain field script");
	}
	fz_always(ctx)
		pdf_unmark_obj(ctx, field);
	fz_catch(ctx)
		return 0;
	return 1;
}

int ky_form_scripts_are_plain(fz_context *ctx, pdf_document *doc, const char *const *trusted, int trusted_count)
{
	pdf_mark_bits *seen = NULL;
	int plain = 0;

	if (!ctx || !doc)
		return 0;
	fz_var(plain);
	fz_var(seen);
	fz_try(ctx)
	{
		pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
		pdf_obj *fields = pdf_dict_getp(ctx, root, "AcroForm/Fields");
		int i, n = pdf_array_len(ctx, fields);
		seen = pdf_new_mark_bits(ctx, doc);
		plain = !pdf_dict_getp(ctx, root, "Names/JavaScript");
		for (i = 0; plain && i < n; ++i)
			plain = field_is_plain(ctx, pdf_array_get(ctx, fields, i), 0, seen, trusted, trusted_count);
	}
	fz_always(ctx)
		pdf_drop_mark_bits(ctx, seen);
	fz_catch(ctx)
		plain = 0;
	return plain;
}

int ky_form_set_text_value(fz_context *ctx, pdf_annot *widget, const char *value)
{
	int taken = -1;

	if (!ctx || !widget)
		return -1;
	fz_var(taken);
	fz_try(ctx)
		taken = pdf_set_text_field_value(ctx, widget, value ? value : "") ? 1 : 0;
	fz_catch(ctx)
		taken = -1;
	return taken;
}

int ky_form_restore_text_value(fz_context *ctx, pdf_document *doc, pdf_annot *widget, const char *value)
{
	int result = 0;

	if (!ctx || !doc || !widget)
		return -1;
	fz_try(ctx)
	{
		pdf_obj *field = pdf_annot_obj(ctx, widget);
		pdf_field_reset(ctx, doc, field);
		pdf_set_field_value(ctx, doc, field, value ? value : "", 1);
	}
	fz_catch(ctx)
		result = -1;
	return result;
}

int ky_form_format_is_percent(fz_context *ctx, pdf_annot *widget)
{
	char *script = NULL;
	int percent = 0;

	if (!ctx || !widget)
		return 0;
	fz_var(script);
	fz_var(percent);
	fz_try(ctx)
	{
		script = rv_field_action_script(ctx, pdf_annot_obj(ctx, widget), PDF_NAME(F));
		percent = script && strstr(script, "AFPercent_Format") != NULL;
	}
	fz_always(ctx)
		fz_free(ctx, script);
	fz_catch(ctx)
		percent = 0;
	return percent;
}
