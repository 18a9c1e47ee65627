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

// Two numbers in a row, and where their digits stand.
typedef struct
{
    int value[2];
    size_t at[2], len[2];
} number_pair;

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
    // The file cannot be moved: it holds an object stream that cannot be
    // read here, or one that names a number above the limit.
    int refused;
    // What the object's dictionary being parsed says of its stream: it is
    // an object stream (/Type /ObjStm), compressed by /FlateDecode alone
    // (1), by anything else (2) or not at all (0), with /DecodeParms.
    int objstm, objstm_filter, objstm_parms;
    // Where the data of the object streams begin (each compressed by
    // /FlateDecode alone); read once the file has been scanned.
    size_t *streams;
    size_t stream_count, stream_cap;
    // The place of the object being read when its number is above the
    // limit, else -1.
    long current;
    // The last two numbers read, for references.
    number_pair refs;
    // Where strings, stream data and comments stand, as pairs of offsets
    // (first, past the last).
    size_t *held;
    size_t held_count, held_cap;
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

// Bytes [first, past) are a string, a stream's data or a comment.
static void note_held(fz_context *ctx, scan_state *s, size_t first, size_t past)
{
    if (s->held_count == s->held_cap) {
        s->held_cap = s->held_cap ? s->held_cap * 2 : 64;
        s->held = fz_realloc_array(ctx, s->held, s->held_cap * 2, size_t);
    }
    s->held[2 * s->held_count] = first;
    s->held[2 * s->held_count + 1] = past;
    s->held_count++;
}

static int is_held(const scan_state *s, size_t at)
{
    size_t low = 0, high = s->held_count;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (s->held[2 * mid + 1] <= at)
            low = mid + 1;
        else if (s->held[2 * mid] > at)
            high = mid;
        else
            return 1;
    }
    return 0;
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

// The engine's tokens, as far as its repair tells them apart.
enum token_kind
{
    TOKEN_EOF,
    TOKEN_INT,
    TOKEN_NAME,
    TOKEN_STRING,
    TOKEN_OPEN_DICT,
    TOKEN_CLOSE_DICT,
    TOKEN_OPEN_ARRAY,
    TOKEN_CLOSE_ARRAY,
    TOKEN_ERROR,
    TOKEN_KEYWORD,
    TOKEN_OBJ,
    TOKEN_ENDOBJ,
    TOKEN_STREAM,
    TOKEN_ENDSTREAM,
    TOKEN_R,
    TOKEN_ID,
    TOKEN_OTHER
};

typedef struct
{
    enum token_kind kind;
    // Where the token's digits stand, for a number.
    size_t at, len;
    // A number's value: -1 when it is no object number (a sign, a number
    // past the engine's largest), -2 when it is negative.
    int value;
    // A number's value as a length, up to the file's.
    int64_t length;
} token;

static void forget_numbers(number_pair *pair)
{
    pair->value[0] = pair->value[1] = -1;
}

static void push_number(number_pair *pair, const token *t)
{
    pair->value[0] = pair->value[1];
    pair->at[0] = pair->at[1];
    pair->len[0] = pair->len[1];
    pair->value[1] = t->value;
    pair->at[1] = t->at;
    pair->len[1] = t->len;
}

static enum token_kind keyword_kind(const scan_state *s, size_t at, size_t len)
{
    size_t i;
    if (token_is(s, at, len, "R"))
        return TOKEN_R;
    if (token_is(s, at, len, "obj"))
        return TOKEN_OBJ;
    if (token_is(s, at, len, "endobj"))
        return TOKEN_ENDOBJ;
    if (token_is(s, at, len, "stream"))
        return TOKEN_STREAM;
    if (token_is(s, at, len, "endstream"))
        return TOKEN_ENDSTREAM;
    if (token_is(s, at, len, "ID"))
        return TOKEN_ID;
    // The engine takes a word with a byte it cannot print for an error.
    for (i = 0; i < len; i++)
        if (s->data[at + i] < ' ' || s->data[at + i] > '~')
            return TOKEN_ERROR;
    return TOKEN_KEYWORD;
}

