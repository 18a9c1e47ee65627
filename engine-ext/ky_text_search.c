#include "ky_text_script.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>

// Searching a page's text. Matching ignores case and takes every run of
// white space, the end of a line among them, as one space. A space between a
// CJK character and a digit or a Latin letter counts for nothing, in the page
// and in what was typed alike: writers set "1990年" and "第200页" with a gap
// that the text reads as a space, and others set them without one, while a
// user types either form.

// One character of the text as matching reads it. Those of the page hold
// the span [first, last] of the page's characters it stands for, a space the
// whole run of white space.
typedef struct
{
    int c;
    int first;
    int last;
} match_char;

// One character of the page in reading order: line ends are a space of no
// character's.
typedef struct
{
    int c;
    fz_stext_line *line;
    fz_stext_char *ch;
} page_char;

static int is_white(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x2028 || c == 0x2029
        || c == 0x3000;
}

static int is_cjk_beside_latin(int before, int after)
{
    return (ky_is_cjk(before) && ky_is_latin_or_digit(after)) || (ky_is_latin_or_digit(before) && ky_is_cjk(after));
}

// Reads count characters into out (room for count) as matching reads them;
// returns how many it wrote. out[i].first and .last index the characters.
static int match_text(const int *chars, int count, match_char *out)
{
    int n = 0;
    int i = 0;
    while (i < count) {
        int j;
        if (!is_white(chars[i])) {
            out[n].c = fz_tolower(chars[i]);
            out[n].first = i;
            out[n].last = i;
            n++;
            i++;
            continue;
        }
        for (j = i; j < count && is_white(chars[j]); j++)
            ;
        if (n == 0 || j == count || !is_cjk_beside_latin(out[n - 1].c, chars[j])) {
            out[n].c = ' ';
            out[n].first = i;
            out[n].last = j - 1;
            n++;
        }
        i = j;
    }
    return n;
}

static int starts_with(const match_char *text, int length, const match_char *needle, int needle_length)
{
    int k;
    if (needle_length > length)
        return 0;
    for (k = 0; k < needle_length; k++)
        if (text[k].c != needle[k].c)
            return 0;
    return 1;
}

// Whether r lies on the line of hit: each spans the middle of the other's height.
static int same_line(const ky_search_hit *hit, fz_rect r)
{
    float hit_middle = (hit->y0 + hit->y1) / 2;
    float middle = (r.y0 + r.y1) / 2;
    return r.y0 <= hit_middle && hit_middle <= r.y1 && hit->y0 <= middle && middle <= hit->y1;
}

// Adds the boxes of the characters [first, last] of page to hits, one hit for
// each line they lie on; returns the new count of hits, which stays at most
// max_hits.
static int add_hit(const page_char *page, int first, int last, ky_search_hit *hits, int count, int max_hits)
{
    fz_stext_line *line = NULL;
    int started = 0;
    int i;
    for (i = first; i <= last; i++) {
        fz_rect r;
        if (!page[i].ch)
            continue;
        r = fz_rect_from_quad(page[i].ch->quad);
        if (started && (page[i].line == line || same_line(&hits[count - 1], r))) {
            hits[count - 1].x0 = fz_min(hits[count - 1].x0, r.x0);
            hits[count - 1].y0 = fz_min(hits[count - 1].y0, r.y0);
            hits[count - 1].x1 = fz_max(hits[count - 1].x1, r.x1);
            hits[count - 1].y1 = fz_max(hits[count - 1].y1, r.y1);
            line = page[i].line;
            continue;
        }
        if (count == max_hits)
            break;
        hits[count].x0 = r.x0;
        hits[count].y0 = r.y0;
        hits[count].x1 = r.x1;
        hits[count].y1 = r.y1;
        count++;
        started = 1;
        line = page[i].line;
    }
    return count;
}

// Reads the page's characters and line ends into page and codes, in order,
// when they are given (with room for all); returns their number.
static int read_page(fz_stext_page *stext, page_char *page, int *codes)
{
    int n = 0;
    fz_stext_block *block;
    for (block = stext->first_block; block; block = block->next) {
        fz_stext_line *line;
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (line = block->u.t.first_line; line; line = line->next) {
            fz_stext_char *ch;
            for (ch = line->first_char; ch; ch = ch->next, n++) {
                if (!page)
                    continue;
                page[n].c = ch->c;
                page[n].line = line;
                page[n].ch = ch;
                codes[n] = ch->c;
            }
            if (page) {
                page[n].c = '\n';
                page[n].line = line;
                page[n].ch = NULL;
                codes[n] = '\n';
            }
            n++;
        }
    }
    return n;
}

static int find_hits(fz_context *ctx, fz_stext_page *stext, const char *needle, ky_search_hit *hits, int max_hits)
{
    int *needle_codes = NULL;
    match_char *needle_text = NULL;
    page_char *page = NULL;
    int *codes = NULL;
    match_char *text = NULL;
    int needle_length = 0;
    int length;
    int count = 0;
    int i;
    const char *s;
    fz_var(needle_codes);
    fz_var(needle_text);
    fz_var(page);
    fz_var(codes);
    fz_var(text);
    fz_try(ctx)
    {
        int runes = 0;
        for (s = needle; *s;) {
            int c;
            s += fz_chartorune(&c, s);
            runes++;
        }
        needle_codes = fz_malloc_array(ctx, runes + 1, int);
        needle_text = fz_malloc_array(ctx, runes + 1, match_char);
        for (i = 0, s = needle; *s; i++)
            s += fz_chartorune(&needle_codes[i], s);
        needle_length = match_text(needle_codes, runes, needle_text);

        length = read_page(stext, NULL, NULL);
        page = fz_malloc_array(ctx, length + 1, page_char);
        codes = fz_malloc_array(ctx, length + 1, int);
        text = fz_malloc_array(ctx, length + 1, match_char);
        length = read_page(stext, page, codes);
        length = match_text(codes, length, text);

        for (i = 0; needle_length > 0 && i + needle_length <= length && count < max_hits;) {
            if (!starts_with(text + i, length - i, needle_text, needle_length)) {
                i++;
                continue;
            }
            count = add_hit(page, text[i].first, text[i + needle_length - 1].last, hits, count, max_hits);
            i += needle_length;
        }
    }
    fz_always(ctx)
    {
        fz_free(ctx, needle_codes);
        fz_free(ctx, needle_text);
        fz_free(ctx, page);
        fz_free(ctx, codes);
        fz_free(ctx, text);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return count;
}

int ky_text_search_page(fz_context *ctx, fz_document *doc, int page_index, const char *needle, ky_search_hit *hits,
                        int max_hits)
{
    fz_stext_page *stext = NULL;
    int count = -1;
    if (!ctx || !doc || !needle || !hits || max_hits <= 0)
        return -1;
    fz_var(stext);
    fz_var(count);
    fz_try(ctx)
    {
        stext = ky_text_page_stext(ctx, doc, page_index);
        count = find_hits(ctx, stext, needle, hits, max_hits);
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, stext);
    fz_catch(ctx)
        count = -1;
    return count;
}
