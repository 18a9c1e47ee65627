/*
 * Puts fonts or text on every page of a document. One function registers the same two built-in
 * font objects in each page's resources, the other stamps lines of text spread evenly down each
 * page. Both walk the pages by index and stop at the first failure, without taking back what
 * earlier pages received.
 */
#include "rv_pages_text.h"
#include "rv_content.h"
#include "rv_content_mapping.h"
#include "rv_content_resources.h"
#include "rv_text_measure.h"

#include <stdio.h>

int rv_add_fonts_to_all_pages(fz_context *ctx, pdf_document *doc, const char *cjkName, int ordering)
{
    pdf_obj *latin = NULL;
    pdf_obj *cjk = NULL;
    /* Success is 1 here, even for a document without pages, whereas stamping returns 0. */
    int result = 1;
    if (!ctx || !doc || !cjkName || !*cjkName)
        return -1;

    fz_var(latin);
    fz_var(cjk);
    fz_try(ctx)
    {
        int i, count = pdf_count_pages(ctx, doc);
        latin = rv_content_new_builtin_font(ctx, doc, 0, ordering);
        cjk = rv_content_new_builtin_font(ctx, doc, 1, ordering);
        for (i = 0; i < count; ++i) {
            pdf_obj *page = pdf_lookup_page_obj(ctx, doc, i);
            pdf_obj *resources = rv_content_page_resources(ctx, doc, page);
            pdf_obj *fonts = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(Font));
            /* A name already in use keeps its font, so existing content still draws with it and a
               second run adds nothing. Should cjkName be "Eng", the Latin font stays. */
            if (!pdf_dict_gets(ctx, fonts, "Eng"))
                pdf_dict_puts(ctx, fonts, "Eng", latin);
            if (!pdf_dict_gets(ctx, fonts, cjkName))
                pdf_dict_puts(ctx, fonts, cjkName, cjk);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, cjk);
        pdf_drop_obj(ctx, latin);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_add_fonts_to_all_pages");
        result = -1;
    }
    return result;
}

int rv_stamp_text_all_pages(fz_context *ctx, pdf_document *doc, const char *text, int lines, int repeat,
                            int color, float fontSize, float rotation, int overlay)
{
    char *line = NULL;
    int count = 0, page, i, result = 0;
    float width;
    if (!ctx || !doc || !text || !*text || lines <= 0 || !rv_content_finite(fontSize) || fontSize <= 0
        || !rv_content_finite(rotation))
        return -1;

    fz_var(line);
    fz_try(ctx)
    {
        /* Any repeat above 1 gives two copies on the line: 5 does the same as 2. */
        line = repeat > 1 ? fz_asprintf(ctx, "%s              %s", text, text) : fz_strdup(ctx, text);
        count = pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_stamp_text_all_pages");
        fz_free(ctx, line);
        return -1;
    }
    width = get_text_width(ctx, (int)fontSize, line);

    for (page = 0; page < count && result == 0; ++page) {
        fz_rect bounds = fz_empty_rect;
        float w, h;
        fz_point centre;
        if (rv_page_geometry(ctx, doc, page, &bounds, NULL) != 0) {
            fprintf(stderr, "rv_stamp_text_all_pages: page %d cannot be read\n", page);
            result = -1;
            break;
        }
        w = bounds.x1 - bounds.x0;
        h = bounds.y1 - bounds.y0;
        centre = fz_make_point(bounds.x0 + w / 2, bounds.y0 + h / 2);
        for (i = 0; i < lines && result == 0; ++i) {
            const char *texts[1] = { line };
            /* Lines split the height evenly and shift 80 left and right in turn. Three lines on a
               page 800 high with y0 = 0 sit at 200, 400 and 600; with the centre at x = 300 and a
               width of 200, they start at 120, 280 and 120. */
            fz_point at = fz_make_point(centre.x - width / 2 + (i % 2 == 0 ? -80.0f : 80.0f),
                                        bounds.y0 + h * (float)(i + 1) / (float)(lines + 1));
            result = rv_add_text_line(ctx, doc, &at, page, texts, centre, color, fontSize, rotation, overlay);
        }
    }
    fz_free(ctx, line);
    return result < 0 ? -1 : 0;
}
