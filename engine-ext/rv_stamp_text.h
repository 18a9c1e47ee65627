#ifndef RV_STAMP_TEXT_H
#define RV_STAMP_TEXT_H

// Text helpers shared by the stamp writers: escaping for XML, text runs for the
// two stamp fonts and page-number tokens.
// Every function raises engine errors; results that are strings are allocated
// with the engine's allocator and freed by the caller with fz_free.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

// Appends the text with &, <, >, " and ' written as XML entities.
void rv_stamp_append_xml(fz_context *ctx, fz_buffer *buf, const char *text);
void rv_stamp_append_xml_n(fz_context *ctx, fz_buffer *buf, const char *text, size_t len);

// rv_content_append_runs with the font size written as a whole number, as the
// stamps' Form XObjects draw their text.
void rv_stamp_append_runs(fz_context *ctx, fz_buffer *buf, const char *text,
	const char *cjk_key, const char *latin_key, int font_size);

// "%.2f %.2f %.2f rg\n" from the red, green and blue bytes of an ARGB colour.
void rv_stamp_append_fill_colour(fz_context *ctx, fz_buffer *buf, int argb);

// The page-number tokens a stamp text may hold between "<<" and ">>".
enum rv_page_token
{
	RV_TOKEN_PAGE_SLASH_COUNT,      // 第 1/页数页
	RV_TOKEN_PAGE_OF_COUNT,         // 第 1 页，共 页数 页
	RV_TOKEN_PAGE,                  // 第 1 页
	RV_TOKEN_NUMBER_SLASH_COUNT,    // 1/页数
	RV_TOKEN_NUMBER                 // 1
};

// Which token the text's first "<<" ... ">>" holds (an enum rv_page_token), with
// open and close set to the "<<" and the ">>"; -1 when there is none, the ">>"
// comes first, or the text between them is no token.
int rv_stamp_find_page_token(const char *text, const char **open, const char **close);

// The text with its first page-number token ("<<1>>", "<<第 1 页>>" and the
// others) replaced for the page number and the page count; other text unchanged.
char *expand_page_number_token(fz_context *ctx, const char *text, int page_count, int page_number);

#ifdef __cplusplus
}
#endif

#endif
