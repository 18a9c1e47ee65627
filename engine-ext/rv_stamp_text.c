#include "rv_stamp_text.h"

#include <string.h>

void rv_stamp_append_literal(fz_context *ctx, fz_buffer *buf, const char *text)
{
	rv_stamp_append_literal_n(ctx, buf, text, text ? strlen(text) : 0);
}

void rv_stamp_append_literal_n(fz_context *ctx, fz_buffer *buf, const char *text, size_t len)
{
	const unsigned char *s = (const unsigned char *)text;
	const unsigned char *end = s + len;
	for (; s < end; ++s)
	{
		switch (*s)
		{
		case '\\': fz_append_string(ctx, buf, "\\\\"); break;
		case '(': fz_append_string(ctx, buf, "\\("); break;
		case ')': fz_append_string(ctx, buf, "\\)"); break;
		case '\r': fz_append_string(ctx, buf, "\\r"); break;
		case '\n': fz_append_string(ctx, buf, "\\n"); break;
		default: fz_append_byte(ctx, buf, *s); break;
		}
	}
}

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

static void append_hex_unit(fz_context *ctx, fz_buffer *buf, int unit)
{
	static const char digits[] = "0123456789abcdef";
	fz_append_byte(ctx, buf, digits[(unit >> 12) & 15]);
	fz_append_byte(ctx, buf, digits[(unit >> 8) & 15]);
	fz_append_byte(ctx, buf, digits[(unit >> 4) & 15]);
	fz_append_byte(ctx, buf, digits[unit & 15]);
}

static void append_utf16be_hex(fz_context *ctx, fz_buffer *buf, const char *s, const char *end)
{
	while (s < end)
	{
		int c;
		s += fz_chartorune(&c, s);
		if (c > 0xFFFF)
		{
			c -= 0x10000;
			append_hex_unit(ctx, buf, 0xD800 | ((c >> 10) & 0x3FF));
			append_hex_unit(ctx, buf, 0xDC00 | (c & 0x3FF));
		}
		else
			append_hex_unit(ctx, buf, c);
	}
}

void rv_stamp_append_runs(fz_context *ctx, fz_buffer *buf, const char *text,
	const char *cjk_key, const char *latin_key, int font_size)
{
	const char *s = text ? text : "";
	while (*s)
	{
		int ascii = (unsigned char)*s < 0x80;
		const char *end = s;
		while (*end && (((unsigned char)*end < 0x80) == ascii))
			++end;
		if (ascii)
		{
			fz_append_printf(ctx, buf, "/%s %d Tf\n(", latin_key, font_size);
			rv_stamp_append_literal_n(ctx, buf, s, end - s);
			fz_append_string(ctx, buf, ") Tj\n");
		}
		else
		{
			/* A non-ASCII run ends at an ASCII byte, so no UTF-8 sequence is cut. */
			fz_append_printf(ctx, buf, "/%s %d Tf\n<", cjk_key, font_size);
			append_utf16be_hex(ctx, buf, s, end);
			fz_append_string(ctx, buf, "> Tj\n");
		}
		s = end;
	}
}

void rv_stamp_append_fill_colour(fz_context *ctx, fz_buffer *buf, int argb)
{
	fz_append_printf(ctx, buf, "%.2f %.2f %.2f rg\n",
		((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f);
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
