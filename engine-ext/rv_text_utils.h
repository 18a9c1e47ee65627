#ifndef RV_TEXT_UTILS_H
#define RV_TEXT_UTILS_H

// Small text and geometry helpers of the engine-side layer.

#include <mupdf/fitz.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The Knuth-Morris-Pratt failure table of pattern (len entries, the first -1).
void rv_kmp_table(const unsigned char *pattern, int *table, int len);

// The start of the last occurrence of pattern in data; -1 when there is none,
// or when data or pattern is empty.
long long find_last_occurrence(const unsigned char *data, size_t len, const unsigned char *pattern,
                               size_t pattern_len);

// Each byte of text as two upper-case hex digits, zero-terminated in out (room
// for 2 × strlen(text) + 1 bytes).
void rv_hex_upper(const char *text, char *out);

// The characters between the first "(" and the next ")", in a new text the
// caller frees with free(); null when there is no such pair.
char *rv_text_in_parentheses(const char *text);

// (x, y) turned by angle degrees about (cx, cy), computed in single precision.
void rv_rotate_point(float x, float y, float cx, float cy, float angle, float *out_x, float *out_y);

// Prints the document's outline to standard output, one entry a line
// ("Title: %s, Page: %d, URI: %s"), indented four spaces a level.
void rv_print_outline(fz_context *ctx, fz_document *doc);

// Writes len bytes to path, reporting the outcome on standard output or error.
void write_font_data_file(const unsigned char *data, size_t len, const char *path);

#ifdef __cplusplus
}
#endif

#endif