// A token that starts as a number, read as the engine reads it: digits alone
// (after one sign) are an integer, read up to a minus sign within them and
// wrapped as the engine's int wraps; with a point, a real; with anything
// else, a word.
static void read_number(const scan_state *s, size_t start, size_t end, token *t)
{
    size_t i = start;
    uint32_t value = 0;
    int points = 0, bad = 0, negative = 0, cut = 0;
    int32_t engine;
    if (s->data[i] == '-') {
        negative = 1;
        while (i < end && s->data[i] == '-')
            i++;
    } else if (s->data[i] == '+') {
        i++;
    }
    t->at = i;
    t->len = 0;
    for (; i < end; i++) {
        const unsigned char c = s->data[i];
        if (c == '.')
            points++;
        else if (c == '-')
            cut = 1;
        else if (c < '0' || c > '9')
            bad = 1;
        else if (!cut) {
            value = value * 10u + (uint32_t)(c - '0');
            t->len = i + 1 - t->at;
        }
    }
    if (bad || points > 1) {
        t->kind = TOKEN_KEYWORD;
        return;
    }
    if (points) {
        t->kind = TOKEN_OTHER;
        return;
    }
    t->kind = TOKEN_INT;
    memcpy(&engine, &value, sizeof engine);
    t->length = negative || engine < 0 ? -1 : engine;
    if (t->len == 0 || (negative && value != 0) || engine < 0)
        t->value = t->len == 0 ? -1 : -2;
    else if (engine > PDF_MAX_OBJECT_NUMBER)
        t->value = -1;
    else
        t->value = engine;
}

// Reads the next token at *pos as the engine's lexer does; with strings off
// (the repair between objects), a string's opening is an error and its
// contents are read as tokens. Every "n g R" read on the way is noted.
static void lex(fz_context *ctx, scan_state *s, size_t *pos, int strings, token *t)
{
    size_t at = *pos;
    size_t start = at;
    t->kind = TOKEN_OTHER;
    t->value = -1;
    t->length = -1;
    for (;;) {
        if (at >= s->len) {
            t->kind = TOKEN_EOF;
            goto done;
        }
        if (is_white(s->data[at])) {
            at++;
        } else if (s->data[at] == '%') {
            const size_t comment = at;
            at = skip_line(s, at);
            note_held(ctx, s, comment, at);
        } else {
            break;
        }
    }
    start = at;
    switch (s->data[at]) {
    case '/':
        at++;
        while (at < s->len && !is_white(s->data[at]) && !is_delimiter(s->data[at]))
            at++;
        t->kind = TOKEN_NAME;
        break;
    case '(':
        if (!strings) {
            t->kind = TOKEN_ERROR;
            at++;
            holds_encrypted(s);
            break;
        }
        at = skip_string(s, at);
        // A string the file ends in is an error to the engine.
        t->kind = at >= s->len && s->data[s->len - 1] != ')' ? TOKEN_ERROR : TOKEN_STRING;
        holds_encrypted(s);
        note_held(ctx, s, start, at);
        break;
    case ')':
        t->kind = TOKEN_ERROR;
        at++;
        break;
    case '<':
        if (at + 1 < s->len && s->data[at + 1] == '<') {
            t->kind = TOKEN_OPEN_DICT;
            at += 2;
            break;
        }
        holds_encrypted(s);
        if (!strings) {
            t->kind = TOKEN_ERROR;
            at++;
            break;
        }
        {
            const unsigned char *close = memchr(s->data + at, '>', s->len - at);
            t->kind = close ? TOKEN_STRING : TOKEN_ERROR;
            at = close ? (size_t)(close - s->data) + 1 : s->len;
            note_held(ctx, s, start, at);
        }
        break;
    case '>':
        if (at + 1 < s->len && s->data[at + 1] == '>') {
            t->kind = TOKEN_CLOSE_DICT;
            at += 2;
        } else {
            t->kind = TOKEN_ERROR;
            at++;
        }
        break;
    case '[':
        t->kind = TOKEN_OPEN_ARRAY;
        at++;
        break;
    case ']':
        t->kind = TOKEN_CLOSE_ARRAY;
        at++;
        break;
    case '{':
    case '}':
        at++;
        break;
    default:
        while (at < s->len && !is_white(s->data[at]) && !is_delimiter(s->data[at]))
            at++;
        if (strchr("+-.0123456789", s->data[start]))
            read_number(s, start, at, t);
        else
            t->kind = keyword_kind(s, start, at - start);
        break;
    }
done:
    *pos = at;
    if (t->kind != TOKEN_INT) {
        t->at = start;
        t->len = at - start;
    }
    // References, wherever they are read.
    if (t->kind == TOKEN_INT)
        push_number(&s->refs, t);
    else if (t->kind == TOKEN_R && s->refs.value[0] >= 0 && s->refs.value[1] >= 0) {
        keep_place(ctx, s, s->refs.at[0], s->refs.len[0], s->refs.value[0], 0);
        forget_numbers(&s->refs);
    } else
        forget_numbers(&s->refs);
    if (t->kind == TOKEN_ENDOBJ)
        s->current = -1;
}

