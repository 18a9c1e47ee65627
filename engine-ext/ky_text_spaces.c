#include "ky_text_script.h"
#include "ky_text_stext.h"

#include <math.h>

// The engine's structured text marks a gap between two glyphs, wider than a
// fraction of the font size, with a space character of its own: that is how
// words set without space glyphs (TeX, many PDF writers) keep their spaces.
// It measures the gap from where the font's own advance ends. A font whose
// advances are shorter than the widths the file places its glyphs by then
// shows a gap after every glyph; ReportLab's CJK subsets are such fonts, and
// Chinese set in them reads "甲 方 与 乙 方" and "条 款 29": searching for a
// word finds nothing, and copied text holds a space after every character.
//
// A space the engine made is left out where it stands next to a Chinese,
// Japanese or Korean character and
// - the characters on both sides belong to the scripts written without spaces
//   between words (Chinese and Japanese), or
// - a space of the file comes right after it, which already is the gap, or
// - the glyph before it is of a kind (CJK or not) that its font shows such a
//   gap after most times on the page: the gap is the font's, not the file's.
// So "条款29" and "PDF合同" read as the file writes them, while Korean words,
// and Latin words beside Chinese, that a file spaces by placing them apart
// rather than by a space glyph keep their spaces. A space glyph of the file
// itself always stays, and a gap too wide for a line, between columns, is a
// new line to the engine anyway.
//
// To tell the engine's spaces from the file's, the page's text is taken a
// second time with the engine's spaces inhibited, but only for a page where a
// space stands next to a CJK character; the characters of that text are the
// file's own, in the same order.

// A place in a page's text, character by character in the order the engine
// built it, across lines and blocks.
typedef struct
{
    fz_stext_block *block;
    fz_stext_line *line;
    fz_stext_char *ch;
} text_cursor;

// Moves to the first character at or after the cursor's line, starting with
// line itself, or to the end (ch NULL).
static void settle(text_cursor *at, fz_stext_line *line)
{
    while (at->block) {
        if (at->block->type == FZ_STEXT_BLOCK_TEXT) {
            for (; line; line = line->next) {
                if (line->first_char) {
                    at->line = line;
                    at->ch = line->first_char;
                    return;
                }
            }
        }
        at->block = at->block->next;
        line = at->block && at->block->type == FZ_STEXT_BLOCK_TEXT ? at->block->u.t.first_line : NULL;
    }
    at->line = NULL;
    at->ch = NULL;
}

static text_cursor text_start(fz_stext_page *text)
{
    text_cursor at = { text->first_block, NULL, NULL };
    if (at.block)
        settle(&at, at.block->type == FZ_STEXT_BLOCK_TEXT ? at.block->u.t.first_line : NULL);
    return at;
}

static void advance(text_cursor *at)
{
    if (!at->ch)
        return;
    if (at->ch->next) {
        at->ch = at->ch->next;
        return;
    }
    settle(at, at->line->next);
}

static int same_char(const fz_stext_char *a, const fz_stext_char *b)
{
    return a->c == b->c && fabsf(a->origin.x - b->origin.x) < 0.01f && fabsf(a->origin.y - b->origin.y) < 0.01f;
}

// The nearest character after ch in its line that is no space, or NULL.
static fz_stext_char *next_glyph(fz_stext_char *ch)
{
    for (ch = ch->next; ch && ch->c == ' '; ch = ch->next)
        ;
    return ch;
}

// Whether the page's text has a space next to a CJK character, the nearest
// characters on each side in its line that are no spaces: only then can a
// space need taking out.
static int has_space_beside_cjk(fz_stext_page *text)
{
    fz_stext_block *block;
    for (block = text->first_block; block; block = block->next) {
        fz_stext_line *line;
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (line = block->u.t.first_line; line; line = line->next) {
            const fz_stext_char *before = NULL;
            fz_stext_char *ch;
            for (ch = line->first_char; ch; ch = ch->next) {
                const fz_stext_char *after;
                if (ch->c != ' ') {
                    before = ch;
                    continue;
                }
                if (before && ky_is_cjk(before->c))
                    return 1;
                after = next_glyph(ch);
                if (after && ky_is_cjk(after->c))
                    return 1;
            }
        }
    }
    return 0;
}

static int char_count(fz_stext_page *text)
{
    int n = 0;
    text_cursor at;
    for (at = text_start(text); at.ch; advance(&at))
        n++;
    return n;
}

// Marks, in made (one entry a character of text, in the cursor's order), the
// spaces of text that plain, the same page's text made with the engine's
// spaces inhibited, does not hold: those the engine made. Should the two texts
// part ways (a character of text that is neither the next of plain nor a
// space), it marks no more.
static void mark_engine_spaces(fz_stext_page *text, fz_stext_page *plain, unsigned char *made)
{
    text_cursor own = text_start(plain);
    text_cursor at;
    int i = 0;
    for (at = text_start(text); at.ch; advance(&at), i++) {
        if (own.ch && same_char(own.ch, at.ch))
            advance(&own);
        else if (at.ch->c == ' ')
            made[i] = 1;
        else
            return;
    }
}

// How often the engine made a space right after a font's CJK glyphs, or after
// its other glyphs, on the page, out of the times one of them is followed by
// anything in its line but a space of the file.
typedef struct
{
    fz_font *font;
    int cjk;
    int spaced;
    int followed;
} font_gaps;

