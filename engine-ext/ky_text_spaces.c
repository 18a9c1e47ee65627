#include "ky_text_stext.h"

#include <math.h>

// The engine's structured text marks a gap between two glyphs, wider than a
// fraction of the font size, with a space character of its own: that is how
// words set without space glyphs (TeX, many PDF writers) keep their spaces.
// It measures the gap from where the font's own advance ends. A font whose
// advances are shorter than the widths the file places its glyphs by then
// shows a gap after every glyph; ReportLab's CJK subsets are such fonts, and
// Chinese set in them reads "甲 方 与 乙 方": searching for a word finds
// nothing, and copied text holds a space between every two characters.
//
// Chinese and Japanese put no spaces between words, so a space the engine
// made between two of their characters is left out; a gap too wide for a
// line, between columns, is a new line to the engine anyway. A space glyph of
// the file itself always stays. To tell the two apart, the page's text is
// taken a second time with the engine's spaces inhibited, but only for a page
// where such a space was found; the characters of that text are the file's
// own, in the same order.

// Whether c belongs to the scripts written without spaces between words: Han
// ideographs, kana, bopomofo, and the CJK punctuation and full-width forms
// set among them. Hangul is not one of them: Korean spaces its words.
static int is_cjk(int c)
{
    return (c >= 0x2E80 && c <= 0x2FDF)       // radicals
        || (c >= 0x3001 && c <= 0x312F)       // CJK punctuation, kana, bopomofo
        || (c >= 0x3190 && c <= 0x31FF)       // kanbun, bopomofo and katakana extensions, strokes
        || (c >= 0x3200 && c <= 0x4DBF)       // enclosed and compatibility forms, extension A
        || (c >= 0x4E00 && c <= 0x9FFF)       // unified ideographs
        || (c >= 0xF900 && c <= 0xFAFF)       // compatibility ideographs
        || (c >= 0xFE30 && c <= 0xFE4F)       // vertical compatibility forms
        || (c >= 0xFF01 && c <= 0xFF9F)       // full-width forms, half-width kana
        || (c >= 0xFFE0 && c <= 0xFFE6)       // full-width signs
        || (c >= 0x20000 && c <= 0x3FFFF);    // supplementary ideographs
}

// Whether the space ch follows a CJK character and comes before another or
// before a space, before and after being the nearest characters that are no
// spaces. (The engine puts its space before a space of the file where the
// gap comes first, never after one.)
static int is_gap_space(const fz_stext_char *ch, const fz_stext_char *before, const fz_stext_char *after)
{
    if (ch->c != ' ' || !before || !is_cjk(before->c))
        return 0;
    return (ch->next && ch->next->c == ' ') || (after && is_cjk(after->c));
}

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

// Walks text's gap spaces (is_gap_space). Without plain it counts them. With
// plain, the same page's text made with the engine's spaces inhibited, it
// takes out of text those that are not the file's own, the character before
// each reaching over its gap, and counts them; should
// the two texts part ways (a character of text that is neither the next of
// plain nor a space), it takes out no more.
static int walk_gap_spaces(fz_context *ctx, fz_stext_page *text, fz_stext_page *plain)
{
    text_cursor own = { NULL, NULL, NULL };
    int lost = 0;
    int found = 0;
    fz_stext_block *block;
    if (plain)
        own = text_start(plain);
    for (block = text->first_block; block; block = block->next) {
        fz_stext_line *line;
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (line = block->u.t.first_line; line; line = line->next) {
            fz_stext_char *kept = NULL;   // the last character left in the line
            fz_stext_char *before = NULL; // the last one that is no space
            fz_stext_char *after = NULL;  // the next one that is no space, once looked for
            int after_known = 0;
            fz_stext_char *ch;
            fz_stext_char *next;
            for (ch = line->first_char; ch; ch = next) {
                int engine_space = 0;
                next = ch->next;
                if (plain && !lost) {
                    if (own.ch && same_char(own.ch, ch))
                        advance(&own);
                    else if (ch->c == ' ')
                        engine_space = 1;
                    else
                        lost = 1;
                }
                if (ch->c != ' ') {
                    before = ch;
                    after_known = 0;
                    kept = ch;
                    continue;
                }
                if (!after_known) {
                    for (after = next; after && after->c == ' '; after = after->next)
                        ;
                    after_known = 1;
                }
                if (!is_gap_space(ch, before, after)) {
                    kept = ch;
                    continue;
                }
                if (!plain) {
                    found++;
                    kept = ch;
                    continue;
                }
                if (!engine_space) {
                    kept = ch;
                    continue;
                }
                // The gap is the rest of the character's advance in the file:
                // its box takes it, so that a hit or a selection covers the
                // glyph drawn there.
                if (kept == before) {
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
                found++;
            }
        }
    }
    return found;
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
    fz_stext_options inhibited = { FZ_STEXT_INHIBIT_SPACES };
    if (walk_gap_spaces(ctx, text, NULL) == 0)
        return text;
    fz_var(plain);
    fz_try(ctx)
    {
        plain = run_into_stext(ctx, bounds, run, source, &inhibited);
        walk_gap_spaces(ctx, text, plain);
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, plain);
    fz_catch(ctx)
    {
        fz_drop_stext_page(ctx, text);
        fz_rethrow(ctx);
    }
    return text;
}
