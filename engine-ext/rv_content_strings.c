/*
 * Turns UTF-8 text into PDF string operands. A decoder takes one character at a time, and the
 * appenders write either escaped literal strings or UTF-16BE, raw or as hex digits. The run writer
 * joins them: it cuts a text into ASCII and non-ASCII stretches and gives each its own font
 * selection and show operator.
 */
#include "rv_content_internal.h"

#include <string.h>

// Returns the number of bytes used, or 0 when the text is empty or ends inside a sequence. A
// malformed byte gives rune -1 and length 1, so that a caller can step over it and go on. For E5
// 95 8A the payloads 0x05, 0x15 and 0x0A join to 0x554A.
size_t rv_content_utf8_next(const char *text, size_t available, int *rune)
{
    const unsigned char *s = (const unsigned char *)text;
    size_t extra, i;
    int value;
    if (available == 0)
        return 0;
    if (s[0] < 0x80) {
        *rune = s[0];
        return 1;
    }
    if ((s[0] & 0xE0) == 0xC0) {
        extra = 1;
        value = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        extra = 2;
        value = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        extra = 3;
        value = s[0] & 0x07;
    } else {
        *rune = -1;
        return 1;
    }
    for (i = 1; i <= extra; ++i) {
        if (i >= available)
            return 0;
        if ((s[i] & 0xC0) != 0x80) {
            *rune = -1;
            return 1;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *rune = value;
    return extra + 1;
}

static void rv_append_unit(fz_context *ctx, fz_buffer *buffer, unsigned unit, int hex)
{
    if (hex) {
        fz_append_printf(ctx, buffer, "%02x%02x", (unit >> 8) & 0xFF, unit & 0xFF);
    } else {
        fz_append_byte(ctx, buffer, (int)((unit >> 8) & 0xFF));
        fz_append_byte(ctx, buffer, (int)(unit & 0xFF));
    }
}

void rv_content_append_utf16(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length,
                             int hex)
{
    size_t pos = 0;
    while (pos < length) {
        int rune = -1;
        size_t used = rv_content_utf8_next(text + pos, length - pos, &rune);
        if (used == 0)
            break;
        pos += used;
        if (rune < 0)
            continue;
        if (rune >= 0x10000) {
            // Above the 16-bit range a character takes two units: U+1F600 less 0x10000 is 0xF600,
            // whose upper ten bits give D83D and lower ten DE00.
            rune -= 0x10000;
            rv_append_unit(ctx, buffer, 0xD800 + ((unsigned)rune >> 10), hex);
            rv_append_unit(ctx, buffer, 0xDC00 + ((unsigned)rune & 0x3FF), hex);
        } else {
            rv_append_unit(ctx, buffer, (unsigned)rune, hex);
        }
    }
}

void rv_content_append_literal(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length)
{
    size_t i;
    for (i = 0; i < length; ++i) {
        // Unescaped, a parenthesis or backslash could end or alter the literal string, and a PDF
        // reader would take a bare CR for a line feed.
        switch (text[i]) {
        case '\\': fz_append_string(ctx, buffer, "\\\\"); break;
        case '(': fz_append_string(ctx, buffer, "\\("); break;
        case ')': fz_append_string(ctx, buffer, "\\)"); break;
        case '\r': fz_append_string(ctx, buffer, "\\r"); break;
        case '\n': fz_append_string(ctx, buffer, "\\n"); break;
        default: fz_append_byte(ctx, buffer, (unsigned char)text[i]); break;
        }
    }
}

void rv_content_append_runs(fz_context *ctx, fz_buffer *buffer, const char *text, size_t length,
                            const char *latinKey, const char *cjkKey, const char *size)
{
    size_t pos = 0;
    while (pos < length) {
        int ascii = (unsigned char)text[pos] < 0x80;
        size_t end = pos;
        // The first byte matches its own class, so end moves by at least one and the outer loop
        // advances.
        while (end < length && (((unsigned char)text[end] < 0x80) == ascii))
            ++end;
        if (ascii) {
            fz_append_printf(ctx, buffer, "/%s %s Tf\n(", latinKey, size);
            rv_content_append_literal(ctx, buffer, text + pos, end - pos);
            fz_append_string(ctx, buffer, ") Tj\n");
        } else {
            // A run of other bytes ends at an ASCII byte, so it holds whole
            // characters; the CJK font's encoding is UTF-16BE without a mark.
            fz_append_printf(ctx, buffer, "/%s %s Tf\n<", cjkKey, size);
            rv_content_append_utf16(ctx, buffer, text + pos, end - pos, 1);
            fz_append_string(ctx, buffer, "> Tj\n");
        }
        pos = end;
    }
}