enum { kFontsCounted = 128 };

typedef struct
{
    font_gaps fonts[kFontsCounted];
    int count;
} gap_table;

static font_gaps *gaps_of(gap_table *table, const fz_stext_char *ch, int add)
{
    int cjk = ky_is_cjk(ch->c);
    int i;
    for (i = 0; i < table->count; i++)
        if (table->fonts[i].font == ch->font && table->fonts[i].cjk == cjk)
            return &table->fonts[i];
    if (!add || table->count == kFontsCounted)
        return NULL; // a page with more fonts counts the rest as spacing nothing
    table->fonts[table->count].font = ch->font;
    table->fonts[table->count].cjk = cjk;
    table->fonts[table->count].spaced = 0;
    table->fonts[table->count].followed = 0;
    return &table->fonts[table->count++];
}

static void count_gaps(fz_stext_page *text, const unsigned char *made, gap_table *table)
{
    text_cursor at;
    int i = 0;
    for (at = text_start(text); at.ch; advance(&at), i++) {
        font_gaps *gaps;
        fz_stext_char *next = at.ch->next;
        if (!next || at.ch->c == ' ')
            continue;
        if (next->c == ' ' && !made[i + 1])
            continue;
        gaps = gaps_of(table, at.ch, 1);
        if (!gaps)
            continue;
        gaps->followed++;
        if (next->c == ' ')
            gaps->spaced++;
    }
}

// Whether ch's font shows a gap after most of its glyphs of ch's kind.
static int spaces_its_kind(const fz_stext_char *ch, gap_table *table)
{
    const font_gaps *gaps = gaps_of(table, ch, 0);
    return gaps && gaps->spaced * 2 > gaps->followed;
}

// Whether the engine's space ch, between before and after (the nearest
// characters of its line that are no spaces), is left out.
static int is_invented_gap(const fz_stext_char *ch, const fz_stext_char *before, const fz_stext_char *after,
                           gap_table *table)
{
    if (before && after && ky_is_unspaced_script(before->c) && ky_is_unspaced_script(after->c))
        return 1;
    if (!(before && ky_is_cjk(before->c)) && !(after && ky_is_cjk(after->c)))
        return 0;
    if (ch->next && ch->next->c == ' ')
        return 1;
    return before && spaces_its_kind(before, table);
}

// Takes the spaces that is_invented_gap names out of text, made marking those
// the engine made; returns how many.
static int drop_invented_gaps(fz_context *ctx, fz_stext_page *text, const unsigned char *made, gap_table *table)
{
    fz_stext_block *block;
    int i = 0;
    int dropped = 0;
    for (block = text->first_block; block; block = block->next) {
        fz_stext_line *line;
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (line = block->u.t.first_line; line; line = line->next) {
            fz_stext_char *kept = NULL;   // the last character left in the line
            fz_stext_char *before = NULL; // the last one that is no space
            fz_stext_char *ch;
            fz_stext_char *next;
            for (ch = line->first_char; ch; ch = next, i++) {
                next = ch->next;
                if (ch->c != ' ')
                    before = ch;
                if (ch->c != ' ' || !made[i] || !is_invented_gap(ch, before, next_glyph(ch), table)) {
                    kept = ch;
                    continue;
                }
                // The gap is the rest of the character's advance in the file:
                // its box takes it, so that a hit or a selection covers the
                // glyph drawn there.
                if (kept && kept == before) {
                    kept->quad.ur = ch->quad.ur;
                    kept->quad.lr = ch->quad.lr;
                }
                // The characters live in the page's pool: unlinked, they go
                // with it, but the reference each holds to its font is
                // dropped only by the walk over the line.
                fz_drop_font(ctx, ch->font);
                ch->font = NULL;
                if (kept)
                    kept->next = next;
                else
                    line->first_char = next;
                if (line->last_char == ch)
                    line->last_char = kept;
                dropped++;
            }
        }
    }
    return dropped;
}

static fz_stext_page *run_into_stext(fz_context *ctx, fz_rect bounds, ky_text_source *run, void *source,
                                     const fz_stext_options *options)
{
    fz_stext_page *text = fz_new_stext_page(ctx, bounds);
    fz_device *dev = NULL;
    fz_var(dev);
    fz_try(ctx)
    {
        dev = fz_new_stext_device(ctx, text, options);
        run(ctx, source, dev);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
        fz_drop_device(ctx, dev);
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}

fz_stext_page *ky_text_new_stext(fz_context *ctx, fz_rect bounds, ky_text_source *run, void *source)
{
    fz_stext_page *text = run_into_stext(ctx, bounds, run, source, NULL);
    fz_stext_page *plain = NULL;
    unsigned char *made = NULL;
    fz_stext_options inhibited = { FZ_STEXT_INHIBIT_SPACES };
    if (!has_space_beside_cjk(text))
        return text;
    fz_var(plain);
    fz_var(made);
    fz_try(ctx)
    {
        gap_table table;
        table.count = 0;
        plain = run_into_stext(ctx, bounds, run, source, &inhibited);
        made = fz_calloc(ctx, (size_t)char_count(text) + 1, 1);
        mark_engine_spaces(text, plain, made);
        count_gaps(text, made, &table);
        drop_invented_gaps(ctx, text, made, &table);
    }
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, plain);
        fz_free(ctx, made);
    }
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}
