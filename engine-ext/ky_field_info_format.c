/*
 * Translates date patterns between the model's letters and the scripts' letters, and works out a
 * text field's subtype when its kind is not known. Both directions share the swap of M and m and
 * write in one pass into a buffer allocated for the worst growth, so their loops need no bounds
 * check on the output. The subtype function uses the argument counter, and nothing is kept between
 * calls.
 */
#include "ky_field_info_format.h"

#include <stdlib.h>
#include <string.h>

// The engine's format kinds of text fields.
enum { kFormatNone = 0, kFormatNumber = 1, kFormatSpecial = 2, kFormatDate = 3 };

// Months are M and minutes m in the model's patterns, the other way round in
// the scripts'.
static char ky_swap_month_minute(char c)
{
    return c == 'M' ? 'm' : c == 'm' ? 'M' : c;
}

char *ky_format_text_to_script(const char *model_format)
{
    const char *p;
    char *out, *q;
    if (!model_format)
        return NULL;
    // A lone E grows most: one letter into three.
    out = malloc(strlen(model_format) * 3 + 1);
    if (!out)
        return NULL;
    // EEE, dd MMM HH:mm becomes ddd, dd mmm HH:MM.
    for (p = model_format, q = out; *p;) {
        if (*p == 'E') {
            size_t run = strspn(p, "E");
            const char *name = run >= 4 ? "dddd" : "ddd";
            memcpy(q, name, strlen(name));
            q += strlen(name);
            p += run;
        } else {
            *q++ = ky_swap_month_minute(*p);
            ++p;
        }
    }
    *q = 0;
    return out;
}

// Whether the text is enclosed in one kind of quote.
static int ky_is_quoted(const char *text, size_t length)
{
    return length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
}

char *ky_format_text_from_script(int text_format, const char *args)
{
    const char *p;
    char *out, *q;
    size_t length;
    if (!args)
        return NULL;
    length = strlen(args);
    out = malloc(length * 4 + 1);
    if (!out)
        return NULL;
    if (text_format != kFormatDate) {
        memcpy(out, args, length + 1);
        return out;
    }
    // The pattern inside the literal's quotes.
    while (length && (*args == ' ' || *args == '\t')) {
        ++args;
        --length;
    }
    while (length && (args[length - 1] == ' ' || args[length - 1] == '\t'))
        --length;
    // Blanks are cut first, so that the enclosing quotes are the first and last characters of the
    // range.
    if (ky_is_quoted(args, length)) {
        ++args;
        length -= 2;
    }
    // The range can end before the string's terminator, so the loop and the look-ahead for d both
    // test the remaining length.
    for (p = args, q = out; p < args + length;) {
        // dddd, mm/dd becomes EEEE, MM/dd: one or two d are no weekday name and are copied as they
        // stand.
        if (*p == 'd' && (size_t)(args + length - p) >= 3 && !strncmp(p, "ddd", 3)) {
            int full = (size_t)(args + length - p) >= 4 && p[3] == 'd';
            const char *name = full ? "EEEE" : "E";
            memcpy(q, name, strlen(name));
            q += strlen(name);
            p += full ? 4 : 3;
        } else if (*p == '"') {
            ++p;
        } else {
            *q++ = ky_swap_month_minute(*p);
            ++p;
        }
    }
    *q = 0;
    return out;
}

int ky_format_args_count(const char *args)
{
    int count = 0;
    const char *start = args;
    const char *p;
    if (!args)
        return 0;
    for (p = args;; ++p) {
        if (*p == ',' || *p == 0) {
            // 1,,2 counts as two, because p still equals start at the second comma.
            if (p > start)
                ++count;
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    return count;
}

int ky_text_field_sub_type(int text_format, const char *args, int *percent_sign)
{
    int sub_type = text_format;
    int parts = ky_format_args_count(args);
    if (percent_sign)
        *percent_sign = 0;
    // A known kind is kept: kind 2 with two arguments leaves the percent flag at 0, while kind 0
    // with 2,0 gives subtype 2 and sets the flag.
    if (sub_type == kFormatNone && args) {
        if (parts == 2) {
            sub_type = kFormatSpecial;
            if (percent_sign)
                *percent_sign = 1;
        } else if (parts == 6) {
            sub_type = kFormatNumber;
        }
    }
    return sub_type;
}
