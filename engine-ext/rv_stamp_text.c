#include "rv_stamp_text.h"
#include "rv_content_internal.h"

#include <string.h>

void rv_stamp_append_xml(fz_context *ctx, fz_buffer *buf, const char *text)
{
	rv_stamp_append_xml_n(ctx, buf, text, text ? strlen(text) : 0);
}

void rv_stamp_append_xml_n(fz_context *ctx, fz_buffer *buf, const char *text, size_t len)
{
	const char *s = text;
	const char *end = s + len;
	for (; s < end; ++s)
	{
		switch (*s)
		{
		case '&': fz_append_string(ctx, buf, "&amp;"); break;
		case '<': fz_append_string(ctx, buf, "&lt;"); break;
		case '>': fz_append_string(ctx, buf, "&gt;"); break;
		case '"': fz_append_string(ctx, buf, "&quot;"); break;
		case '\'': fz_append_string(ctx, buf, "&apos;"); break;
		default: fz_append_byte(ctx, buf, *s); break;
		}
	}
}

void rv_stamp_append_runs(fz_context *ctx, fz_buffer *buf, const char *text,
	const char *cjk_key, const char *latin_key, int font_size)
{
	char size[16];
	fz_snprintf(size, sizeof size, "%d", font_size);
	if (text)
		rv_content_append_runs(ctx, buf, text, strlen(text), latin_key, cjk_key, size);
}

void rv_stamp_append_fill_colour(fz_context *ctx, fz_buffer *buf, int argb)
{
	fz_append_printf(ctx, buf, "%.2f %.2f %.2f rg\n", RV_RED(argb), RV_GREEN(argb), RV_BLUE(argb));
}

char *expand_page_number_token(fz_context *ctx, const char *text, int page_count, int page_number)
{
	const char *open, *close;
	size_t token_len;
	int prefix_len;
	fz_buffer *buf;
	char *result = NULL;

	if (!text)
		return NULL;
	open = strstr(text, "<<");
	close = strstr(text, ">>");
	if (!open || !close || open >= close)
		return fz_strdup(ctx, text);

	token_len = close - (open + 2);
	prefix_len = (int)(open - text);
#define TOKEN_IS(t) (token_len == strlen(t) && !memcmp(open + 2, t, token_len))
	buf = fz_new_buffer(ctx, strlen(text) + 32);
	fz_try(ctx)
	{
		int known = 1;
		fz_append_data(ctx, buf, text, prefix_len);
		if (TOKEN_IS("第 1/页数页"))
			fz_append_printf(ctx, buf, "第 %d/%d页", page_number, page_count);
		else if (TOKEN_IS("第 1 页，共 页数 页"))
			fz_append_printf(ctx, buf, "第 %d 页，共 %d 页", page_number, page_count);
		else if (TOKEN_IS("第 1 页"))
			fz_append_printf(ctx, buf, "第 %d 页", page_number);
		else if (TOKEN_IS("1/页数"))
			fz_append_printf(ctx, buf, "%d/%d", page_number, page_count);
		else if (TOKEN_IS("1"))
			fz_append_printf(ctx, buf, "%d", page_number);
		else
			known = 0;
		if (known)
			fz_append_string(ctx, buf, close + 2);
		else
		{
			fz_clear_buffer(ctx, buf);
			fz_append_string(ctx, buf, text);
		}
		fz_terminate_buffer(ctx, buf);
		result = fz_strdup(ctx, fz_string_from_buffer(ctx, buf));
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, buf);
	fz_catch(ctx)
		fz_rethrow(ctx);
#undef TOKEN_IS
	return result;
}
