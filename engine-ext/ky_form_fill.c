#include "ky_form_fill.h"

#include "ky_document_engine.h"
#include "ky_field_info.h"
#include "rv_acroform.h"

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

/* Whether the scripts of a widget and of its fields up the /Parent chain are
 * plain: the engine takes a widget's actions from there, whether or not the
 * parents list the widget among their kids. */
static int chain_is_plain(fz_context *ctx, pdf_obj *widget, pdf_mark_bits *seen, const char *const *trusted,
                          int trusted_count)
{
	int up;
	for (up = 0; up <= 32 && pdf_is_dict(ctx, widget); ++up)
	{
		if (!field_is_plain(ctx, widget, 0, seen, trusted, trusted_count))
			return 0;
		widget = pdf_dict_get(ctx, widget, PDF_NAME(Parent));
	}
	return 1;
}

/* Whether the fields of the widgets on the pages are plain: a page can show a
 * widget that no field of the form lists, and the engine runs its actions all
 * the same. */
static int page_widgets_are_plain(fz_context *ctx, pdf_document *doc, pdf_mark_bits *seen, const char *const *trusted,
                                  int trusted_count)
{
	int i, j, pages = pdf_count_pages(ctx, doc);

	if (pages > KY_MAX_PAGES)
		return 0;
	for (i = 0; i < pages; ++i)
	{
		pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Annots));
		int n = pdf_array_len(ctx, annots);
		for (j = 0; j < n; ++j)
		{
			pdf_obj *annot = pdf_array_get(ctx, annots, j);
			if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Widget)))
				continue;
			if (!chain_is_plain(ctx, annot, seen, trusted, trusted_count))
				return 0;
		}
	}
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
		/* The fields whose values are calculated, in the order they are. */
		pdf_obj *calculated = pdf_dict_getp(ctx, root, "AcroForm/CO");
		int i, n = pdf_array_len(ctx, fields);
		seen = pdf_new_mark_bits(ctx, doc);
		plain = !pdf_dict_getp(ctx, root, "Names/JavaScript");
		for (i = 0; plain && i < n; ++i)
			plain = field_is_plain(ctx, pdf_array_get(ctx, fields, i), 0, seen, trusted, trusted_count);
		n = pdf_array_len(ctx, calculated);
		for (i = 0; plain && i < n; ++i)
			plain = chain_is_plain(ctx, pdf_array_get(ctx, calculated, i), seen, trusted, trusted_count);
		if (plain)
			plain = page_widgets_are_plain(ctx, doc, seen, trusted, trusted_count);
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
	{
		/* The engine marks the field's kids changed without a bound. */
		if (!rv_field_tree_is_bounded(ctx, pdf_annot_obj(ctx, widget)))
			fz_throw(ctx, FZ_ERROR_GENERIC, "the field's tree has no end");
		taken = pdf_set_text_field_value(ctx, widget, value ? value : "") ? 1 : 0;
	}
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
		if (!rv_field_tree_is_bounded(ctx, field))
			fz_throw(ctx, FZ_ERROR_GENERIC, "the field's tree has no end");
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
