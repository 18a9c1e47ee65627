/*
 * Independent helpers for byte search, hex and bracket text, point rotation, outline printing and
 * file writing; they share no state. find_last_occurrence builds its table with rv_kmp_table and
 * then scans the data once from the front, remembering the latest match. Failures are told by
 * return value or printed, not raised as engine errors.
 */
#include "rv_text_utils.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* table[i] is the length of the longest proper border of the first i bytes, the place to resume
   after a mismatch at i: "abab" gives -1, 0, 0, 1. */
void rv_kmp_table(const unsigned char *pattern, int *table, int len)
{
	int i = 0, k = -1;

	if (len <= 0)
		return;
	table[0] = -1;
	while (i < len - 1)
	{
		if (k == -1 || pattern[i] == pattern[k])
		{
			i++;
			k++;
			table[i] = k;
		}
		else
			k = table[k];
	}
}

long long find_last_occurrence(const unsigned char *data, size_t len, const unsigned char *pattern,
                               size_t pattern_len)
{
	long long last = -1;
	int table_small[64];
	int *table = table_small;
	size_t i = 0;
	long long k = 0;

	if (!data || !pattern || len == 0 || pattern_len == 0 || pattern_len > len || pattern_len > 0x7fffffff)
		return -1;
	if (pattern_len > 64 && !(table = malloc(pattern_len * sizeof *table)))
		return -1;
	rv_kmp_table(pattern, table, (int)pattern_len);
	while (i < len)
	{
		/* k is tested for -1 first, since pattern[-1] must not be read. */
		if (k == -1 || data[i] == pattern[k])
		{
			i++;
			k++;
			if ((size_t)k == pattern_len)
			{
				last = (long long)(i - pattern_len);
				/* Go on from the longest proper border of the match. */
				k = table[k - 1];
				/* The table has no entry for a full match, so the last byte is compared again from
				   the shorter border. This finds overlaps: "abab" in "ababab" matches at 0,
				   resumes with i = 3 and k = 1, and matches again at 2. */
				i--;
			}
		}
		else
			k = table[k];
	}
	if (table != table_small)
		free(table);
	return last;
}

void rv_hex_upper(const char *text, char *out)
{
	static const char digits[] = "0123456789ABCDEF";
	size_t i, n = text ? strlen(text) : 0;

	for (i = 0; i < n; i++)
	{
		/* Without the cast, bytes from 0x80 up could be negative and index before the digits. */
		out[2 * i] = digits[(unsigned char)text[i] >> 4];
		out[2 * i + 1] = digits[(unsigned char)text[i] & 15];
	}
	out[2 * n] = 0;
}

char *rv_text_in_parentheses(const char *text)
{
	const char *open = text ? strchr(text, '(') : NULL;
	const char *close = open ? strchr(open + 1, ')') : NULL;
	char *inner;

	if (!close)
		return NULL;
	/* The distance counts the inner characters plus one for the terminator: "(bc)" needs 3 bytes. */
	inner = malloc((size_t)(close - open));
	if (!inner)
		return NULL;
	memcpy(inner, open + 1, (size_t)(close - open - 1));
	inner[close - open - 1] = 0;
	return inner;
}

void rv_rotate_point(float x, float y, float cx, float cy, float angle, float *out_x, float *out_y)
{
	float a = angle * 3.14159265f / 180.0f;
	float c = cosf(a), s = sinf(a);

	*out_x = c * (x - cx) - s * (y - cy) + cx;
	*out_y = s * (x - cx) + c * (y - cy) + cy;
}

static void print_outline_level(fz_context *ctx, fz_document *doc, fz_outline *entry, int level)
{
	/* Siblings are walked in the loop and children by recursion, so the stack grows with nesting
	   depth, not with the number of entries. */
	for (; entry; entry = entry->next)
	{
		printf("%*sTitle: %s, Page: %d, URI: %s\n", level * 4, "", entry->title ? entry->title : "",
		       fz_page_number_from_location(ctx, doc, entry->page) + 1, entry->uri ? entry->uri : "None");
		print_outline_level(ctx, doc, entry->down, level + 1);
	}
}

void rv_print_outline(fz_context *ctx, fz_document *doc)
{
	fz_outline *outline = NULL;

	fz_var(outline);
	fz_try(ctx)
	{
		outline = fz_load_outline(ctx, doc);
		if (!outline)
			printf("No outline found.\n");
		else
			print_outline_level(ctx, doc, outline, 0);
	}
	fz_always(ctx)
		fz_drop_outline(ctx, outline);
	fz_catch(ctx)
		fprintf(stderr, "reading the outline failed: %s\n", fz_caught_message(ctx));
}

void write_font_data_file(const unsigned char *data, size_t len, const char *path)
{
	FILE *file = path ? fopen(path, "wb") : NULL;
	size_t written;

	if (!file)
	{
		fprintf(stderr, "Failed to open file for writing: %s\n", path ? path : "");
		return;
	}
	written = len ? fwrite(data, 1, len, file) : 0;
	/* fclose comes first so that the file is closed even after a short write; it also flushes, so
	   a full disk may show up only here. */
	if (fclose(file) != 0 || written != len)
	{
		fprintf(stderr, "Failed to write entire font data to file\n");
		return;
	}
	printf("Font data successfully written to: %s\n", path);
}
