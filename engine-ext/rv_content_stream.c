#include "rv_content.h"

#include "rv_content_internal.h"
#include "rv_content_resources.h"

#include <string.h>

void rv_content_attach(fz_context *ctx, pdf_document *doc, pdf_obj *page, pdf_obj *stream,
                       int overlay)
{
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    pdf_obj *array;
    if (pdf_is_array(ctx, contents)) {
        if (overlay)
            pdf_array_push(ctx, contents, stream);
        else
            pdf_array_insert(ctx, contents, stream, 0);
        return;
    }
    // The new array replaces the page's entry, which lets go of the old
    // contents: they are held until they are in the array.
    contents = pdf_keep_obj(ctx, contents);
    fz_try(ctx)
    {
        array = pdf_dict_put_array(ctx, page, PDF_NAME(Contents), 2);
        if (!overlay)
            pdf_array_push(ctx, array, stream);
        if (contents)
            pdf_array_push(ctx, array, contents);
        if (overlay)
            pdf_array_push(ctx, array, stream);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, contents);
    fz_catch(ctx)
        fz_rethrow(ctx);
    (void)doc;
}

int rv_content_insert(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *buffer,
                      int overlay, int allPages)
{
    pdf_obj *stream = pdf_add_stream(ctx, doc, buffer, NULL, 0);
    int number = pdf_to_num(ctx, stream);
    fz_try(ctx)
    {
        if (allPages) {
            int count = pdf_count_pages(ctx, doc);
            int i;
            for (i = 0; i < count; ++i)
                rv_content_attach(ctx, doc, pdf_lookup_page_obj(ctx, doc, i), stream, overlay);
        } else {
            rv_content_attach(ctx, doc, page, stream, overlay);
        }
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, stream);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return number;
}

// Content that decodes to more than this is wrapped again without looking
// into it: reading it all only to find it enclosed already would cost far more
// than the q and Q it saves.
#define RV_ENCLOSED_CHECK_MOST ((size_t)16 << 20)

// Appends the decoded data of the stream to joined while joined stays within
// most bytes; returns 0, with what fitted appended, when there was more.
static int rv_append_stream(fz_context *ctx, fz_buffer *joined, pdf_obj *item, size_t most)
{
    unsigned char chunk[16384];
    fz_stream *stream = pdf_open_stream(ctx, item);
    int whole = 1;
    fz_var(whole);
    fz_try(ctx)
    {
        size_t n;
        while ((n = fz_read(ctx, stream, chunk, sizeof chunk)) > 0) {
            if (n > most - fz_buffer_storage(ctx, joined, NULL)) {
                whole = 0;
                break;
            }
            fz_append_data(ctx, joined, chunk, n);
        }
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return whole;
}

// Joins the decoded data of the page's content streams, one line break after
// each stream of an array; null when that would pass most bytes.
static fz_buffer *rv_load_page_contents(fz_context *ctx, pdf_obj *contents, size_t most)
{
    fz_buffer *joined = NULL;
    int whole = 1;
    fz_var(joined);
    fz_var(whole);
    fz_try(ctx)
    {
        joined = fz_new_buffer(ctx, 1024);
        if (pdf_is_array(ctx, contents)) {
            int n = pdf_array_len(ctx, contents);
            int i;
            for (i = 0; i < n && whole; ++i) {
                pdf_obj *item = pdf_array_get(ctx, contents, i);
                if (!pdf_is_stream(ctx, item))
                    continue;
                whole = rv_append_stream(ctx, joined, item, most)
                        && fz_buffer_storage(ctx, joined, NULL) < most;
                if (whole)
                    fz_append_byte(ctx, joined, '\n');
            }
        } else if (pdf_is_stream(ctx, contents)) {
            whole = rv_append_stream(ctx, joined, contents, most);
        }
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, joined);
        fz_rethrow(ctx);
    }
    if (!whole) {
        fz_drop_buffer(ctx, joined);
        joined = NULL;
    }
    return joined;
}

