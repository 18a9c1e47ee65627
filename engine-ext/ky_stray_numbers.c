#include "ky_stray_numbers.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Where a number stands in the file: an object's own number before "obj", or
// a reference's before "R".
typedef struct
{
    size_t at;
    int len;
    int value;
    int object;
    // An object's place: the object holds a string or a stream, which an
    // encryption whose keys come from the object's number encrypts.
    int encrypted;
} number_place;

typedef struct
{
    const unsigned char *data;
    size_t len;
    int limit;
    // The places of the numbers above the limit, objects' and references'.
    number_place *places;
    size_t count, cap;
    // Bit n: the number n (up to the limit) is an object's or is referred to.
    unsigned char *used;
    // The file holds object streams.
    int refused;
    // The place of the object being read when its number is above the
    // limit, else -1.
    long current;
} scan_state;

static int is_white(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

static int is_delimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}'
        || c == '/' || c == '%';
}

static int token_is(const scan_state *s, size_t at, size_t len, const char *word)
{
    return len == strlen(word) && memcmp(s->data + at, word, len) == 0;
}

// The value of a token of digits alone; -1 for any other token, and for one
// past the engine's largest object number.
static int number_of(const scan_state *s, size_t at, size_t len)
{
    int64_t value = 0;
    size_t i;
    if (len == 0 || len > 12)
        return -1;
    for (i = 0; i < len; i++) {
        const unsigned char c = s->data[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value > PDF_MAX_OBJECT_NUMBER ? -1 : (int)value;
}

static void mark_used(scan_state *s, int value)
{
    if (value <= s->limit)
        s->used[value >> 3] |= (unsigned char)(1u << (value & 7));
}

static int is_used(const scan_state *s, int value)
{
    return (s->used[value >> 3] >> (value & 7)) & 1;
}

static void keep_place(fz_context *ctx, scan_state *s, size_t at, size_t len, int value, int object)
{
    if (value <= s->limit) {
        mark_used(s, value);
        return;
    }
    if (s->count == s->cap) {
        s->cap = s->cap ? s->cap * 2 : 64;
        s->places = fz_realloc_array(ctx, s->places, s->cap, number_place);
    }
    s->places[s->count].at = at;
    s->places[s->count].len = (int)len;
    s->places[s->count].value = value;
    s->places[s->count].object = object;
    s->places[s->count].encrypted = 0;
    s->count++;
}

// The object being read holds what an encryption would encrypt.
static void holds_encrypted(scan_state *s)
{
    if (s->current >= 0)
        s->places[s->current].encrypted = 1;
}

// The first place of word in [from, end), or null. (The engine's own
// fz_memmem was seen to read past the end of what it was given.)
static const unsigned char *find_word(const unsigned char *from, const unsigned char *end, const char *word)
{
    const size_t len = strlen(word);
    while (from < end && (size_t)(end - from) >= len) {
        const unsigned char *first = memchr(from, word[0], (size_t)(end - from) - len + 1);
        if (!first)
            return NULL;
        if (memcmp(first, word, len) == 0)
            return first;
        from = first + 1;
    }
    return NULL;
}

static size_t skip_line(const scan_state *s, size_t at)
{
    while (at < s->len && s->data[at] != '\n' && s->data[at] != '\r')
        at++;
    return at;
}

// Past a literal string that begins at `at` (its '('), with its nested
// parentheses and escapes.
static size_t skip_string(const scan_state *s, size_t at)
{
    int depth = 0;
    while (at < s->len) {
        const unsigned char c = s->data[at++];
        if (c == '\\')
            at++;
        else if (c == '(')
            depth++;
        else if (c == ')' && --depth == 0)
            break;
    }
    return at < s->len ? at : s->len;
}

// Past a stream's data, at its "endstream": a damaged file's lengths are not
// to be trusted, and the engine's repair looks for the word too.
static size_t skip_stream(const scan_state *s, size_t at)
{
    static const char end[] = "endstream";
    const unsigned char *found = find_word(s->data + at, s->data + s->len, end);
    return found ? (size_t)(found - s->data) + sizeof end - 1 : s->len;
}

// The last two tokens read, when they were numbers.
typedef struct
{
    int value[2];
    size_t at[2], len[2];
} number_pair;

static void forget_numbers(number_pair *pair)
{
    pair->value[0] = pair->value[1] = -1;
}

static void push_number(number_pair *pair, int value, size_t at, size_t len)
{
    pair->value[0] = pair->value[1];
    pair->at[0] = pair->at[1];
    pair->len[0] = pair->len[1];
    pair->value[1] = value;
    pair->at[1] = at;
    pair->len[1] = len;
}

// Reads the file as the engine's repair does: between objects, strings are
// not read as strings; within one, they are, and a stream's data is skipped.
// The two numbers before each "obj" and "R" are an object's or a reference's;
// the first of them is the object's number.
static void scan(fz_context *ctx, scan_state *s)
{
    number_pair pair;
    size_t at = 0;
    int in_object = 0;
    forget_numbers(&pair);
    while (at < s->len && !s->refused) {
        const unsigned char c = s->data[at];
        size_t start;
        size_t len;
        int value;
        if (is_white(c)) {
            at++;
            continue;
        }
        if (c == '%') {
            forget_numbers(&pair);
            at = skip_line(s, at);
            continue;
        }
        if (c == '(') {
            forget_numbers(&pair);
            if (in_object)
                holds_encrypted(s);
            at = in_object ? skip_string(s, at) : at + 1;
            continue;
        }
        if (c == '<' && at + 1 < s->len && s->data[at + 1] == '<') {
            forget_numbers(&pair);
            at += 2;
            continue;
        }
        if (c == '<') {
            const unsigned char *close = memchr(s->data + at, '>', s->len - at);
            forget_numbers(&pair);
            if (in_object)
                holds_encrypted(s);
            at = close ? (size_t)(close - s->data) + 1 : s->len;
            continue;
        }
        if (c == '/') {
            forget_numbers(&pair);
            start = ++at;
            while (at < s->len && !is_white(s->data[at]) && !is_delimiter(s->data[at]))
                at++;
            if (token_is(s, start, at - start, "ObjStm"))
                s->refused = 1;
            continue;
        }
        if (is_delimiter(c)) {
            forget_numbers(&pair);
            at++;
            continue;
        }

        start = at;
        while (at < s->len && !is_white(s->data[at]) && !is_delimiter(s->data[at]))
            at++;
        len = at - start;
        value = number_of(s, start, len);
        if (value >= 0) {
            push_number(&pair, value, start, len);
            continue;
        }
        if (token_is(s, start, len, "obj") || token_is(s, start, len, "R")) {
            const int object = s->data[start] == 'o';
            if (object)
                s->current = -1;
            if (pair.value[0] >= 0 && pair.value[1] >= 0) {
                keep_place(ctx, s, pair.at[0], pair.len[0], pair.value[0], object);
                if (object && pair.value[0] > s->limit)
                    s->current = (long)s->count - 1;
            }
            in_object |= object;
        } else if (token_is(s, start, len, "endobj")) {
            in_object = 0;
            s->current = -1;
        } else if (token_is(s, start, len, "stream")) {
            holds_encrypted(s);
            at = skip_stream(s, at);
        }
        forget_numbers(&pair);
    }
}

static int compare_places(const void *a, const void *b)
{
    const number_place *x = a;
    const number_place *y = b;
    return (x->value > y->value) - (x->value < y->value);
}

// Whether any object of the file has a number above the limit: a quick look
// at every "obj" before the file is read token by token. Most files have none.
static int has_stray_object(const scan_state *s)
{
    const unsigned char *p = s->data;
    const unsigned char *end = s->data + s->len;
    while ((p = find_word(p, end, "obj")) != NULL) {
        const unsigned char *q = p;
        const unsigned char *digits_end;
        int value = 0;
        p += 3;
        // Back over the blank, the generation, the blank, to the number.
        while (q > s->data && is_white(q[-1]))
            q--;
        while (q > s->data && q[-1] >= '0' && q[-1] <= '9')
            q--;
        while (q > s->data && is_white(q[-1]))
            q--;
        digits_end = q;
        while (q > s->data && q[-1] >= '0' && q[-1] <= '9' && digits_end - q < 12)
            q--;
        if (q == digits_end)
            continue;
        while (q < digits_end && value <= s->limit)
            value = value * 10 + (*q++ - '0');
        if (value > s->limit)
            return 1;
    }
    return 0;
}

fz_buffer *ky_stray_numbers_move(fz_context *ctx, const unsigned char *data, size_t len, int limit, int *keyless)
{
    scan_state s;
    fz_buffer *moved = NULL;
    int plain = 1;
    memset(&s, 0, sizeof s);
    s.data = data;
    s.len = len;
    s.limit = limit;
    s.current = -1;
    if (keyless)
        *keyless = 0;
    if (!ctx || !data || limit <= 0 || limit >= PDF_MAX_OBJECT_NUMBER || !has_stray_object(&s))
        return NULL;

    fz_var(s);
    fz_var(moved);
    fz_var(plain);
    fz_try(ctx)
    {
        size_t i;
        int next = 1;
        int moved_count = 0;
        s.used = fz_calloc(ctx, (size_t)limit / 8 + 1, 1);
        scan(ctx, &s);
        if (!s.refused && s.count > 0) {
            qsort(s.places, s.count, sizeof *s.places, compare_places);
            moved = fz_new_buffer_from_copied_data(ctx, data, len);
            // Each object above the limit takes the next number nothing in the
            // file uses, and every place of its old number (references
            // included) gets the new one. A number no object has is only
            // referred to, and stays: what it refers to stays missing.
            for (i = 0; i < s.count && moved;) {
                const int old = s.places[i].value;
                size_t k;
                int object = 0;
                for (k = i; k < s.count && s.places[k].value == old; k++) {
                    object |= s.places[k].object;
                    if (s.places[k].encrypted)
                        plain = 0;
                }
                if (!object) {
                    i = k;
                    continue;
                }
                while (next <= limit && is_used(&s, next))
                    next++;
                if (next > limit) {
                    fz_drop_buffer(ctx, moved);
                    moved = NULL;
                    break;
                }
                for (; i < k; i++) {
                    char digits[16];
                    const number_place *place = &s.places[i];
                    snprintf(digits, sizeof digits, "%0*d", place->len, next);
                    memcpy(moved->data + place->at, digits, (size_t)place->len);
                }
                next++;
                moved_count++;
            }
            if (moved && moved_count == 0) {
                fz_drop_buffer(ctx, moved);
                moved = NULL;
            }
        }
    }
    fz_always(ctx)
    {
        fz_free(ctx, s.places);
        fz_free(ctx, s.used);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, moved);
        moved = NULL;
    }
    if (moved && keyless)
        *keyless = plain;
    return moved;
}
