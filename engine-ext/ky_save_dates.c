/* localtime_r and tm_gmtoff */
#define _DEFAULT_SOURCE

#include "ky_save_dates.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Turns one moment into the date texts that PDF and XMP use and writes them into an open document.
   Stamping formats both texts first, sets the Info dictionary's ModDate, then loads the catalog's
   metadata packet, has its dates rewritten as plain text and stores the result back as the
   stream's data. The rewriting works on bytes, without an XML parser: one pass for each property
   name, each pass reading the output of the one before, and an added description for a date the
   packet lacks. A growable buffer carries the packet between passes and passes its ownership
   along. */
int ky_save_date_texts(int64_t when, char *pdf_date, size_t pdf_size, char *xmp_date, size_t xmp_size)
{
	time_t seconds = (time_t)when;
	struct tm local;
	long offset;
	char sign = '+';

	if (!localtime_r(&seconds, &local))
		return -1;
	/* Minutes east of UTC, negative to the west. The sign is split off so that the divisions below
	   work on a positive number: -12600 seconds give -210, then '-' and 210, written as 03 and 30. */
	offset = local.tm_gmtoff / 60;
	if (offset < 0)
	{
		sign = '-';
		offset = -offset;
	}
	if (pdf_date)
		snprintf(pdf_date, pdf_size, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900,
			local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60,
			offset % 60);
	if (xmp_date)
		snprintf(xmp_date, xmp_size, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
			local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60,
			offset % 60);
	return 0;
}

/* A text that grows as it is written; `failed` once an allocation failed. */
typedef struct
{
	/* Allocated with realloc and released by whoever holds the struct; null until the first byte
	   is appended. */
	char *data;
	size_t length;
	size_t capacity;
	int failed;
} text;

/* Keeps a zero byte after the text that length does not count. After a failed allocation every
   later call does nothing, so callers can append a whole series and test `failed` once at the end;
   the old block stays in `data` and must still be freed. */
static void append(text *out, const char *bytes, size_t length)
{
	if (out->failed || length == 0)
		return;
	if (out->length + length + 1 > out->capacity)
	{
		size_t capacity = out->capacity ? out->capacity : 256;
		char *grown;
		/* Doubles until text and zero byte fit: 300 bytes into an empty buffer need 301, so 256
		   becomes 512. */
		while (out->length + length + 1 > capacity)
			capacity *= 2;
		grown = realloc(out->data, capacity);
		if (!grown)
		{
			out->failed = 1;
			return;
		}
		out->data = grown;
		out->capacity = capacity;
	}
	memcpy(out->data + out->length, bytes, length);
	out->length += length;
	out->data[out->length] = 0;
}

static void append_text(text *out, const char *s)
{
	append(out, s, strlen(s));
}

/* Searches up to `end` instead of a zero byte, since the range may be part of a larger text. */
static const char *find(const char *from, const char *end, const char *needle)
{
	size_t n = strlen(needle);
	for (; from + n <= end; ++from)
		if (memcmp(from, needle, n) == 0)
			return from;
	return NULL;
}

static int is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/*
	The packet with every value of the property `qname` replaced by `date`:
	<qname>value</qname>, <qname/> and qname="value" (or 'value'). *found is
	set when the property was there.
*/
static text replace_values(const char *in, size_t length, const char *qname, const char *date, int *found)
{
	text out = { NULL, 0, 0, 0 };
	const char *end = in + length;
	/* Input before `done` is already in the output or replaced; `at` is where the search goes on.
	   Unchanged text is copied in one piece when the next value is found. */
	const char *done = in;
	const char *at = in;
	size_t n = strlen(qname);

	while ((at = find(at, end, qname)) != NULL)
	{
		const char *after = at + n;
		/* The character after the name must end it, so a longer name that merely starts with this
		   one is passed over. A closing tag has '/' before the name and is passed over too. */
		if (at > in && at[-1] == '<' && after < end && (*after == '>' || *after == '/' || is_space(*after)))
		{
			const char *close = memchr(after, '>', (size_t)(end - after));
			if (!close)
				break;
			if (close[-1] == '/')
			{
				/* <qname/> becomes an element with the date. */
				append(&out, done, (size_t)(after - done));
				append_text(&out, ">");
				append_text(&out, date);
				append_text(&out, "</");
				append_text(&out, qname);
				append_text(&out, ">");
				done = at = close + 1;
			}
			else
			{
				char closing[64];
				const char *value_end;
				snprintf(closing, sizeof closing, "</%s>", qname);
				value_end = find(close + 1, end, closing);
				if (!value_end)
					break;
				/* The start tag is copied with its attributes. The closing tag is left for the
				   next copy, as `done` stops in front of it. */
				append(&out, done, (size_t)(close + 1 - done));
				append_text(&out, date);
				done = value_end;
				at = value_end + strlen(closing);
			}
			*found = 1;
		}
		else if (at > in && is_space(at[-1]) && after + 1 < end && after[0] == '='
			&& (after[1] == '"' || after[1] == '\''))
		{
			/* The value ends at the same kind of quote that opened it, so the other kind may occur
			   inside. */
			const char *value_end = memchr(after + 2, after[1], (size_t)(end - after - 2));
			if (!value_end)
				break;
			append(&out, done, (size_t)(after + 2 - done));
			append_text(&out, date);
			done = value_end;
			at = value_end + 1;
			*found = 1;
		}
		else
		{
			at = after;
		}
	}
	/* Copies what is left, which is the whole packet when nothing matched or the rest after a
	   value without an end. */
	append(&out, done, (size_t)(end - done));
	return out;
}

