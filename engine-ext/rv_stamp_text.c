/*
 * Appends stamp text to engine buffers as escaped XML, font runs or a fill colour operator, and
 * puts real numbers in place of a page-number token. The append functions write to the end of the
 * caller's buffer and keep no state. expand_page_number_token relies on rv_stamp_find_page_token
 * for the token's kind and position, so the token table there and the switch must follow the same
 * enum order.
 */
#include "rv_stamp_text.h"
#include "rv_content_internal.h"

#include <string.h>

void rv_stamp_append_xml(fz_context *ctx, fz_buffer *buf, const char *text)
{
	/* A null text goes on with length 0, so the loop ends before reading a byte. */
	rv_stamp_append_xml_n(ctx, buf, text, text ? strlen(text) : 0);
}

void rv_stamp_append_xml_n(fz_context *ctx, fz_buffer *buf, const char *text, size_t len)
{
	const char *s = text;
	const char *end = s + len;
	/* Going byte by byte is enough for UTF-8: multi-byte characters consist of bytes from 0x80 up,
	   which match no case. */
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
	/* The keys swap places here: this function takes the CJK key first, the called one the Latin
	   key. */
	if (text)
		rv_content_append_runs(ctx, buf, text, strlen(text), latin_key, cjk_key, size);
}

void rv_stamp_append_fill_colour(fz_context *ctx, fz_buffer *buf, int argb)
{
	fz_append_printf(ctx, buf, "%.2f %.2f %.2f rg\n", RV_RED(argb), RV_GREEN(argb), RV_BLUE(argb));
}

int rv_stamp_find_page_token(const char *text, const char **open, const char **close)
{
	/* In the order of enum rv_page_token. */
	static const char *const tokens[] = { "第 1/页数页", "第 1 页，共 页数 页", "第 1 页", "1/页数", "1" };
	const char *o = text ? strstr(text, "<<") : NULL;
	const char *c = text ? strstr(text, ">>") : NULL;
	size_t len, i;

	if (!o || !c || o >= c)
		return -1;
	len = c - (o + 2);
	/* Lengths are compared first, so "1" does not match inside "1/页数". */
	for (i = 0; i < nelem(tokens); ++i)
		if (strlen(tokens[i]) == len && !memcmp(o + 2, tokens[i], len))
		{
			*open = o;
			*close = c;
			return (int)i;
		}
	return -1;
}

char *expand_page_number_token(fz_context *ctx, const char *text, int page_count, int page_number)
{
	const char *open, *close;
	fz_buffer *buf;
	char *result = NULL;
	int token;

	if (!text)
		return NULL;
	token = rv_stamp_find_page_token(text, &open, &close);
	if (token < 0)
		return fz_strdup(ctx, text);

	buf = fz_new_buffer(ctx, strlen(text) + 32);
	fz_try(ctx)
	{
		fz_append_data(ctx, buf, text, open - text);
		switch (token)
		{
		case RV_TOKEN_PAGE_SLASH_COUNT: fz_append_printf(ctx, buf, "第 %d/%d页", page_number, page_count); break;
		case RV_TOKEN_PAGE_OF_COUNT: fz_append_printf(ctx, buf, "第 %d 页，共 %d 页", page_number, page_count); break;
		case RV_TOKEN_PAGE: fz_append_printf(ctx, buf, "第 %d 页", page_number); break;
		case RV_TOKEN_NUMBER_SLASH_COUNT: fz_append_printf(ctx, buf, "%d/%d", page_number, page_count); break;
		default: fz_append_printf(ctx, buf, "%d", page_number); break;
		}
		/* Skips the ">>" and copies the rest as it is, later tokens included: "<<1/页数>> a" on page
		   3 of 12 gives "3/12 a". */
		fz_append_string(ctx, buf, close + 2);
		fz_terminate_buffer(ctx, buf);
		result = fz_strdup(ctx, fz_string_from_buffer(ctx, buf));
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, buf);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return result;
}
