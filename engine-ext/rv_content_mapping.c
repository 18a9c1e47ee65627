/*
 * Converts page-space coordinates to PDF space and reads hexadecimal numbers. The point and
 * rectangle conversions go through rv_page_mapping to rv_page_geometry, which loads and drops the
 * page on each call and turns engine errors into a return code.
 */
#include "rv_content_mapping.h"
#include "rv_content_resources.h"

#include <stdio.h>
#include <string.h>

int rv_page_geometry(fz_context *ctx, pdf_document *doc, int page, fz_rect *bounds, fz_matrix *toPdf)
{
    pdf_page *loaded = NULL;
    int result = 0;
    if (!ctx || !doc)
        return -1;
    fz_var(loaded);
    fz_try(ctx)
    {
        loaded = pdf_load_page(ctx, doc, page);
        if (bounds)
            *bounds = pdf_bound_page(ctx, loaded);
        if (toPdf)
            *toPdf = rv_content_page_to_pdf(ctx, loaded);
    }
    fz_always(ctx)
        fz_drop_page(ctx, (fz_page *)loaded);
    fz_catch(ctx)
        result = -1;
    return result;
}

// The matrix from page space into the page's PDF space; the identity with *ok 0
// when the page cannot be loaded.
static fz_matrix rv_page_mapping(fz_context *ctx, pdf_document *doc, int page, int *ok)
{
    fz_matrix m = fz_identity;
    *ok = rv_page_geometry(ctx, doc, page, NULL, &m) == 0;
    if (!*ok)
        fprintf(stderr, "mupdf坐标点转换失败,读取page失败\n");
    return *ok ? m : fz_identity;
}

fz_point rv_page_point_to_pdf(fz_context *ctx, pdf_document *doc, int page, fz_point point)
{
    int ok;
    fz_matrix m = rv_page_mapping(ctx, doc, page, &ok);
    return ok ? fz_transform_point(point, m) : point;
}

// The result is the upright box around the converted corners. On an unrotated page 842 points high
// with its origin at 0, (100, 100, 300, 200) becomes (100, 642, 300, 742).
fz_rect rv_page_rect_to_pdf(fz_context *ctx, pdf_document *doc, int page, fz_rect rect)
{
    int ok;
    fz_matrix m = rv_page_mapping(ctx, doc, page, &ok);
    return ok ? fz_transform_rect(rect, m) : rect;
}

static int rv_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int rv_parse_hex(const char *text)
{
    unsigned value = 0;
    int digit;
    if (!text)
        return 0;
    if (strlen(text) > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // The terminating zero is no hex digit, so it ends the loop too. "1a" gives 1, then 16 + 10 =
    // 26; the value is unsigned so that shifting high bits out is well defined.
    for (; (digit = rv_hex_digit(*text)) >= 0; ++text)
        value = (value << 4) | (unsigned)digit;
    return (int)value;
}