/* Returns a malloc'd packet that the caller frees, or null when the input is empty, memory runs
   out, or there is neither a date to replace nor an RDF end tag to insert before. */
char *ky_save_xmp_with_dates(const char *xmp, size_t length, const char *date, size_t *out_length)
{
	static const char *const names[] = { "xmp:ModifyDate", "xap:ModifyDate", "xmp:MetadataDate", "xap:MetadataDate" };
	text current = { NULL, 0, 0, 0 };
	int missing_modify, missing_metadata;
	int found[4] = { 0, 0, 0, 0 };
	int i;

	append(&current, xmp, length);
	if (current.failed || !current.data)
	{
		free(current.data);
		return NULL;
	}
	for (i = 0; i < 4; ++i)
	{
		text next = replace_values(current.data, current.length, names[i], date, &found[i]);
		free(current.data);
		if (next.failed || !next.data)
		{
			free(next.data);
			return NULL;
		}
		current = next;
	}
	/* Either prefix counts as present, so a packet that uses only xap gets no second date under
	   xmp. */
	missing_modify = !found[0] && !found[1];
	missing_metadata = !found[2] && !found[3];
	if (missing_modify || missing_metadata)
	{
		const char *rdf_end = find(current.data, current.data + current.length, "</rdf:RDF>");
		text with = { NULL, 0, 0, 0 };
		if (!rdf_end)
		{
			int any = !missing_modify || !missing_metadata;
			if (!any)
			{
				free(current.data);
				return NULL;
			}
			*out_length = current.length;
			return current.data;
		}
		append(&with, current.data, (size_t)(rdf_end - current.data));
		/* The added element declares the xmp prefix itself, so it does not depend on what the
		   packet declares elsewhere. */
		append_text(&with, "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
		if (missing_modify)
		{
			append_text(&with, "<xmp:ModifyDate>");
			append_text(&with, date);
			append_text(&with, "</xmp:ModifyDate>");
		}
		if (missing_metadata)
		{
			append_text(&with, "<xmp:MetadataDate>");
			append_text(&with, date);
			append_text(&with, "</xmp:MetadataDate>");
		}
		append_text(&with, "</rdf:Description>");
		append(&with, rdf_end, (size_t)(current.data + current.length - rdf_end));
		free(current.data);
		if (with.failed)
		{
			free(with.data);
			return NULL;
		}
		current = with;
	}
	*out_length = current.length;
	return current.data;
}

int ky_save_stamp_dates(fz_context *ctx, fz_document *document, int64_t when)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	char pdf_date[40];
	char xmp_date[40];
	pdf_obj *new_info = NULL;
	fz_buffer *packet = NULL;
	fz_buffer *stamped = NULL;
	char *xmp = NULL;
	int result = -1;

	if (!doc || ky_save_date_texts(when, pdf_date, sizeof pdf_date, xmp_date, sizeof xmp_date) != 0)
		return -1;
	/* These change inside the try block, which is built on setjmp; fz_var keeps their values
	   dependable in the always and catch blocks. */
	fz_var(new_info);
	fz_var(packet);
	fz_var(stamped);
	fz_var(xmp);
	fz_var(result);
	fz_try(ctx)
	{
		pdf_obj *trailer = pdf_trailer(ctx, doc);
		pdf_obj *info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
		pdf_obj *metadata;
		if (!pdf_is_dict(ctx, info))
		{
			new_info = pdf_add_new_dict(ctx, doc, 1);
			pdf_dict_put(ctx, trailer, PDF_NAME(Info), new_info);
			info = new_info;
		}
		pdf_dict_put_text_string(ctx, info, PDF_NAME(ModDate), pdf_date);

		/* Metadata left in the clear in an encrypted file stays as it is:
		   written again, it would be encrypted. */
		metadata = pdf_dict_get(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Root)), PDF_NAME(Metadata));
		if (pdf_is_stream(ctx, metadata) && (!doc->crypt || pdf_crypt_encrypt_metadata(ctx, doc->crypt)))
		{
			unsigned char *bytes;
			size_t size = 0;
			size_t stamped_size = 0;
			packet = pdf_load_stream(ctx, metadata);
			size = fz_buffer_storage(ctx, packet, &bytes);
			xmp = ky_save_xmp_with_dates((const char *)bytes, size, xmp_date, &stamped_size);
			/* Without a rewritten packet the metadata stays untouched and the call still succeeds
			   with the Info date alone. */
			if (xmp)
			{
				stamped = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)xmp, stamped_size);
				/* The last argument, 0, says that the new data is not compressed, which is how the
				   rewritten packet stands. */
				pdf_update_stream(ctx, doc, metadata, stamped, 0);
			}
		}
		result = 0;
	}
	fz_always(ctx)
	{
		/* Comes from malloc and not from the engine's allocator, hence free(). */
		free(xmp);
		fz_drop_buffer(ctx, stamped);
		fz_drop_buffer(ctx, packet);
		pdf_drop_obj(ctx, new_info);
	}
	fz_catch(ctx)
		fprintf(stderr, "ky_save_stamp_dates: %s\n", fz_caught_message(ctx));
	return result;
}
