/*
 * Splits PDF content into tokens and works out which byte ranges must go to remove the stamp
 * blocks of one kind. A loop pulls tokens from a lexer, gathers operands until an operator
 * arrives, and lets BDC, BMC and EMC drive a nesting depth that tells where a block opens and
 * closes. Closing a block turns its position and the names it used into spans and names in the
 * caller's rv_stamp_cuts, which must be zeroed beforehand because results are appended. The spans
 * are then applied to the same bytes they were found in, and the cuts are dropped last.
 */
#include "rv_stamp_scan.h"

#include <string.h>

enum { TOK_EOF, TOK_NAME, TOK_WORD, TOK_STRING, TOK_HEX, TOK_DICT_OPEN, TOK_DICT_CLOSE, TOK_OTHER };

/* Half-open byte range [start, end) in the stream, delimiters included: a name keeps its slash, so
   comparisons are written as "/Artifact". */
typedef struct { int type; size_t start, end; } token;

typedef struct
{
	const unsigned char *data;
	size_t len;
	size_t pos;
} lexer;

/* A zero byte counts as white space, so it separates tokens and cannot occur inside a name or a
   word. */
static int is_white(int c)
{
	return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

static int is_delim(int c)
{
	return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
		c == '{' || c == '}' || c == '/' || c == '%';
}

static int is_regular(int c)
{
	return !is_white(c) && !is_delim(c);
}

/* Reads one token from lx->pos and leaves pos at its end. Except at the end of the data each call
   consumes at least one byte, a stray bracket included, so loops that run until TOK_EOF terminate.
   Unclosed strings and hex strings run to the end of the data. */
static void next_token(lexer *lx, token *tok)
{
	const unsigned char *d = lx->data;
	size_t n = lx->len;
	size_t p = lx->pos;

	/* White space and comments can alternate, so both are skipped in turn until neither is found. */
	for (;;)
	{
		while (p < n && is_white(d[p]))
			++p;
		if (p < n && d[p] == '%')
		{
			while (p < n && d[p] != '\r' && d[p] != '\n')
				++p;
			continue;
		}
		break;
	}
	tok->start = p;
	if (p >= n)
	{
		tok->type = TOK_EOF;
		tok->end = p;
		lx->pos = p;
		return;
	}
	switch (d[p])
	{
	case '/':
		tok->type = TOK_NAME;
		for (++p; p < n && is_regular(d[p]); ++p)
			;
		break;
	case '(':
	{
		/* Nested parentheses need no escape: "(a(b)c)" goes to depth 2, back to 1 after b, and
		   ends at the last bracket. A backslash skips the byte after it, so "\)" does not close
		   anything. */
		int depth = 0;
		tok->type = TOK_STRING;
		for (; p < n; ++p)
		{
			if (d[p] == '\\')
				++p;
			else if (d[p] == '(')
				++depth;
			else if (d[p] == ')' && --depth == 0)
			{
				++p;
				break;
			}
		}
		/* A backslash as the last byte moves p one past n: with n = 5 and the backslash at 4, p
		   ends at 6. */
		if (p > n)
			p = n;
		break;
	}
	case '<':
		if (p + 1 < n && d[p + 1] == '<')
		{
			tok->type = TOK_DICT_OPEN;
			p += 2;
		}
		else
		{
			tok->type = TOK_HEX;
			while (p < n && d[p] != '>')
				++p;
			if (p < n)
				++p;
		}
		break;
	case '>':
		if (p + 1 < n && d[p + 1] == '>')
		{
			tok->type = TOK_DICT_CLOSE;
			p += 2;
		}
		else
		{
			tok->type = TOK_OTHER;
			++p;
		}
		break;
	case '[': case ']': case '{': case '}': case ')':
		tok->type = TOK_OTHER;
		++p;
		break;
	default:
		tok->type = TOK_WORD;
		while (p < n && is_regular(d[p]))
			++p;
		break;
	}
	tok->end = p;
	lx->pos = p;
}

static int tok_is(const lexer *lx, const token *tok, const char *text)
{
	size_t len = strlen(text);
	return tok->end - tok->start == len && !memcmp(lx->data + tok->start, text, len);
}

/* Stops at the first byte that is not a digit, so a sign or a name gives 0, which
   skip_inline_image treats as an unknown size. */
static int tok_int(const lexer *lx, const token *tok)
{
	int v = 0;
	size_t i;
	for (i = tok->start; i < tok->end && lx->data[i] >= '0' && lx->data[i] <= '9'; ++i)
		v = v * 10 + (lx->data[i] - '0');
	return v;
}

/* Whether "EI" stands at p as an operator: after white space, before white space,
 * a delimiter or the end. */
static int ends_inline_image(const unsigned char *d, size_t n, size_t p)
{
	return p + 2 <= n && d[p] == 'E' && d[p + 1] == 'I' && p > 0 && is_white(d[p - 1]) &&
		(p + 2 == n || !is_regular(d[p + 2]));
}

/* Skips an inline image after its BI operator: the dictionary up to ID, the
 * binary data and the closing EI. Unfiltered data of a known size are stepped
 * over by their length, so no byte of them is read as an operator. */
static void skip_inline_image(lexer *lx)
{
	int w = 0, h = 0, bpc = 8, comps = 0, filtered = 0, mask = 0;
	token tok, key = { TOK_EOF, 0, 0 };
	size_t p;

	for (;;)
	{
		next_token(lx, &tok);
		if (tok.type == TOK_EOF)
			return;
		if (tok.type == TOK_WORD && tok_is(lx, &tok, "ID"))
			break;
		/* Names can be keys or values. One that comes while no key is pending is a key; the next
		   token is its value, so in "/CS /G" the second name does not start a new pair. */
		if (tok.type == TOK_NAME && key.type != TOK_NAME)
		{
			key = tok;
			continue;
		}
		if (key.type == TOK_NAME)
		{
			if (tok_is(lx, &key, "/W") || tok_is(lx, &key, "/Width"))
				w = tok_int(lx, &tok);
			else if (tok_is(lx, &key, "/H") || tok_is(lx, &key, "/Height"))
				h = tok_int(lx, &tok);
			else if (tok_is(lx, &key, "/BPC") || tok_is(lx, &key, "/BitsPerComponent"))
				bpc = tok_int(lx, &tok);
			else if (tok_is(lx, &key, "/F") || tok_is(lx, &key, "/Filter"))
				filtered = 1;
			else if (tok_is(lx, &key, "/IM") || tok_is(lx, &key, "/ImageMask"))
				mask = tok_is(lx, &tok, "true");
			else if (tok_is(lx, &key, "/CS") || tok_is(lx, &key, "/ColorSpace"))
			{
				/* An array such as "[/Indexed /DeviceRGB ...]" shows up here as its opening
				   bracket and counts as one component, a palette index per pixel. Any other
				   unknown colour space leaves comps at 0, and the data are then searched for EI
				   instead of measured. */
				if (tok_is(lx, &tok, "/G") || tok_is(lx, &tok, "/DeviceGray"))
					comps = 1;
				else if (tok_is(lx, &tok, "/RGB") || tok_is(lx, &tok, "/DeviceRGB"))
					comps = 3;
				else if (tok_is(lx, &tok, "/CMYK") || tok_is(lx, &tok, "/DeviceCMYK"))
					comps = 4;
				else if (tok_is(lx, &tok, "/I") || tok_is(lx, &tok, "/Indexed") || tok.type == TOK_OTHER)
					comps = 1;
			}
			/* An array value ends at its closing bracket; other values are one token. */
			if (tok.type == TOK_OTHER && lx->data[tok.start] == '[')
			{
				do
					next_token(lx, &tok);
				while (tok.type != TOK_EOF && !(tok.type == TOK_OTHER && lx->data[tok.start] == ']'));
			}
			key.type = TOK_EOF;
		}
	}

	/* One white-space byte separates ID from the data. */
	p = lx->pos + 1;
	/* Applied after the whole dictionary is read, so it overrides depth and colour space whatever
	   the order of the keys. */
	if (mask)
	{
		comps = 1;
		bpc = 1;
	}
	if (!filtered && comps > 0 && w > 0 && h > 0 && bpc > 0)
	{
		/* Rows are padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, (30 + 7)
		   / 8 = 4 bytes, so 5 rows take 20 bytes. */
		size_t size = ((size_t)w * comps * bpc + 7) / 8 * (size_t)h;
		if (p + size <= lx->len)
		{
			size_t q = p + size;
			while (q < lx->len && is_white(lx->data[q]))
				++q;
			/* The computed length is accepted when EI really follows it. If not, the search below
			   starts again at the first data byte. */
			if (q + 2 <= lx->len && lx->data[q] == 'E' && lx->data[q + 1] == 'I' &&
				(q + 2 == lx->len || !is_regular(lx->data[q + 2])))
			{
				lx->pos = q + 2;
				return;
			}
		}
	}
	for (; p < lx->len; ++p)
		if (ends_inline_image(lx->data, lx->len, p))
		{
			lx->pos = p + 2;
			return;
		}
	/* Without an EI the rest of the stream counts as image data, and the next token is TOK_EOF. */
	lx->pos = lx->len;
}

/* One Do or gs call inside the open block. start to end covers the operand name and the operator,
   so "/Fm0 Do" can be cut as a unit; is_do tells the two operators apart for finish_block. */
typedef struct
{
	size_t start, end;
	size_t name_start, name_end;   /* the operand name, without its slash */
	int is_do;
} used_name;

typedef struct
{
	used_name *items;
	int count, cap;
} used_list;

/* The capacity is updated after the reallocation succeeds, so if it raises, the list still
   describes valid memory for the caller to free. */
static void push_used(fz_context *ctx, used_list *list, used_name item)
{
	if (list->count == list->cap)
	{
		int cap = list->cap ? list->cap * 2 : 8;
		list->items = fz_realloc_array(ctx, list->items, cap, used_name);
		list->cap = cap;
	}
	list->items[list->count++] = item;
}

/* Spans must arrive in ascending order, because a new one is compared with the last one alone.
   Touching or overlapping spans merge: [10, 20) followed by [20, 25) becomes [10, 25). Empty
   ranges are ignored, which is how the 0, 0 of a missing EMC drops out. */
static void push_span(fz_context *ctx, rv_stamp_cuts *cuts, size_t start, size_t end)
{
	if (end <= start)
		return;
	if (cuts->span_count > 0 && cuts->spans[cuts->span_count - 1].end >= start)
	{
		if (cuts->spans[cuts->span_count - 1].end < end)
			cuts->spans[cuts->span_count - 1].end = end;
		return;
	}
	if (cuts->span_count == cuts->span_cap)
	{
		int cap = cuts->span_cap ? cuts->span_cap * 2 : 8;
		cuts->spans = fz_realloc_array(ctx, cuts->spans, cap, rv_stamp_span);
		cuts->span_cap = cap;
	}
	cuts->spans[cuts->span_count].start = start;
	cuts->spans[cuts->span_count].end = end;
	cuts->span_count++;
}

/* Stores a zero-terminated copy without the slash, once per name, so the list stays usable after
   the stream data are gone. */
static void push_name(fz_context *ctx, rv_stamp_cuts *cuts, const unsigned char *data, size_t start, size_t end)
{
	char *name;
	int i;
	for (i = 0; i < cuts->name_count; ++i)
		if (strlen(cuts->names[i]) == end - start && !memcmp(cuts->names[i], data + start, end - start))
			return;
	if (cuts->name_count == cuts->name_cap)
	{
		int cap = cuts->name_cap ? cuts->name_cap * 2 : 8;
		cuts->names = fz_realloc_array(ctx, cuts->names, cap, char *);
		cuts->name_cap = cap;
	}
	name = fz_malloc(ctx, end - start + 1);
	memcpy(name, data + start, end - start);
	name[end - start] = 0;
	cuts->names[cuts->name_count++] = name;
}

/* Records what removing one block cuts. emc_start is 0 with emc_end 0 when the
 * block was never closed. */
static void finish_block(fz_context *ctx, const lexer *lx, rv_stamp_cuts *cuts, used_list *used,
	size_t block_start, size_t bdc_end, size_t emc_start, size_t emc_end, int balanced)
{
	int i;
	cuts->block_count++;
	if (balanced)
	{
		size_t end = emc_end;
		/* Take the block's own line break along when the block starts a line. */
		if (block_start == 0 || is_white(lx->data[block_start - 1]))
		{
			/* White space before the block still separates its neighbours. A block directly after
			   another token keeps its line break, since cutting it from "Q/Artifact ... EMC",
			   newline, "BT" would leave "QBT". */
			if (end < lx->len && lx->data[end] == '\r')
				++end;
			if (end < lx->len && lx->data[end] == '\n')
				++end;
		}
		push_span(ctx, cuts, block_start, end);
		for (i = 0; i < used->count; ++i)
			push_name(ctx, cuts, lx->data, used->items[i].name_start, used->items[i].name_end);
	}
	else
	{
		/* The contents stay in the stream here, including any gs calls, so their names are not
		   recorded as used by the cut; only the Do names are. The ranges are pushed in stream
		   order, as push_span needs. */
		push_span(ctx, cuts, block_start, bdc_end);
		for (i = 0; i < used->count; ++i)
			if (used->items[i].is_do)
			{
				push_span(ctx, cuts, used->items[i].start, used->items[i].end);
				push_name(ctx, cuts, lx->data, used->items[i].name_start, used->items[i].name_end);
			}
		push_span(ctx, cuts, emc_start, emc_end);
	}
	used->count = 0;
}

/* Numbers and the keywords true, false and null are operands, not operators. */
static int is_operand_word(const lexer *lx, const token *tok)
{
	int c = lx->data[tok->start];
	return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
		tok_is(lx, tok, "true") || tok_is(lx, tok, "false") || tok_is(lx, tok, "null");
}

/* The operands collected since the last operator. */
typedef struct
{
	/* Top-level tokens seen. A dictionary counts once, by its opening "<<", so "/Artifact <</Type
	   /Pagination>>" gives 2. */
	int count;
	size_t first_start;
	token last;
	int first_is_artifact;
	int depth;
	/* Set by names at any depth inside a dictionary operand, whether they stand as key or value. */
	int watermark, header, attached;
} operands;

/* A dictionary that names both /Watermark and /Header is a watermark. /Attached rules out a
   header/footer but has no effect on a watermark. */
static int operands_kind(const operands *ops)
{
	if (!ops->first_is_artifact || ops->count < 2)
		return 0;
	if (ops->watermark)
		return RV_STAMP_WATERMARK;
	if (ops->header && !ops->attached)
		return RV_STAMP_HEADER_FOOTER;
	return 0;
}

void rv_stamp_find_cuts(fz_context *ctx, const unsigned char *data, size_t len, int kind, rv_stamp_cuts *cuts)
{
	lexer lx = { data, len, 0 };
	used_list used = { NULL, 0, 0 };
	operands ops;
	token tok;
	/* mc_depth counts all open marked content, and block_depth holds its value from just before
	   the stamp's BDC, or -1 outside a block. A stamp inside one BMC gets block_depth 1 and raises
	   mc_depth to 2; an inner BMC and its EMC go to 3 and back, and the EMC that returns to 1
	   closes the stamp. */
	int mc_depth = 0;
	int block_depth = -1;
	int q_level = 0, q_broken = 0;
	size_t block_start = 0, bdc_end = 0;

	memset(&ops, 0, sizeof ops);
	fz_try(ctx)
	{
		for (;;)
		{
			next_token(&lx, &tok);
			if (tok.type == TOK_EOF)
				break;
			/* Words inside a dictionary belong to it, so they are not run as operators even when
			   they look like one. */
			if (tok.type != TOK_WORD || ops.depth > 0 || is_operand_word(&lx, &tok))
			{
				/* An operand, or a part of a dictionary operand. */
				if (ops.depth == 0)
				{
					if (ops.count++ == 0)
					{
						ops.first_start = tok.start;
						ops.first_is_artifact = tok.type == TOK_NAME && tok_is(&lx, &tok, "/Artifact");
					}
					ops.last = tok;
				}
				if (tok.type == TOK_DICT_OPEN)
					ops.depth++;
				else if (tok.type == TOK_DICT_CLOSE && ops.depth > 0)
					ops.depth--;
				else if (tok.type == TOK_NAME && ops.depth > 0)
				{
					if (tok_is(&lx, &tok, "/Watermark"))
						ops.watermark = 1;
					else if (tok_is(&lx, &tok, "/Header") || tok_is(&lx, &tok, "/Footer"))
						ops.header = 1;
					else if (tok_is(&lx, &tok, "/Attached"))
						ops.attached = 1;
				}
				continue;
			}

			/* An operator. */
			if (tok_is(&lx, &tok, "BI"))
				skip_inline_image(&lx);
			else if (tok_is(&lx, &tok, "BDC") || tok_is(&lx, &tok, "BMC"))
			{
				/* While a block is open, another matching BDC is treated as plain nested content
				   and goes with the outer block, without being counted. */
				if (block_depth < 0 && tok_is(&lx, &tok, "BDC") && operands_kind(&ops) == kind)
				{
					block_depth = mc_depth;
					block_start = ops.first_start;
					bdc_end = tok.end;
					q_level = 0;
					q_broken = 0;
					used.count = 0;
				}
				mc_depth++;
			}
			else if (tok_is(&lx, &tok, "EMC"))
			{
				/* An EMC with nothing open is ignored, so the depth cannot go negative. */
				if (mc_depth > 0)
					mc_depth--;
				if (block_depth >= 0 && mc_depth == block_depth)
				{
					finish_block(ctx, &lx, cuts, &used, block_start, bdc_end, tok.start, tok.end,
						!q_broken && q_level == 0);
					block_depth = -1;
				}
			}
			else if (block_depth >= 0)
			{
				/* The final level is not enough: "Q q" ends at 0 but first pops a state saved
				   outside the block, so q_broken remembers the dip below zero. */
				if (tok_is(&lx, &tok, "q"))
					q_level++;
				else if (tok_is(&lx, &tok, "Q") && --q_level < 0)
					q_broken = 1;
				else if ((tok_is(&lx, &tok, "Do") || tok_is(&lx, &tok, "gs")) && ops.count > 0 &&
					ops.last.type == TOK_NAME)
				{
					used_name u;
					u.start = ops.last.start;
					u.end = tok.end;
					u.name_start = ops.last.start + 1;
					u.name_end = ops.last.end;
					u.is_do = tok_is(&lx, &tok, "Do");
					push_used(ctx, &used, u);
				}
			}
			/* Each operator consumes its operands, so the next one starts with an empty record. */
			memset(&ops, 0, sizeof ops);
		}
		/* The data ended inside a block. It is handled as unbalanced, and the zero EMC range adds
		   no span. */
		if (block_depth >= 0)
			finish_block(ctx, &lx, cuts, &used, block_start, bdc_end, 0, 0, 0);
	}
	fz_always(ctx)
		fz_free(ctx, used.items);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

int rv_stamp_count_blocks(fz_context *ctx, const unsigned char *data, size_t len, int kind)
{
	rv_stamp_cuts cuts;
	int count = 0;

	if (!rv_stamp_may_hold(data, len, kind))
		return 0;
	memset(&cuts, 0, sizeof cuts);
	fz_try(ctx)
	{
		rv_stamp_find_cuts(ctx, data, len, kind, &cuts);
		count = cuts.block_count;
	}
	fz_always(ctx)
		rv_stamp_drop_cuts(ctx, &cuts);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return count;
}

/* memchr is limited to the positions where the needle still fits: with len 10 and a needle of 4,
   starts 0 to 6. The memcmp therefore stays within the data. */
static int holds(const unsigned char *data, size_t len, const char *needle)
{
	size_t n = strlen(needle);
	size_t i;
	if (len < n)
		return 0;
	for (i = 0; i + n <= len; ++i)
	{
		const unsigned char *p = memchr(data + i, needle[0], len - n + 1 - i);
		if (!p)
			return 0;
		i = p - data;
		if (!memcmp(p, needle, n))
			return 1;
	}
	return 0;
}

/* A yes may come from bytes in a string or a comment, but a no is final, since the tokenised
   search needs these same byte sequences. Null data give 0. */
int rv_stamp_may_hold(const unsigned char *data, size_t len, int kind)
{
	if (!data || !holds(data, len, "/Artifact"))
		return 0;
	if (kind == RV_STAMP_WATERMARK)
		return holds(data, len, "/Watermark");
	return holds(data, len, "/Header") || holds(data, len, "/Footer");
}

fz_buffer *rv_stamp_apply_cuts(fz_context *ctx, const unsigned char *data, size_t len, const rv_stamp_cuts *cuts)
{
	fz_buffer *out = fz_new_buffer(ctx, len ? len : 1);
	size_t at = 0;
	int i;
	fz_try(ctx)
	{
		/* Copies the gaps between the spans: cutting [3, 5) and [8, 9) from 10 bytes keeps 0-3,
		   5-8 and 9-10. The spans must be sorted and apart, as start - at is unsigned. */
		for (i = 0; i < cuts->span_count; ++i)
		{
			fz_append_data(ctx, out, data + at, cuts->spans[i].start - at);
			at = cuts->spans[i].end;
		}
		fz_append_data(ctx, out, data + at, len - at);
	}
	fz_catch(ctx)
	{
		fz_drop_buffer(ctx, out);
		fz_rethrow(ctx);
	}
	return out;
}

/* Takes the name without its slash and searches the raw bytes, so a match inside a string or a
   comment also counts as a use. */
int rv_stamp_uses_name(const unsigned char *data, size_t len, const char *name)
{
	size_t n = strlen(name);
	size_t i;
	for (i = 0; i + n + 1 <= len; ++i)
	{
		const unsigned char *p = memchr(data + i, '/', len - i);
		if (!p)
			return 0;
		i = p - data;
		/* The byte after the name must end it, or "Fm1" would be found in "/Fm10". */
		if (i + n + 1 <= len && !memcmp(p + 1, name, n) && (i + n + 1 == len || !is_regular(p[n + 1])))
			return 1;
	}
	return 0;
}

void rv_stamp_cuts_add_name(fz_context *ctx, rv_stamp_cuts *cuts, const char *name)
{
	push_name(ctx, cuts, (const unsigned char *)name, 0, strlen(name));
}

/* Zeroing the structure leaves it ready for another search and makes a second drop harmless. */
void rv_stamp_drop_cuts(fz_context *ctx, rv_stamp_cuts *cuts)
{
	int i;
	for (i = 0; i < cuts->name_count; ++i)
		fz_free(ctx, cuts->names[i]);
	fz_free(ctx, cuts->names);
	fz_free(ctx, cuts->spans);
	memset(cuts, 0, sizeof *cuts);
}