static int rv_is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// True when the content is one q ... Q block: it starts with q, ends with Q, and the
// q opened first stays open until the last Q. Anything the lexer cannot follow
// (inline images, damaged content) counts as not enclosed, and is wrapped again,
// which is always harmless.
static int rv_content_is_enclosed(fz_context *ctx, fz_buffer *content)
{
    unsigned char *data;
    size_t length = fz_buffer_storage(ctx, content, &data);
    size_t first = 0, last = length;
    fz_stream *stream = NULL;
    pdf_lexbuf lexbuf;
    int enclosed = 0;

    while (first < length && rv_is_space(data[first]))
        ++first;
    while (last > first && rv_is_space(data[last - 1]))
        --last;
    if (last - first < 2 || data[first] != 'q' || data[last - 1] != 'Q')
        return 0;

    pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
    fz_var(stream);
    fz_var(enclosed);
    fz_try(ctx)
    {
        int depth = 0;
        int closedEarly = 0;
        int tokens = 0;
        pdf_token token;
        stream = fz_open_memory(ctx, data + first, last - first);
        while ((token = pdf_lex(ctx, stream, &lexbuf)) != PDF_TOK_EOF) {
            ++tokens;
            if (token == PDF_TOK_ERROR)
                fz_throw(ctx, FZ_ERROR_GENERIC, "unreadable content");
            if (token != PDF_TOK_KEYWORD)
                continue;
            if (!strcmp(lexbuf.scratch, "ID"))
                fz_throw(ctx, FZ_ERROR_GENERIC, "inline image");
            if (!strcmp(lexbuf.scratch, "q")) {
                if (depth == 0 && tokens > 1)
                    closedEarly = 1;
                ++depth;
            } else if (!strcmp(lexbuf.scratch, "Q")) {
                --depth;
            }
        }
        enclosed = depth == 0 && !closedEarly;
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        pdf_lexbuf_fin(ctx, &lexbuf);
    }
    fz_catch(ctx)
        enclosed = 0;
    return enclosed;
}

enum { RV_EDGE_OTHER, RV_EDGE_STAMP, RV_EDGE_BLANK, RV_EDGE_OPEN, RV_EDGE_CLOSE };

// Classifies a content stream from its first bytes: a stamp stream (it starts
// with a marked-content block "/Artifact ..."), a blank one, the lone "q" or "Q"
// of a wrapping, or anything else.
static int rv_edge_kind(fz_context *ctx, pdf_obj *stream)
{
    unsigned char head[64];
    size_t n = 0, first = 0, last;
    fz_stream *data = NULL;
    int whole;

    if (!pdf_is_stream(ctx, stream))
        return RV_EDGE_OTHER;
    fz_var(data);
    fz_try(ctx)
    {
        data = pdf_open_stream(ctx, stream);
        n = fz_read(ctx, data, head, sizeof head);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, data);
    fz_catch(ctx)
        fz_rethrow(ctx);

    whole = n < sizeof head;
    while (first < n && rv_is_space(head[first]) && head[first])
        ++first;
    last = n;
    while (last > first && head[last - 1] && rv_is_space(head[last - 1]))
        --last;
    if (first == n)
        return whole ? RV_EDGE_BLANK : RV_EDGE_OTHER;
    if (n - first >= 9 && !memcmp(head + first, "/Artifact", 9))
        return RV_EDGE_STAMP;
    if (whole && last - first == 1 && head[first] == 'q')
        return RV_EDGE_OPEN;
    if (whole && last - first == 1 && head[first] == 'Q')
        return RV_EDGE_CLOSE;
    return RV_EDGE_OTHER;
}

static int rv_edge_is_aside(fz_context *ctx, pdf_obj *stream)
{
    int kind = rv_edge_kind(ctx, stream);
    return kind == RV_EDGE_STAMP || kind == RV_EDGE_BLANK;
}

// True when the array already holds a wrapping of ours: a lone "q" stream first
// and a lone "Q" stream last, stamp streams and blank streams around them aside.
// Stamps come and go on either side of the wrapped content, so a page that was
// wrapped once is recognised however often it is stamped again.
static int rv_contents_are_wrapped(fz_context *ctx, pdf_obj *contents)
{
    int n = pdf_array_len(ctx, contents);
    int first = 0, last = n - 1;

    while (first < n && rv_edge_is_aside(ctx, pdf_array_get(ctx, contents, first)))
        ++first;
    while (last > first && rv_edge_is_aside(ctx, pdf_array_get(ctx, contents, last)))
        --last;
    return first < last && rv_edge_kind(ctx, pdf_array_get(ctx, contents, first)) == RV_EDGE_OPEN
           && rv_edge_kind(ctx, pdf_array_get(ctx, contents, last)) == RV_EDGE_CLOSE;
}

