#include "ky_text_field_lines.h"

#include <string.h>

// The size the engine writes a multi-line field in when its /DA asks for
// automatic sizing.
#define KY_AUTO_MULTILINE_SIZE 12.0f

enum { RUN_LATIN, RUN_CJK };

// The Latin letters of the Chinese character collection: U+0020 to U+007E are
// its CIDs 1 to 95.
#define KY_FIRST_CJK_LATIN 0x20
#define KY_LAST_CJK_LATIN 0x7E

// Characters of the scripts written without spaces between words, which a
// line may break between.
static int is_cjk(int c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF)
        || (c >= 0x20000 && c <= 0x3FFFF);
}

// Marks a line never starts with: closing brackets and quotes, stops and
// commas, small kana and the prolonged sound mark.
static int closes(int c)
{
    static const int marks[] = { 0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF01, 0xFF1F, 0xFF09, 0x3009,
                                 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x201D, 0x2019, 0x30FC,
                                 0x3005, 0x309D, 0x309E, 0x30FD, 0x30FE, 0xFF5D, 0xFF3D, 0x2026, 0x2025, 0x00B7,
                                 ')',    ']',    '}',    ',',    '.',    ':',    ';',    '!',    '?',    '%' };
    size_t i;
    for (i = 0; i < sizeof marks / sizeof marks[0]; ++i)
        if (marks[i] == c)
            return 1;
    return (c >= 0x3041 && c <= 0x3049 && (c & 1)) || (c >= 0x30A1 && c <= 0x30A9 && (c & 1)) || c == 0x3063
        || c == 0x30C3;
}

// Marks a line never ends with: opening brackets and quotes.
static int opens(int c)
{
    static const int marks[] = { 0xFF08, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016,
                                 0x3018, 0x201C, 0x2018, 0xFF5B, 0xFF3B, '(',    '[',    '{' };
    size_t i;
    for (i = 0; i < sizeof marks / sizeof marks[0]; ++i)
        if (marks[i] == c)
            return 1;
    return 0;
}

// Whether a line may break between a and b (neither of them a space).
static int breaks_between(int a, int b)
{
    return (is_cjk(a) || is_cjk(b)) && !closes(b) && !opens(a);
}

// Appends the runes [from, to) of one line in UTF-8.
static void append_runes(fz_context *ctx, fz_buffer *out, const int *runes, int from, int to)
{
    char utf8[FZ_UTFMAX];
    int i;
    for (i = from; i < to; ++i)
        fz_append_data(ctx, out, utf8, fz_runetochar(utf8, runes[i]));
}

// Breaks one paragraph (no line breaks in it) into lines appended to out,
// each but the last followed by a line feed.
static void break_paragraph(fz_context *ctx, fz_buffer *out, const int *runes, const float *widths, int count,
                            float room)
{
    int start = 0;
    int cut = -1;  // where the line would end at the last chance to break
    int resume = -1;  // and where the next line would begin
    float width = 0;
    int i;
    for (i = 0; i < count; ++i) {
        int c = runes[i];
        if (c == ' ') {
            // A line may end at any space; spaces that run past the edge hang.
            cut = i;
            resume = i + 1;
            width += widths[i];
            continue;
        }
        if (i > start && runes[i - 1] != ' ' && breaks_between(runes[i - 1], c)) {
            cut = i;
            resume = i;
        }
        width += widths[i];
        if (width <= room || i == start)
            continue;
        if (cut <= start) {
            // A word wider than the box is broken where it reaches the edge.
            cut = i;
            resume = i;
        }
        append_runes(ctx, out, runes, start, cut);
        fz_append_byte(ctx, out, '\n');
        start = resume;
        while (start < i && runes[start] == ' ')
            ++start;
        width = 0;
        for (cut = start; cut <= i; ++cut)
            width += widths[cut];
        cut = -1;
        resume = -1;
    }
    append_runes(ctx, out, runes, start, count);
}

