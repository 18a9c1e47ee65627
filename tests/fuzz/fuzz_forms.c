// A file's form as the form panel loads and fills it: the widgets' records of
// the first pages with their format scripts read as the form model keeps them,
// then every field filled as a user fills it (text typed through the field's
// own keystroke, validation and format actions when the document's scripts are
// plain enough to run, check boxes and radio buttons toggled), and the filled
// document saved and opened again.

#include "fuzz_common.h"

#include "ky_annot_save.h"
#include "ky_field_info.h"
#include "ky_field_info_format.h"
#include "ky_form_fill.h"
#include "rv_acroform.h"
#include "rv_form_script.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// What a user types into a field of each format kind.
static const char *typed_value(int text_format, unsigned choice)
{
	static const char *const values[] = { "12345.678", "-0.5", "2026-12-15", "13:45", "abc 中文", "" };
	if (text_format >= 1 && text_format <= 4)
		return values[(choice + (unsigned)text_format) % 6];
	return values[choice % 6];
}

// The model's reading of a text field's format, there and back.
static void read_format(const field_info *info)
{
	char *model = ky_format_text_from_script(info->text_format, info->format_args);
	char *script = ky_format_text_to_script(model);
	int percent = 0;
	ky_text_field_sub_type(info->text_format, info->format_args, &percent);
	ky_format_args_count(info->format_args);
	free(model);
	free(script);
}

// The text the field shows for its value: its format action run on a scratch
// copy of its objects, as the form panel asks.
static void format_text(fz_context *ctx, pdf_document *pdf, pdf_annot *widget)
{
	char *text = NULL;
	int local = 0;

	fz_var(text);
	fz_var(local);
	fz_try(ctx)
	{
		pdf_annot_ensure_local_xref(ctx, widget);
		pdf_annot_push_local_xref(ctx, widget);
		local = 1;
		text = pdf_field_event_format(ctx, pdf, pdf_annot_obj(ctx, widget));
	}
	fz_always(ctx)
	{
		if (local)
			pdf_annot_pop_and_discard_local_xref(ctx, widget);
		fz_free(ctx, text);
	}
	fz_catch(ctx)
	{
	}
}

static void fill_page(fz_context *ctx, pdf_document *pdf, int page_no, unsigned choice)
{
	pdf_page *page = NULL;
	pdf_annot *widget;
	field_info *infos = NULL;
	int count, i;

	count = get_page_field_infos(ctx, pdf, page_no, &infos);
	for (i = 0; i < count; ++i)
	{
		const field_info *info = &infos[i];
		if (info->type == 2)
		{
			read_format(info);
			rv_set_text_value_by_xref(ctx, pdf, page_no, info->obj_num, typed_value(info->text_format, choice + i));
		}
		else if (info->type == 1 || info->type == 5)
			rv_set_button_state_by_xref(ctx, pdf, page_no, info->obj_num, !info->checked);
	}
	if (infos)
	{
		free_field_infos(ctx, infos, count);
		fz_free(ctx, infos);
	}

	fz_var(page);
	fz_try(ctx)
	{
		page = pdf_load_page(ctx, pdf, page_no);
		i = 0;
		for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget), ++i)
		{
			char *args, *script;
			if (pdf_widget_type(ctx, widget) != PDF_WIDGET_TYPE_TEXT)
				continue;
			args = rv_format_script_args(ctx, widget);
			script = rv_field_action_script(ctx, pdf_annot_obj(ctx, widget), PDF_NAME(F));
			fz_free(ctx, args);
			fz_free(ctx, script);
			if (ky_form_set_text_value(ctx, widget, typed_value((int)choice % 5, choice + (unsigned)i)) == 1)
			{
				format_text(ctx, pdf, widget);
				ky_form_format_is_percent(ctx, widget);
			}
			else
				ky_form_restore_text_value(ctx, pdf, widget, "1");
			rv_highlight_list_box_rows(ctx, widget);
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
	{
	}
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	int pages, i;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);
	pdf_document *pdf;
	unsigned choice = fuzz_choice(data, size);
	ky_save_options options;
	const char *path;

	if (!doc)
		return 0;
	pdf = pdf_document_from_fz_document(ctx, doc);
	if (!pdf)
	{
		fuzz_close(ctx, doc);
		return 0;
	}
	rv_count_form_widgets(ctx, pdf);
	/* The engine runs a document's scripts only when they are all plain calls
	   of the built-in format functions; anything else could run unbounded. */
	if (ky_form_scripts_are_plain(ctx, pdf, NULL, 0))
	{
		fz_try(ctx)
			pdf_enable_js(ctx, pdf);
		fz_catch(ctx)
		{
		}
	}
	for (i = 0; i < pages && i < FUZZ_MAX_PAGES; ++i)
		fill_page(ctx, pdf, i, choice);

	path = fuzz_temp_path("forms.pdf");
	memset(&options, 0, sizeof options);
	options.incremental = ky_save_can_append(ctx, doc) == 1;
	if (ky_save_write(ctx, doc, path, &options, NULL, 0) == 0)
		fuzz_reopen_file(ctx, path);
	unlink(path);
	fuzz_close(ctx, doc);
	return 0;
}