void rv_content_wrap(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    fz_buffer *existing = NULL;
    fz_buffer *open = NULL;
    fz_buffer *close = NULL;
    int enclosed;

    if (!contents || (pdf_is_array(ctx, contents) && rv_contents_are_wrapped(ctx, contents)))
        return;
    existing = rv_load_page_contents(ctx, contents, RV_ENCLOSED_CHECK_MOST);
    if (existing) {
        enclosed = rv_content_is_enclosed(ctx, existing);
        fz_drop_buffer(ctx, existing);
        if (enclosed)
            return;
    }

    // The closing stream ends with a line break, so that its Q stays a token of
    // its own also for readers that join the streams byte for byte.
    fz_var(open);
    fz_var(close);
    fz_try(ctx)
    {
        open = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)"q\n", 2);
        close = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)"\nQ\n", 3);
        rv_content_insert(ctx, doc, page, open, 0, 0);
        rv_content_insert(ctx, doc, page, close, 1, 0);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, open);
        fz_drop_buffer(ctx, close);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void rv_content_opacity_gstate(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity)
{
    pdf_document *doc = page->doc;
    pdf_obj *resources = rv_content_page_resources(ctx, doc, page->obj);
    pdf_obj *states = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(ExtGState));
    char name[RV_RESOURCE_NAME_SIZE];
    rv_content_enter_opacity(ctx, doc, states, 0, opacity, 0, name);
    fz_append_printf(ctx, buffer, "/%s gs\n", name);
}

int rv_insert_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page, fz_buffer *buffer,
                       int overlay, int allPages)
{
    int number = -1;
    if (!ctx || !doc || !buffer || (!page && !allPages))
        return -1;
    fz_var(number);
    fz_try(ctx)
        number = rv_content_insert(ctx, doc, page, buffer, overlay, allPages);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_insert_contents");
        number = -1;
    }
    return number;
}

int wrap_page_contents(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    int result = 0;
    if (!ctx || !doc || !page)
        return -1;
    fz_try(ctx)
        rv_content_wrap(ctx, doc, page);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "wrap_page_contents");
        result = -1;
    }
    return result;
}

int rv_add_opacity_gstate(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity)
{
    int result = 0;
    if (!ctx || !page || !buffer || !rv_content_finite(opacity))
        return -1;
    fz_try(ctx)
        rv_content_opacity_gstate(ctx, page, buffer, opacity);
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_add_opacity_gstate");
        result = -1;
    }
    return result;
}

void rv_content_stroke_state(fz_context *ctx, pdf_page *page, fz_buffer *buffer, int color, float lineWidth,
                             float opacity)
{
    if (opacity >= 0.0f && opacity <= 1.0f)
        rv_content_opacity_gstate(ctx, page, buffer, opacity);
    fz_append_printf(ctx, buffer, "0.0 G\n%.3f %.3f %.3f RG\n/RelativeColorimetric ri\n0 i\n", RV_RED(color),
                     RV_GREEN(color), RV_BLUE(color));
    fz_append_printf(ctx, buffer, "%.3f w\n", lineWidth);
}

int rv_content_draw_above(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_buffer *buffer)
{
    rv_content_wrap(ctx, doc, page->obj);
    return rv_content_insert(ctx, doc, page->obj, buffer, 1, 0);
}

void rv_content_line(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_point start,
                     fz_point end, float lineWidth, int color, float opacity)
{
    fz_buffer *buffer = fz_new_buffer(ctx, 2048);
    fz_try(ctx)
    {
        rv_content_stroke_state(ctx, page, buffer, color, lineWidth, opacity);
        fz_append_printf(ctx, buffer, "%.3f %.3f m\n", start.x, start.y);
        fz_append_printf(ctx, buffer, "%.3f %.3f l\n", end.x, end.y);
        fz_append_string(ctx, buffer, "S\n");
        rv_content_draw_above(ctx, doc, page, buffer);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

int rv_addLine(fz_context *ctx, pdf_document *doc, int page, fz_point start, fz_point end,
               float lineWidth, int color, float opacity)
{
    pdf_page *loaded = NULL;
    int result = 0;
    if (!ctx || !doc)
        return -1;

    fz_var(loaded);
    fz_try(ctx)
    {
        if (!rv_content_finite_point(start) || !rv_content_finite_point(end)
            || !rv_content_finite(lineWidth) || !rv_content_finite(opacity))
            rv_content_refuse_geometry(ctx, "rv_addLine");
        loaded = pdf_load_page(ctx, doc, page);
        rv_content_line(ctx, doc, loaded, start, end, lineWidth, color, opacity);
    }
    fz_always(ctx)
        fz_drop_page(ctx, (fz_page *)loaded);
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_addLine", 2807);
        result = -1;
    }
    return result;
}

char *rv_itoa(int value, char *buffer, int base)
{
    static const char digits[] =
        "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
    char *p = buffer;
    char *begin = buffer;
    int rest = value;
    if (!buffer)
        return buffer;
    if (base < 2 || base > 36) {
        *buffer = 0;
        return buffer;
    }
    do {
        int previous = rest;
        rest /= base;
        *p++ = digits[35 + (previous - rest * base)];
    } while (rest);
    if (value < 0)
        *p++ = '-';
    *p-- = 0;
    while (begin < p) {
        char c = *p;
        *p-- = *begin;
        *begin++ = c;
    }
    return buffer;
}
