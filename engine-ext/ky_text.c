/*
 * Turns one page's structured text into flat arrays of characters, blocks and font names that
 * outlive the engine's own page objects. The route is load the page, run its contents into an
 * stext page, then walk blocks, lines and characters, keeping what overlaps the page. Blocks refer
 * to characters, and characters to fonts, by index, because the arrays may move as they grow.
 * Failures travel as engine exceptions up to ky_text_extract_page, which turns them into null. The
 * result is plain heap memory, released with ky_text_free and needing no context.
 */
#include "ky_render.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Whether a box overlaps the page with some area, as QRectF::intersects decides:
// both rectangles normalised, empty ones never intersect.
static int overlaps_page(float x0, float y0, float x1, float y1, float page_w, float page_h)
{
    // Rotated or mirrored text can give its corners in reverse order, so each axis is sorted
    // before comparing.
    float t;
    if (x1 < x0) {
        t = x0;
        x0 = x1;
        x1 = t;
    }
    if (y1 < y0) {
        t = y0;
        y0 = y1;
        y1 = t;
    }
    if (x0 == x1 || y0 == y1 || page_w <= 0 || page_h <= 0)
        return 0;
    // Strict comparisons: a box that starts at x = 612 on a page 612 wide only touches the edge
    // and is out.
    return x0 < page_w && x1 > 0 && y0 < page_h && y1 > 0;
}

// Doubles an array, starting at 64 items: 64, 128, 256. When realloc fails, the old array and
// *capacity are untouched and still belong to the text, so the caller's cleanup can free them.
static void *grow(fz_context *ctx, void *items, int *capacity, size_t item_size)
{
    int wanted = *capacity ? *capacity * 2 : 64;
    void *grown = realloc(items, item_size * (size_t)wanted);
    if (!grown)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory collecting page text");
    *capacity = wanted;
    return grown;
}

// Gives the index of a font in text->fonts, adding it when new, or -1 for none. Fonts are matched
// by pointer, so two fonts with the same name get two entries. seen holds no references and is
// good only while the stext page lives.
static int font_index(fz_context *ctx, ky_page_text *text, int *capacity, fz_font **seen, fz_font *font)
{
    int i;
    const char *name;
    if (!font)
        return -1;
    // Newest first, as neighbouring characters tend to share a font.
    for (i = text->font_count - 1; i >= 0; i--)
        if (seen[i] == font)
            return i;
    if (text->font_count == *capacity)
        return -1; // a page with this many fonts names the rest "Unknown"
    name = fz_font_name(ctx, font);
    // The name is copied because the font may go with the stext page. font_count rises only after
    // the copy succeeds, so cleanup frees just the filled entries.
    text->fonts[text->font_count] = strdup(name ? name : "");
    if (!text->fonts[text->font_count])
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory copying a font name");
    seen[text->font_count] = font;
    return text->font_count++;
}

// Sizes both seen and text->fonts, which font_index fills at the same index: they must stay
// equally long.
enum { kFontTableSize = 256 };

static int near(fz_point a, fz_point b)
{
    return fabsf(a.x - b.x) < 0.01f && fabsf(a.y - b.y) < 0.01f;
}

// Whether ch is a further character of the glyph before it: a glyph the file
// maps to several characters ("ff" for a ligature) reaches the text as its
// first character with the glyph's advance, then the others with none, each
// where the one before it ends.
static int continues_glyph(const fz_stext_char *before, const fz_stext_char *ch)
{
    return before && near(ch->quad.ul, ch->quad.ur) && near(ch->quad.ll, ch->quad.lr)
        && near(ch->quad.ul, before->quad.ur) && near(ch->quad.ll, before->quad.lr);
}

static fz_point along(fz_point from, fz_point to, float t)
{
    fz_point p;
    p.x = from.x + (to.x - from.x) * t;
    p.y = from.y + (to.y - from.y) * t;
    return p;
}

// Gives the parts characters out[0 .. parts) equal shares of the glyph's quad
// and advance, in the writing direction.
static void share_glyph(ky_text_char *out, int parts, fz_quad quad, fz_point origin)
{
    // A glyph 12 wide at x = 100 with 3 parts gives 100 to 104, 104 to 108 and 108 to 112. Working
    // from both edges of the quad keeps this right for rotated text.
    int k;
    for (k = 0; k < parts; k++) {
        float t0 = (float)k / (float)parts;
        float t1 = (float)(k + 1) / (float)parts;
        fz_point ul = along(quad.ul, quad.ur, t0);
        fz_point lr = along(quad.ll, quad.lr, t1);
        out[k].x0 = ul.x;
        out[k].y0 = ul.y;
        out[k].x1 = lr.x;
        out[k].y1 = lr.y;
        out[k].origin_x = origin.x + (quad.ur.x - quad.ul.x) * t0;
        out[k].origin_y = origin.y + (quad.ur.y - quad.ul.y) * t0;
    }
}

// Appends one character with its own box. The returned pointer holds only until the next call,
// which may move the array.
static ky_text_char *add_char(fz_context *ctx, ky_page_text *text, int *char_capacity, int *font_capacity,
                              fz_font **seen, const fz_stext_char *ch)
{
    ky_text_char *out;
    if (text->char_count == *char_capacity)
        text->chars = grow(ctx, text->chars, char_capacity, sizeof *text->chars);
    out = &text->chars[text->char_count++];
    out->c = (unsigned int)ch->c;
    out->origin_x = ch->origin.x;
    out->origin_y = ch->origin.y;
    out->x0 = ch->quad.ul.x;
    out->y0 = ch->quad.ul.y;
    out->x1 = ch->quad.lr.x;
    out->y1 = ch->quad.lr.y;
    out->font = font_index(ctx, text, font_capacity, seen, ch->font);
    out->size = ch->size;
    // Keeps the low 24 bits and drops the top byte.
    out->color = (unsigned int)ch->color & 0xFFFFFFu;
    out->line_start = 0;
    return out;
}

