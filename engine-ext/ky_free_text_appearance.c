/*
 * Draws a free text annotation's contents with a given font into a form XObject and makes that the
 * annotation's normal appearance. The text is first broken into lines and measured, then the box
 * is grown, and only then is the content stream written, because its clip and first baseline come
 * from the final box. Measuring and drawing walk the same broken text and look glyphs up the same
 * way, so the widths fit what is shown. Errors are passed on to the caller after the temporary
 * objects are released.
 */
#include "ky_free_text_appearance.h"

#include "ky_text_field_lines.h"
#include "rv_content_resources.h"

#include <string.h>

// What the box must leave beyond the widest line, for readers' rounding.
#define KY_FREE_TEXT_SLACK 1.0f

// The advance of one line in the font (points).
static float line_width(fz_context *ctx, fz_font *font, float size, const char *line, size_t length)
{
    // The line ends at a newline or the terminator, so the length bounds the walk. Advances are
    // fractions of the em: 0.5 at size 12 adds 6 points.
    const char *end = line + length;
    float width = 0;
    while (line < end) {
        int c;
        line += fz_chartorune(&c, line);
        width += fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, c), 0) * size;
    }
    return width;
}

// Appends "<codes> Tj" for one line in the embedded font.
static void show_line(fz_context *ctx, fz_buffer *out, fz_font *font, const char *line, size_t length)
{
    const char *end = line + length;
    fz_append_byte(ctx, out, '<');
    while (line < end) {
        int c;
        line += fz_chartorune(&c, line);
        // Four hex digits for each glyph; the mask keeps a code from taking more, which would
        // shift all the digits after it.
        fz_append_printf(ctx, out, "%04x",
                         rv_content_glyph_code(ctx, font, fz_encode_character(ctx, font, c)) & 0xFFFF);
    }
    fz_append_string(ctx, out, "> Tj\n");
}

// The box grown to at least `need` along one axis, within [low, high]:
// towards high first, then back towards low.
static void grow(float *from, float *to, float need, float low, float high)
{
    if (*to - *from >= need)
        return;
    *to = *from + need;
    // In [0, 595], a box from 500 to 560 that needs 100 would end at 600, so it becomes 495 to
    // 595. A need larger than the whole range gives the whole range.
    if (*to > high) {
        *to = high;
        *from = fz_max(low, high - need);
    }
}

void ky_free_text_draw(fz_context *ctx, pdf_annot *annot, fz_font *font, const char *font_name,
                       pdf_obj *font_obj, float size, const float rgb[3])
{
    pdf_page *page = pdf_annot_page(ctx, annot);
    pdf_document *doc = page->doc;
    pdf_obj *obj = pdf_annot_obj(ctx, annot);
    char *lines = NULL;
    fz_buffer *content = NULL;
    pdf_obj *resources = NULL;
    pdf_obj *form = NULL;

    // Assigned inside the try and read after a possible jump out of it, so they must not live in
    // registers.
    fz_var(lines);
    fz_var(content);
    fz_var(resources);
    fz_var(form);
    fz_try(ctx)
    {
        fz_rect bounds = fz_bound_page(ctx, (fz_page *)page);
        fz_rect rect = pdf_annot_rect(ctx, annot);
        const char *text = pdf_annot_contents(ctx, annot);
        float ascent = fz_font_ascender(ctx, font);
        float descent = fz_font_descender(ctx, font);
        // The descender is normally negative: 0.9 and -0.2 at size 10 give 11 points from baseline
        // to baseline.
        float leading = (ascent - descent) * size;
        // Takes off exactly what is added to the widest line below: a page 595 wide leaves 590,
        // and a line of 590 asks for a box of 595.
        float room = bounds.x1 - bounds.x0 - 2 * KY_FREE_TEXT_PADDING - KY_FREE_TEXT_SLACK;
        float widest = 0;
        float x, y;
        int count = 0;
        const char *line;
        pdf_obj *fonts, *ap;

        // Only a line wider than the page is broken: the window keeps the
        // others as they were typed.
        lines = ky_text_break_lines_in_font(ctx, text ? text : "", font, size, room);
        // The loop header counts the lines that end in a newline and the branch before the break
        // counts the last one, so empty text still has one line.
        for (line = lines;; ++count) {
            const char *end = strchr(line, '\n');
            size_t length = end ? (size_t)(end - line) : strlen(line);
            widest = fz_max(widest, line_width(ctx, font, size, line, length));
            if (!end) {
                ++count;
                break;
            }
            line = end + 1;
        }
        grow(&rect.x0, &rect.x1, widest + 2 * KY_FREE_TEXT_PADDING + KY_FREE_TEXT_SLACK, bounds.x0, bounds.x1);
        // Page space has y pointing down here, so raising y1 first extends the box downwards.
        grow(&rect.y0, &rect.y1, count * leading + 2 * KY_FREE_TEXT_PADDING, bounds.y0, bounds.y1);
        pdf_set_annot_rect(ctx, annot, rect);

        content = fz_new_buffer(ctx, 256);
        // The stream has its origin at the box's lower left corner with y pointing up, and is
        // clipped to the box.
        fz_append_printf(ctx, content, "q\n0 0 %g %g re\nW\nn\nBT\n/%s %g Tf\n%g %g %g rg\n", rect.x1 - rect.x0,
                         rect.y1 - rect.y0, font_name, size, rgb[0], rgb[1], rgb[2]);
        x = KY_FREE_TEXT_PADDING;
        // The first baseline lies one ascent below the top padding: a box 30 high with ascent 0.9
        // at size 10 gives 30 - 2 - 9 = 19.
        y = rect.y1 - rect.y0 - KY_FREE_TEXT_PADDING - ascent * size;
        fz_append_printf(ctx, content, "%g %g Td\n", x, y);
        for (line = lines;;) {
            const char *end = strchr(line, '\n');
            size_t length = end ? (size_t)(end - line) : strlen(line);
            show_line(ctx, content, font, line, length);
            if (!end)
                break;
            // Td counts from the start of the previous line, so x stays 0 and only the leading is
            // given.
            fz_append_printf(ctx, content, "0 %g Td\n", -leading);
            line = end + 1;
        }
        fz_append_string(ctx, content, "ET\nQ\n");

        resources = pdf_new_dict(ctx, doc, 1);
        fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
        // The key must be the name written before Tf above, or the stream would not find its font.
        pdf_dict_puts(ctx, fonts, font_name, font_obj);
        form = pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0), fz_identity,
                               resources, content);
        // An existing appearance dictionary is kept and only its N entry replaced.
        ap = pdf_dict_get(ctx, obj, PDF_NAME(AP));
        if (!pdf_is_dict(ctx, ap))
            ap = pdf_dict_put_dict(ctx, obj, PDF_NAME(AP), 1);
        pdf_dict_put(ctx, ap, PDF_NAME(N), form);
        // The drawing stands: nothing asks the engine to draw it again.
        pdf_set_annot_resynthesised(ctx, annot);
        pdf_clean_obj(ctx, obj);
    }
    fz_always(ctx)
    {
        // Also runs after an error, when those not yet created are still null. On success the
        // annotation holds its own reference to the form.
        pdf_drop_obj(ctx, form);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, content);
        fz_free(ctx, lines);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}