// The advance (em) readers give a character of the engine's CJK font: that
// font's own for the Latin letters ky_text_field_give_cjk_widths describes,
// one em for every other.
static float cjk_advance(fz_context *ctx, fz_font *cjk, int c)
{
    if (c < KY_FIRST_CJK_LATIN || c > KY_LAST_CJK_LATIN)
        return 1;
    return fz_advance_glyph(ctx, cjk, fz_encode_character(ctx, cjk, c), 0);
}

// Breaks the text into lines no wider than room: measured in `font` when one
// is given, else as the engine writes a field's value.
static char *break_text(fz_context *ctx, const char *text, float size, float room, fz_font *font)
{
    fz_font *latin = NULL;
    fz_font *cjk = NULL;
    fz_buffer *out = NULL;
    int *runes = NULL;
    float *widths = NULL;
    char *result = NULL;
    size_t length = text ? strlen(text) : 0;

    fz_var(latin);
    fz_var(cjk);
    fz_var(out);
    fz_var(runes);
    fz_var(widths);
    fz_var(result);
    fz_try(ctx)
    {
        const char *p = text;
        int run = RUN_LATIN;
        int count = 0;
        latin = font ? fz_keep_font(ctx, font) : fz_new_base14_font(ctx, "Helvetica");
        if (!font)
            cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
        out = fz_new_buffer(ctx, length + 16);
        runes = fz_malloc_array(ctx, length + 1, int);
        widths = fz_malloc_array(ctx, length + 1, float);
        while (p && *p) {
            int c;
            p += fz_chartorune(&c, p);
            if (c == '\r' || c == '\n') {
                if (c == '\r' && *p == '\n')
                    ++p;
                break_paragraph(ctx, out, runes, widths, count, room);
                fz_append_byte(ctx, out, '\n');
                count = 0;
                continue;
            }
            if (c == '\t')
                c = ' ';
            if (c != ' ' && !font)
                run = c < 256 ? RUN_LATIN : RUN_CJK;
            widths[count] = run == RUN_CJK ? cjk_advance(ctx, cjk, c) * size
                                           : fz_advance_glyph(ctx, latin, fz_encode_character(ctx, latin, c), 0) * size;
            runes[count++] = c;
        }
        break_paragraph(ctx, out, runes, widths, count, room);
        result = fz_strdup(ctx, fz_string_from_buffer(ctx, out));
    }
    fz_always(ctx)
    {
        fz_free(ctx, widths);
        fz_free(ctx, runes);
        fz_drop_buffer(ctx, out);
        fz_drop_font(ctx, cjk);
        fz_drop_font(ctx, latin);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return result;
}

char *ky_text_field_break_lines(fz_context *ctx, const char *text, float size, float room)
{
    return break_text(ctx, text, size, room, NULL);
}

char *ky_text_break_lines_in_font(fz_context *ctx, const char *text, fz_font *font, float size, float room)
{
    return break_text(ctx, text, size, room, font);
}

float ky_text_field_line_room(fz_context *ctx, pdf_annot *widget)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    fz_rect rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
    int turn = pdf_dict_get_int(ctx, pdf_dict_get(ctx, obj, PDF_NAME(MK)), PDF_NAME(R)) % 360;
    float width = turn == 90 || turn == 270 || turn == -90 || turn == -270 ? rect.y1 - rect.y0 : rect.x1 - rect.x0;
    float border = pdf_annot_border(ctx, widget);
    // The engine pads the text by twice the border on each side, within
    // the border's clip: a line as wide as that room still shows whole.
    return width - 4 * border + 0.01f;
}

// The node of the field's tree that holds its value, or null.
static pdf_obj *value_holder(fz_context *ctx, pdf_obj *obj)
{
    int depth = 0;
    while (obj && depth++ < 64) {
        if (pdf_dict_get(ctx, obj, PDF_NAME(V)))
            return obj;
        obj = pdf_dict_get(ctx, obj, PDF_NAME(Parent));
    }
    return NULL;
}