enum parse_result
{
    PARSED,
    PARSE_ERROR,
    // An error at the end of the file.
    PARSE_EOF
};

// Where a dictionary or an array being parsed stands.
typedef struct
{
    char dict;
    // A dictionary: 0 a key next, 1 a value next, 2 after a number, 3 after
    // two. An array: the numbers read in a row, up to two.
    char state;
    // A dictionary's key being read is /Length (1), /Type (2), /Filter (3)
    // or /DecodeParms (4).
    char length;
} parse_frame;

// Parses a dictionary whose "<<" was read, as the engine's parser does, down
// through what it holds; *pos is left where the engine's parse ends, on
// success or not. The outer dictionary's direct /Length goes to length.
static enum parse_result parse_dict(fz_context *ctx, scan_state *s, size_t *pos, int64_t *length)
{
    // Most dictionaries nest a few deep: the frames go on the heap beyond.
    parse_frame frames[16];
    parse_frame *stack = frames;
    size_t depth = 0, cap = sizeof frames / sizeof *frames;
    enum parse_result result = PARSED;
    int64_t number = -1;
    token t;
    fz_var(stack);
    fz_try(ctx)
    {
        stack[0].dict = 1;
        stack[0].state = 0;
        stack[0].length = 0;
        depth = 1;
        while (depth > 0) {
            parse_frame *top = &stack[depth - 1];
            int open = 0;
            lex(ctx, s, pos, 1, &t);
            if (t.kind == TOKEN_EOF) {
                result = PARSE_EOF;
                break;
            }
        again:
            if (top->dict) {
                switch (top->state) {
                case 0:
                    if (t.kind == TOKEN_CLOSE_DICT || t.kind == TOKEN_ID) {
                        depth--;
                        continue;
                    }
                    if (t.kind != TOKEN_NAME) {
                        result = PARSE_ERROR;
                        break;
                    }
                    top->length = token_is(s, t.at + 1, t.len - 1, "Length")        ? 1
                                : token_is(s, t.at + 1, t.len - 1, "Type")        ? 2
                                : token_is(s, t.at + 1, t.len - 1, "Filter")      ? 3
                                : token_is(s, t.at + 1, t.len - 1, "DecodeParms") ? 4
                                                                                  : 0;
                    top->state = 1;
                    continue;
                case 1:
                    top->state = 0;
                    // Only an object's own dictionary makes it an object
                    // stream to the engine, by its /Type.
                    if (depth == 1 && length) {
                        if (top->length == 2)
                            s->objstm = t.kind == TOKEN_NAME && token_is(s, t.at + 1, t.len - 1, "ObjStm");
                        else if (top->length == 3)
                            s->objstm_filter = t.kind == TOKEN_NAME && (token_is(s, t.at + 1, t.len - 1, "FlateDecode")
                                                                        || token_is(s, t.at + 1, t.len - 1, "Fl"))
                                                 ? 1
                                                 : 2;
                        else if (top->length == 4)
                            s->objstm_parms = 1;
                    }
                    if (t.kind == TOKEN_OPEN_ARRAY || t.kind == TOKEN_OPEN_DICT)
                        open = 1;
                    else if (t.kind == TOKEN_INT) {
                        number = t.length;
                        top->state = 2;
                    }
                    break;
                case 2:
                    if (t.kind == TOKEN_CLOSE_DICT || t.kind == TOKEN_NAME || t.kind == TOKEN_ID) {
                        if (top->length == 1 && depth == 1 && length)
                            *length = number;
                        top->state = 0;
                        goto again;
                    }
                    top->state = t.kind == TOKEN_INT ? 3 : 0;
                    continue;
                default:
                    top->state = 0;
                    continue;
                }
                if (result != PARSED)
                    break;
            } else {
                if (t.kind == TOKEN_CLOSE_ARRAY) {
                    depth--;
                    continue;
                }
                if (t.kind == TOKEN_INT) {
                    top->state = top->state < 2 ? top->state + 1 : 2;
                    continue;
                }
                if (t.kind == TOKEN_R) {
                    if (top->state != 2) {
                        result = PARSE_ERROR;
                        break;
                    }
                    top->state = 0;
                    continue;
                }
                top->state = 0;
                open = t.kind == TOKEN_OPEN_ARRAY || t.kind == TOKEN_OPEN_DICT;
            }
            if (open) {
                if (depth == cap) {
                    parse_frame *more = fz_malloc_array(ctx, cap * 2, parse_frame);
                    memcpy(more, stack, cap * sizeof *stack);
                    if (stack != frames)
                        fz_free(ctx, stack);
                    stack = more;
                    cap *= 2;
                }
                stack[depth].dict = t.kind == TOKEN_OPEN_DICT;
                stack[depth].state = 0;
                stack[depth].length = 0;
                depth++;
            }
        }
    }
    fz_always(ctx)
    {
        if (stack != frames)
            fz_free(ctx, stack);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    if (result == PARSE_ERROR && *pos >= s->len)
        result = PARSE_EOF;
    return result;
}

// The data of an object stream begins at `data`: its objects' numbers and
// references cannot be seen in the file's bytes, so it is read once the scan
// is done (see read_object_streams). One compressed otherwise than by
// /FlateDecode alone is not read here, and the file is left as it is.
static void keep_object_stream(fz_context *ctx, scan_state *s, size_t data, int filter)
{
    if (filter != 1) {
        s->refused = 1;
        return;
    }
    if (s->stream_count == s->stream_cap) {
        s->stream_cap = s->stream_cap ? s->stream_cap * 2 : 8;
        s->streams = fz_realloc_array(ctx, s->streams, s->stream_cap, size_t);
    }
    s->streams[s->stream_count++] = data;
}

// Reads an object whose "n g obj" was read, as the engine's repair does: its
// first token, in full when it is a dictionary, then tokens (strings read as
// strings) up to a stream, "endobj", an error or a number, which is where
// the repair goes back to reading between objects. A stream's data is passed
// by its /Length when "endstream" stands there, else up to the first
// "endstream". The token the repair goes on with is left in t; 0 when the
// repair reads no further.
static int read_object(fz_context *ctx, scan_state *s, size_t *pos, token *t)
{
    int64_t length = 0;
    int objstm = 0;
    lex(ctx, s, pos, 1, t);
    if (t->kind == TOKEN_EOF)
        return 0;
    if (t->kind == TOKEN_OPEN_DICT) {
        s->objstm = s->objstm_filter = s->objstm_parms = 0;
        const enum parse_result parsed = parse_dict(ctx, s, pos, &length);
        if (parsed == PARSE_EOF)
            return 0;
        if (parsed == PARSE_ERROR)
            length = 0;
        t->kind = TOKEN_OTHER;
        objstm = s->objstm;
    }
    while (t->kind != TOKEN_STREAM && t->kind != TOKEN_ENDOBJ && t->kind != TOKEN_ERROR
           && t->kind != TOKEN_EOF && t->kind != TOKEN_INT)
        lex(ctx, s, pos, 1, t);
    if (t->kind == TOKEN_STREAM) {
        size_t data = *pos;
        holds_encrypted(s);
        if (data < s->len) {
            if (s->data[data++] == '\r' && data < s->len && s->data[data] == '\n')
                data++;
        }
        if (objstm)
            keep_object_stream(ctx, s, data, s->objstm_parms ? 2 : s->objstm_filter);
        if (length > 0) {
            size_t after = length < (int64_t)(s->len - data) ? data + (size_t)length : s->len;
            lex(ctx, s, &after, 1, t);
            if (t->kind == TOKEN_ENDSTREAM)
                *pos = after;
        }
        if (length <= 0 || t->kind != TOKEN_ENDSTREAM) {
            static const char end[] = "endstream";
            const unsigned char *found = find_word(s->data + data, s->data + s->len, end);
            *pos = found ? (size_t)(found - s->data) + sizeof end - 1 : s->len;
        }
        note_held(ctx, s, data, *pos);
        lex(ctx, s, pos, 1, t);
        if (t->kind == TOKEN_ENDOBJ)
            lex(ctx, s, pos, 1, t);
    }
    return 1;
}

// Where the engine's repair starts reading: past "%PDF-x.y" when it stands in
// the first kilobyte, then past blanks and percent signs.
static size_t repair_start(const scan_state *s)
{
    const size_t n = s->len < 1024 ? s->len : 1024;
    size_t at = 0, j;
    for (j = 0; n >= 4 && j < n - 4; j++) {
        if (memcmp(s->data + j, "%PDF", 4) == 0) {
            at = j + 8;
            break;
        }
    }
    while (at < s->len && (s->data[at] == ' ' || s->data[at] == '%'))
        at++;
    return at;
}

// Reads the file as the engine's repair does, to find what it takes for
// objects: between objects, strings are not strings and a dictionary is read
// whole; the two numbers before each "obj" are the object's, the first of them
// its number. References are noted wherever they are read.
static void scan(fz_context *ctx, scan_state *s)
{
    number_pair pair;
    size_t pos = repair_start(s);
    token t;
    note_held(ctx, s, 0, pos);
    forget_numbers(&pair);
    forget_numbers(&s->refs);
    while (!s->refused) {
        lex(ctx, s, &pos, 0, &t);
    again:
        if (s->refused || t.kind == TOKEN_EOF)
            break;
        if (t.kind == TOKEN_INT) {
            if (t.value == -2)
                forget_numbers(&pair);
            else
                push_number(&pair, &t);
        } else if (t.kind == TOKEN_OBJ) {
            s->current = -1;
            if (pair.value[0] >= 0 && pair.value[1] >= 0) {
                keep_place(ctx, s, pair.at[0], pair.len[0], pair.value[0], 1);
                if (pair.value[0] > s->limit)
                    s->current = (long)s->count - 1;
            }
            if (!read_object(ctx, s, &pos, &t))
                break;
            goto again;
        } else if (t.kind == TOKEN_OPEN_DICT) {
            if (parse_dict(ctx, s, &pos, NULL) == PARSE_EOF)
                break;
        } else
            forget_numbers(&pair);
    }
}

// Marks every number the file's digits spell, wherever they stand, as used:
// a moved object must not take a number the engine reads for an object of its
// own somewhere the scan above reads differently (a damaged file gives plenty
// of such places). The number is taken as the engine's integers wrap, too.
static void mark_all_digits(scan_state *s)
{
    size_t i = 0;
    while (i < s->len) {
        uint32_t value = 0;
        int32_t engine;
        if (s->data[i] < '0' || s->data[i] > '9') {
            i++;
            continue;
        }
        for (; i < s->len && s->data[i] >= '0' && s->data[i] <= '9'; i++)
            value = value * 10u + (uint32_t)(s->data[i] - '0');
        memcpy(&engine, &value, sizeof engine);
        if (engine >= 0)
            mark_used(s, engine);
    }
}

static int compare_places(const void *a, const void *b)
{
    const number_place *x = a;
    const number_place *y = b;
    return (x->value > y->value) - (x->value < y->value);
}

// The number before the "obj" at p, back over the generation and the blanks
// as far as a token is looked for, read as the engine reads numbers; false
// when no number stands there. Numbers with more leading zeros than that
// reach are left to the engine.
static int number_before_obj(const scan_state *s, const unsigned char *p, token *t)
{
    enum { REACH = 64 };
    const unsigned char *q = p;
    const unsigned char *number_end;
    const unsigned char *after = p + 3;
    while (q > s->data && is_white(q[-1]) && after - q < REACH)
        q--;
    while (q > s->data && !is_white(q[-1]) && !is_delimiter(q[-1]) && after - q < 2 * REACH)
        q--;
    while (q > s->data && is_white(q[-1]) && after - q < 3 * REACH)
        q--;
    number_end = q;
    while (q > s->data && !is_white(q[-1]) && !is_delimiter(q[-1]) && number_end - q < REACH)
        q--;
    if (q == number_end || !strchr("+-.0123456789", *q))
        return 0;
    read_number(s, (size_t)(q - s->data), (size_t)(number_end - s->data), t);
    return t->kind == TOKEN_INT;
}

// Whether any object of the file has a number above the limit: a quick look
// at every "obj" before the file is read token by token. Most files have none.
static int has_stray_object(const scan_state *s)
{
    const unsigned char *p = s->data;
    const unsigned char *end = s->data + s->len;
    while ((p = find_word(p, end, "obj")) != NULL) {
        token t;
        if (number_before_obj(s, p, &t) && t.value > s->limit)
            return 1;
        p += 3;
    }
    return 0;
}

// A number read in an object stream: one under the limit is used, and one
// that is about to move refuses the file (its reference could not move with
// it).
static void object_stream_number(scan_state *s, uint32_t value)
{
    int32_t engine;
    number_place key;
    memcpy(&engine, &value, sizeof engine);
    if (engine < 0)
        return;
    if (engine <= s->limit) {
        mark_used(s, engine);
        return;
    }
    key.value = engine;
    if (bsearch(&key, s->places, s->count, sizeof *s->places, compare_places))
        s->refused = 1;
}

// Reads the object streams as the engine's inflation gives them, and takes
// every number their digits spell as mark_all_digits does for the file: the
// objects they hold and the numbers they refer to. The decompressed data of
// a file is read up to a budget, past which the file is left as it is, as is
// a file that may be encrypted (its streams cannot be read here). The places
// are sorted by number.
static void read_object_streams(fz_context *ctx, scan_state *s)
{
    enum { BUDGET = 32 << 20, CHUNK = 64 << 10 };
    size_t total = 0, i;
    unsigned char *chunk = NULL;
    fz_stream *raw = NULL, *inflated = NULL;
    if (s->stream_count == 0 || s->refused)
        return;
    if (find_word(s->data, s->data + s->len, "/Encrypt")) {
        s->refused = 1;
        return;
    }
    fz_var(raw);
    fz_var(inflated);
    fz_var(chunk);
    fz_try(ctx)
    {
        chunk = fz_malloc(ctx, CHUNK);
        for (i = 0; i < s->stream_count && !s->refused; i++) {
            uint32_t value = 0;
            int digits = 0;
            size_t n;
            // The whole rest of the file: the inflation stops where the
            // stream's own end says, which is where the engine's does
            // whatever /Length says.
            raw = fz_open_memory(ctx, s->data + s->streams[i], s->len - s->streams[i]);
            inflated = fz_open_flated(ctx, raw, 15);
            while (!s->refused && (n = fz_read(ctx, inflated, chunk, CHUNK)) > 0) {
                size_t k;
                total += n;
                if (total > BUDGET) {
                    s->refused = 1;
                    break;
                }
                for (k = 0; k < n; k++) {
                    if (chunk[k] >= '0' && chunk[k] <= '9') {
                        value = value * 10u + (uint32_t)(chunk[k] - '0');
                        digits = 1;
                    } else if (digits) {
                        object_stream_number(s, value);
                        value = 0;
                        digits = 0;
                    }
                }
            }
            if (digits)
                object_stream_number(s, value);
            fz_drop_stream(ctx, inflated);
            inflated = NULL;
            fz_drop_stream(ctx, raw);
            raw = NULL;
        }
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, inflated);
        fz_drop_stream(ctx, raw);
        fz_free(ctx, chunk);
    }
    fz_catch(ctx)
        s->refused = 1;
}