// The caller owns the result. On failure everything collected so far is freed and the exception
// goes on.
ky_page_text *ky_text_from_stext(fz_context *ctx, fz_stext_page *stext, float page_w, float page_h)
{
    ky_page_text *text = calloc(1, sizeof *text);
    fz_font *seen[kFontTableSize];
    int font_capacity = kFontTableSize;
    int block_capacity = 0;
    int char_capacity = 0;
    fz_stext_block *block;
    if (!text)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory collecting page text");
    fz_try(ctx)
    {
        text->fonts = calloc(kFontTableSize, sizeof *text->fonts);
        if (!text->fonts)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory collecting page text");
        for (block = stext->first_block; block; block = block->next) {
            fz_stext_line *line;
            ky_text_block *record;
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            if (!overlaps_page(block->bbox.x0, block->bbox.y0, block->bbox.x1, block->bbox.y1, page_w, page_h))
                continue;
            if (text->block_count == block_capacity)
                text->blocks = grow(ctx, text->blocks, &block_capacity, sizeof *text->blocks);
            record = &text->blocks[text->block_count++];
            record->x0 = block->bbox.x0;
            record->y0 = block->bbox.y0;
            record->x1 = block->bbox.x1;
            record->y1 = block->bbox.y1;
            // The block's characters are chars[first] up to, not including, chars[first + count].
            // count stays 0 when none of them is on the page.
            record->first = text->char_count;
            record->count = 0;
            for (line = block->u.t.first_line; line; line = line->next) {
                const fz_stext_char *before = NULL;
                // The glyph in hand: its first character's place in
                // text->chars (-1 when the page left it out), its quad and
                // origin, and how many characters it gives.
                int glyph = -1;
                fz_quad glyph_quad = { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } };
                fz_point glyph_origin = { 0, 0 };
                int parts = 0;
                int line_start = 1;
                fz_stext_char *ch;
                for (ch = line->first_char; ch; before = ch, ch = ch->next) {
                    ky_text_char *out;
                    // Must come before the page test: further characters have no width, and
                    // overlaps_page rejects empty boxes.
                    if (continues_glyph(before, ch)) {
                        // The glyph's first character was left out, so the rest of it goes too.
                        if (glyph < 0)
                            continue;
                        add_char(ctx, text, &char_capacity, &font_capacity, seen, ch);
                        record->count++;
                        // Shares are worked out again from the whole glyph for each added
                        // character: halves at two, thirds at three. The glyph is found by index
                        // since add_char may have moved the array.
                        share_glyph(&text->chars[glyph], ++parts, glyph_quad, glyph_origin);
                        continue;
                    }
                    glyph = -1;
                    if (!overlaps_page(ch->quad.ul.x, ch->quad.ul.y, ch->quad.lr.x, ch->quad.lr.y, page_w, page_h))
                        continue;
                    glyph = text->char_count;
                    glyph_quad = ch->quad;
                    glyph_origin = ch->origin;
                    parts = 1;
                    out = add_char(ctx, text, &char_capacity, &font_capacity, seen, ch);
                    // Marks the first character kept, not the first in the line: characters off
                    // the page leave the mark for the next one.
                    out->line_start = line_start;
                    line_start = 0;
                    record->count++;
                }
            }
        }
    }
    fz_catch(ctx)
    {
        ky_text_free(text);
        fz_rethrow(ctx);
    }
    return text;
}

// Runs the page's own contents, without annotations or form widgets. The page comes as void * to
// fit the callback ky_text_new_stext takes.
static void run_page_contents(fz_context *ctx, void *page, fz_device *dev)
{
    fz_run_page_contents(ctx, (fz_page *)page, dev, fz_identity, NULL);
}

// Gives the caller an stext page to drop. The loaded page is dropped on success and failure alike.
fz_stext_page *ky_text_page_stext(fz_context *ctx, fz_document *doc, int page_index)
{
    fz_page *page = fz_load_page(ctx, doc, page_index);
    fz_stext_page *stext = NULL;
    fz_try(ctx)
    {
        // Done before the contents are run, so an exception here stops the extraction early.
        ky_render_check_content(ctx, page);
        stext = ky_text_new_stext(ctx, fz_bound_page(ctx, page), run_page_contents, page);
    }
    fz_always(ctx)
        fz_drop_page(ctx, page);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return stext;
}

// Null means a missing argument or any failure on the way; a page without text gives an empty
// result instead.
ky_page_text *ky_text_extract_page(fz_context *ctx, fz_document *doc, int page_index, float page_w, float page_h)
{
    fz_stext_page *stext = NULL;
    ky_page_text *text = NULL;
    if (!ctx || !doc)
        return NULL;
    // Both are set inside the try and used after a possible longjmp, which could otherwise lose
    // their values.
    fz_var(stext);
    fz_var(text);
    fz_try(ctx)
    {
        stext = ky_text_page_stext(ctx, doc, page_index);
        text = ky_text_from_stext(ctx, stext, page_w, page_h);
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, stext);
    fz_catch(ctx)
        text = NULL;
    return text;
}

// Also takes a half-built text, as ky_text_from_stext passes on failure: fonts may still be null.
void ky_text_free(ky_page_text *text)
{
    int i;
    if (!text)
        return;
    for (i = 0; text->fonts && i < text->font_count; i++)
        free(text->fonts[i]);
    free(text->fonts);
    free(text->chars);
    free(text->blocks);
    free(text);
}