void ky_text_field_draw_lines(fz_context *ctx, pdf_annot *widget)
{
    pdf_obj *obj = pdf_annot_obj(ctx, widget);
    pdf_obj *holder = value_holder(ctx, obj);
    pdf_obj *value = NULL;
    char *lines = NULL;
    const char *font_name = NULL;
    float size = 0;
    float colour[4];
    int components = 0;

    if (!holder || !(pdf_field_flags(ctx, obj) & PDF_TX_FIELD_IS_MULTILINE))
        return;
    if (pdf_field_type(ctx, obj) != PDF_WIDGET_TYPE_TEXT)
        return;
    pdf_annot_default_appearance(ctx, widget, &font_name, &size, &components, colour);
    if (!(size > 0))
        size = KY_AUTO_MULTILINE_SIZE;

    value = pdf_keep_obj(ctx, pdf_dict_get(ctx, holder, PDF_NAME(V)));
    fz_var(lines);
    fz_try(ctx)
    {
        const char *text = pdf_to_text_string(ctx, value);
        lines = ky_text_field_break_lines(ctx, text, size, ky_text_field_line_room(ctx, widget));
        if (strcmp(lines, text) != 0) {
            // The engine draws the value it finds; it finds the broken lines
            // for as long as it draws, then the value is put back unchanged.
            pdf_dict_put_text_string(ctx, holder, PDF_NAME(V), lines);
            pdf_dirty_annot(ctx, widget);
            pdf_update_annot(ctx, widget);
        }
    }
    fz_always(ctx)
    {
        if (lines && strcmp(lines, pdf_to_text_string(ctx, value)) != 0) {
            pdf_dict_put(ctx, holder, PDF_NAME(V), value);
            // Putting the value back changes nothing to draw again.
            pdf_clean_obj(ctx, holder);
            pdf_clean_obj(ctx, obj);
        }
        pdf_drop_obj(ctx, value);
        fz_free(ctx, lines);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void ky_text_field_give_cjk_widths(fz_context *ctx, pdf_annot *widget)
{
    pdf_document *doc = pdf_annot_page(ctx, widget)->doc;
    pdf_obj *fonts = pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "AP/N/Resources/Font");
    fz_font *cjk = NULL;
    pdf_obj *widths = NULL;
    int i, n = pdf_dict_len(ctx, fonts);

    fz_var(cjk);
    fz_var(widths);
    fz_try(ctx)
    {
        for (i = 0; i < n; ++i) {
            pdf_obj *font = pdf_dict_get_val(ctx, fonts, i);
            pdf_obj *descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
            pdf_obj *info = pdf_dict_get(ctx, descendant, PDF_NAME(CIDSystemInfo));
            pdf_obj *list;
            int c;
            // Only the engine's own: a CJK font it names without embedding,
            // in the Chinese collection, and without widths.
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type0))
                || !pdf_is_dict(ctx, descendant) || pdf_dict_get(ctx, descendant, PDF_NAME(W))
                || pdf_dict_get(ctx, pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile2))
                || pdf_dict_get(ctx, pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile3))
                || strcmp(pdf_dict_get_text_string(ctx, info, PDF_NAME(Ordering)), "GB1") != 0)
                continue;
            if (!cjk)
                cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
            widths = pdf_new_array(ctx, doc, 2);
            pdf_array_push_int(ctx, widths, 1);
            list = pdf_array_push_array(ctx, widths, KY_LAST_CJK_LATIN - KY_FIRST_CJK_LATIN + 1);
            for (c = KY_FIRST_CJK_LATIN; c <= KY_LAST_CJK_LATIN; ++c)
                pdf_array_push_int(ctx, list, (int64_t)(cjk_advance(ctx, cjk, c) * 1000 + 0.5f));
            pdf_dict_put(ctx, descendant, PDF_NAME(W), widths);
            pdf_drop_obj(ctx, widths);
            widths = NULL;
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, widths);
        fz_drop_font(ctx, cjk);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}
