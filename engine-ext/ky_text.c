#include "ky_render.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

// Whether a box overlaps the page with some area, as QRectF::intersects decides:
// both rectangles normalised, empty ones never intersect.
static int overlaps_page(float x0, float y0, float x1, float y1, float page_w, float page_h)
{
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
    return x0 < page_w && x1 > 0 && y0 < page_h && y1 > 0;
}

static void *grow(fz_context *ctx, void *items, int *capacity, size_t item_size)
{
    int wanted = *capacity ? *capacity * 2 : 64;
    void *grown = realloc(items, item_size * (size_t)wanted);
    if (!grown)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory collecting page text");
    *capacity = wanted;
    return grown;
}

static int font_index(fz_context *ctx, ky_page_text *text, int *capacity, fz_font **seen, fz_font *font)
{
    int i;
    const char *name;
    if (!font)
        return -1;
    for (i = text->font_count - 1; i >= 0; i--)
        if (seen[i] == font)
            return i;
    if (text->font_count == *capacity)
        return -1; // a page with this many fonts names the rest "Unknown"
    name = fz_font_name(ctx, font);
    text->fonts[text->font_count] = strdup(name ? name : "");
    if (!text->fonts[text->font_count])
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory copying a font name");
    seen[text->font_count] = font;
    return text->font_count++;
}

enum { kFontTableSize = 256 };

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
            record->first = text->char_count;
            record->count = 0;
            for (line = block->u.t.first_line; line; line = line->next) {
                fz_stext_char *ch;
                for (ch = line->first_char; ch; ch = ch->next) {
                    ky_text_char *out;
                    if (!overlaps_page(ch->quad.ul.x, ch->quad.ul.y, ch->quad.lr.x, ch->quad.lr.y, page_w, page_h))
                        continue;
                    if (text->char_count == char_capacity)
                        text->chars = grow(ctx, text->chars, &char_capacity, sizeof *text->chars);
                    out = &text->chars[text->char_count++];
                    out->c = (unsigned int)ch->c;
                    out->origin_x = ch->origin.x;
                    out->origin_y = ch->origin.y;
                    out->x0 = ch->quad.ul.x;
                    out->y0 = ch->quad.ul.y;
                    out->x1 = ch->quad.lr.x;
                    out->y1 = ch->quad.lr.y;
                    out->font = font_index(ctx, text, &font_capacity, seen, ch->font);
                    out->size = ch->size;
                    out->color = (unsigned int)ch->color & 0xFFFFFFu;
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

static void run_page_contents(fz_context *ctx, void *page, fz_device *dev)
{
    fz_run_page_contents(ctx, (fz_page *)page, dev, fz_identity, NULL);
}

// The page's text, its content checked first (see ky_render_check_content).
static fz_stext_page *checked_stext(fz_context *ctx, fz_document *doc, int page_index)
{
    fz_page *page = fz_load_page(ctx, doc, page_index);
    fz_stext_page *stext = NULL;
    fz_try(ctx)
    {
        ky_render_check_content(ctx, page);
        stext = ky_text_new_stext(ctx, fz_bound_page(ctx, page), run_page_contents, page);
    }
    fz_always(ctx)
        fz_drop_page(ctx, page);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return stext;
}

ky_page_text *ky_text_extract_page(fz_context *ctx, fz_document *doc, int page_index, float page_w, float page_h)
{
    fz_stext_page *stext = NULL;
    ky_page_text *text = NULL;
    if (!ctx || !doc)
        return NULL;
    fz_var(stext);
    fz_var(text);
    fz_try(ctx)
    {
        stext = checked_stext(ctx, doc, page_index);
        text = ky_text_from_stext(ctx, stext, page_w, page_h);
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, stext);
    fz_catch(ctx)
        text = NULL;
    return text;
}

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

// The engine gives a match one quad for each run of touching characters.
enum { kQuadsPerHit = 4 };

// Whether r lies on the line of hit: each spans the middle of the other's height.
static int same_line(const ky_search_hit *hit, fz_rect r)
{
    float hit_middle = (hit->y0 + hit->y1) / 2;
    float middle = (r.y0 + r.y1) / 2;
    return r.y0 <= hit_middle && hit_middle <= r.y1 && hit->y0 <= middle && middle <= hit->y1;
}

int ky_text_search_page(fz_context *ctx, fz_document *doc, int page_index, const char *needle, ky_search_hit *hits,
                        int max_hits)
{
    fz_stext_page *stext = NULL;
    fz_quad *quads = NULL;
    int *marks = NULL;
    int count = -1;
    int i;
    if (!ctx || !doc || !needle || !hits || max_hits <= 0)
        return -1;
    fz_var(stext);
    fz_var(quads);
    fz_var(marks);
    fz_var(count);
    fz_try(ctx)
    {
        // Room for a few quads a hit; marks tell where each match starts.
        int room = max_hits > INT_MAX / kQuadsPerHit ? INT_MAX : max_hits * kQuadsPerHit;
        int n;
        quads = fz_malloc_array(ctx, room, fz_quad);
        marks = fz_malloc_array(ctx, room, int);
        stext = checked_stext(ctx, doc, page_index);
        n = fz_search_stext_page(ctx, stext, needle, marks, quads, room);
        count = 0;
        for (i = 0; i < n; i++) {
            fz_rect r = fz_rect_from_quad(quads[i]);
            if (i > 0 && !marks[i] && same_line(&hits[count - 1], r)) {
                // Spaced characters of one match on one line: one hit.
                hits[count - 1].x0 = fz_min(hits[count - 1].x0, r.x0);
                hits[count - 1].y0 = fz_min(hits[count - 1].y0, r.y0);
                hits[count - 1].x1 = fz_max(hits[count - 1].x1, r.x1);
                hits[count - 1].y1 = fz_max(hits[count - 1].y1, r.y1);
                continue;
            }
            if (count == max_hits)
                break;
            hits[count].x0 = r.x0;
            hits[count].y0 = r.y0;
            hits[count].x1 = r.x1;
            hits[count].y1 = r.y1;
            count++;
        }
    }
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, stext);
        fz_free(ctx, quads);
        fz_free(ctx, marks);
    }
    fz_catch(ctx)
        count = -1;
    return count;
}