static int compare_offsets(const void *a, const void *b)
{
    const size_t *x = a;
    const size_t *y = b;
    return (x[0] > y[0]) - (x[0] < y[0]);
}

// Every "n g obj" with n above the limit that stands outside a string, stream
// data or a comment is moved too, though the scan above did not read it as an
// object: where the engine's reading of a damaged file parts from the scan's
// (a parse given up deep in nested arrays, for one), it may well take it for
// one. Moving the digits of a number the engine passes over changes nothing
// it reads.
static void keep_unread_objects(fz_context *ctx, scan_state *s)
{
    const unsigned char *p = s->data;
    const unsigned char *end = s->data + s->len;
    qsort(s->held, s->held_count, 2 * sizeof *s->held, compare_offsets);
    while ((p = find_word(p, end, "obj")) != NULL) {
        token t;
        size_t k;
        int known = 0;
        if (number_before_obj(s, p, &t) && t.value > s->limit && !is_held(s, t.at)) {
            for (k = 0; k < s->count && !known; k++)
                known = s->places[k].at == t.at;
            if (!known) {
                // What it holds is not known: it may hold strings.
                keep_place(ctx, s, t.at, t.len, t.value, 1);
                s->places[s->count - 1].encrypted = 1;
            }
        }
        p += 3;
    }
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
        if (!s.refused)
            keep_unread_objects(ctx, &s);
        if (!s.refused && s.count > 0) {
            qsort(s.places, s.count, sizeof *s.places, compare_places);
            read_object_streams(ctx, &s);
        }
        if (!s.refused && s.count > 0) {
            mark_all_digits(&s);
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
                    const int written = snprintf(digits, sizeof digits, "%d", next);
                    // A number is never wider than the one it replaces: the
                    // old one is above the limit, with any leading zeros.
                    memset(moved->data + place->at, '0', (size_t)place->len);
                    memcpy(moved->data + place->at + place->len - written, digits, (size_t)written);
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
        fz_free(ctx, s.held);
        fz_free(ctx, s.streams);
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
