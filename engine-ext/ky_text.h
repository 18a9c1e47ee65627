#ifndef KY_TEXT_H
#define KY_TEXT_H

// The positioned text of a page and the search of a page, in points with the
// origin at the page's top left (rotation applied), as the engine reports them.
// The caller holds the document's engine lock around every call that takes a
// document, and passes a context of its own thread (a clone off the GUI thread).

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct fz_page fz_page;

typedef struct ky_text_char
{
    unsigned int c;           // the full Unicode code point
    float origin_x, origin_y; // on the baseline
    float x0, y0, x1, y1;     // the quad's upper-left and lower-right corners
    int font;                 // index into ky_page_text.fonts, -1 without a font
    float size;
    unsigned int color;       // 0xRRGGBB
    int line_start;           // 1 for the first character of a line
} ky_text_char;

// A text block: its box and its characters chars[first .. first + count),
// line after line.
typedef struct ky_text_block
{
    float x0, y0, x1, y1;
    int first;
    int count;
} ky_text_block;

typedef struct ky_page_text
{
    ky_text_block *blocks;
    int block_count;
    ky_text_char *chars;
    int char_count;
    char **fonts; // UTF-8 font names, each once
    int font_count;
} ky_page_text;

// The text of page index page_index with the engine's default options; null on
// an engine error. A glyph that stands for several characters (a ligature the
// file maps to "ff" or "ffi") gives each of them a share of its box, in order.
ky_page_text *ky_text_extract_page(fz_context *ctx, fz_document *doc, int page_index, float page_w, float page_h);

void ky_text_free(ky_page_text *text);

typedef struct ky_search_hit
{
    float x0, y0, x1, y1; // the smallest rectangle around the hit's quad
} ky_search_hit;

// Searches page page_index for the UTF-8 needle in the text search and
// selection read (ky_text_new_stext): case aside, any run of white space
// matches any other, and a space between a CJK character and a digit or Latin
// letter, in the page or the needle, counts for nothing. A match gives a hit
// for each line it lies on. Stores at most max_hits hits; returns their
// number, -1 when the page's text could not be built.
int ky_text_search_page(fz_context *ctx, fz_document *doc, int page_index, const char *needle, ky_search_hit *hits,
                        int max_hits);

#ifdef __cplusplus
}
#endif

#endif
