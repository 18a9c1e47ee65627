/*
 * Checks one signature field in two independent steps, the certificate and then the digest over
 * the signed bytes. The digest step opens the document's own file through a range filter, with the
 * second range's length worked out anew from the file or from the next signature's window. The
 * recorded ranges supply the offsets, and the scan for "%%EOF" supplies the end of a revision.
 * Buffers and streams are released in fz_always blocks before errors are passed on.
 */
#include "ky_signature_verify.h"

#include "rv_text_utils.h"

#include <stdio.h>
#include <string.h>

#define EOF_SCAN_CHUNK 65536

int ky_signature_byte_range(fz_context *ctx, pdf_obj *field, fz_range *ranges)
{
	/* An odd trailing entry is ignored: five numbers make two pairs. A missing array counts as
	   zero. */
	pdf_obj *array = pdf_dict_getl(ctx, field, PDF_NAME(V), PDF_NAME(ByteRange), NULL);
	int i, n = pdf_array_len(ctx, array) / 2;

	/* Counting returns before the sign checks, so a negative entry raises only on the call that
	   fills ranges. */
	if (!ranges)
		return n;
	for (i = 0; i < n; i++)
	{
		int64_t offset = pdf_array_get_int(ctx, array, 2 * i);
		int64_t length = pdf_array_get_int(ctx, array, 2 * i + 1);
		if (offset < 0)
			fz_throw(ctx, FZ_ERROR_GENERIC, "offset of signature byte range outside of file");
		if (length < 0)
			fz_throw(ctx, FZ_ERROR_GENERIC, "length of signature byte range negative");
		ranges[i].offset = offset;
		ranges[i].length = (uint64_t)length;
	}
	return n;
}

/* Where the revision that ends before limit ends: 6 bytes past the start of the
 * last "%%EOF" in the file's first limit bytes; -1 when there is none. */
static int64_t revision_end(fz_context *ctx, fz_stream *file, int64_t limit)
{
	static const unsigned char marker[] = "%%EOF";
	const size_t marker_len = sizeof marker - 1;
	/* A marker cut in two by a chunk's end is found with these bytes kept. */
	const size_t keep = marker_len - 1;
	unsigned char *buffer = fz_malloc(ctx, EOF_SCAN_CHUNK + keep);
	int64_t found = -1;
	int64_t at = 0; /* the file offset just past the buffer's bytes */
	size_t carried = 0;

	fz_try(ctx)
	{
		fz_seek(ctx, file, 0, SEEK_SET);
		while (at < limit)
		{
			size_t want = limit - at < EOF_SCAN_CHUNK ? (size_t)(limit - at) : EOF_SCAN_CHUNK;
			size_t n = fz_read(ctx, file, buffer + carried, want);
			size_t total = carried + n;
			long long last;
			if (n == 0)
				break;
			last = find_last_occurrence(buffer, total, marker, marker_len);
			/* The buffer starts carried bytes before at, so with at 65536, carried 4 and the
			   marker at index 2, the marker begins at 65534. Later chunks overwrite found, which
			   leaves the last marker. */
			if (last >= 0)
				found = at - (int64_t)carried + last;
			at += (int64_t)n;
			/* Four kept bytes are too few to hold a whole marker, so none is found twice. */
			carried = total < keep ? total : keep;
			memmove(buffer, buffer + total - carried, carried);
		}
	}
	fz_always(ctx)
		fz_free(ctx, buffer);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return found < 0 ? -1 : found + 6;
}

fz_stream *ky_open_signed_ranges(fz_context *ctx, pdf_document *doc, pdf_obj *field, const fz_range *window)
{
	fz_range *ranges = NULL;
	fz_stream *stream = NULL;
	int n;

	n = ky_signature_byte_range(ctx, field, NULL);
	if (n <= 0)
	{
		fprintf(stderr, "no byte range found\n");
		return NULL;
	}
	ranges = fz_malloc_array(ctx, n, fz_range);
	fz_var(stream);
	fz_try(ctx)
	{
		/* Filled inside the try, because a negative entry raises here and the array must still be
		   freed. */
		ky_signature_byte_range(ctx, field, ranges);
		if (n > 1)
		{
			int64_t end = -1;
			if (window)
				end = revision_end(ctx, doc->file, (int64_t)window[0].length);
			/* Reached without a window, and also when no marker lies before the window's limit. */
			if (end < 0)
			{
				fz_seek(ctx, doc->file, 0, SEEK_END);
				end = fz_tell(ctx, doc->file);
			}
			/* The recorded length is replaced: offset 5000 and end 12000 give 7000, and an end at
			   or before the offset gives 0. Other ranges keep their recorded lengths. */
			ranges[1].length = end > ranges[1].offset ? (uint64_t)(end - ranges[1].offset) : 0;
		}
		stream = fz_open_range_filter(ctx, doc->file, ranges, n);
	}
	fz_always(ctx)
		fz_free(ctx, ranges);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return stream;
}

pdf_signature_error ky_check_signature_digest(fz_context *ctx, pdf_pkcs7_verifier *verifier, pdf_document *doc,
                                              pdf_obj *field, const fz_range *window)
{
	/* Stays in place when the contents or the ranges are missing, so neither case can pass as a
	   good digest. */
	pdf_signature_error result = PDF_SIGNATURE_ERROR_DIGEST_FAILURE;
	fz_stream *bytes = NULL;
	char *contents = NULL;
	size_t len;

	fz_var(bytes);
	fz_var(contents);
	fz_var(result);
	fz_try(ctx)
	{
		len = pdf_signature_contents(ctx, doc, field, &contents);
		if (len > 0 && contents)
		{
			bytes = ky_open_signed_ranges(ctx, doc, field, window);
			if (bytes)
				result = verifier->check_digest(ctx, verifier, bytes, (unsigned char *)contents, len);
		}
	}
	fz_always(ctx)
	{
		fz_drop_stream(ctx, bytes);
		fz_free(ctx, contents);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return result;
}

pdf_signature_error ky_verify_signature(fz_context *ctx, pdf_document *doc, pdf_obj *field,
                                        pdf_pkcs7_verifier *verifier, const fz_range *window, int *status)
{
	pdf_signature_error certificate = PDF_SIGNATURE_ERROR_UNKNOWN;
	pdf_signature_error digest;
	char *contents = NULL;
	size_t len;

	printf("verifying signature %d\n", pdf_to_num(ctx, field));
	/* Cleared first, so an unsigned field leaves 0 here and is told apart by the return value. */
	if (status)
		*status = 0;
	if (!pdf_signature_is_signed(ctx, doc, field))
	{
		printf(" Signature is not signed\n");
		return PDF_SIGNATURE_ERROR_UNKNOWN;
	}

	fz_var(contents);
	fz_try(ctx)
	{
		len = pdf_signature_contents(ctx, doc, field, &contents);
		certificate = verifier->check_certificate(ctx, verifier, (unsigned char *)contents, len);
	}
	fz_always(ctx)
		fz_free(ctx, contents);
	fz_catch(ctx)
		fz_rethrow(ctx);
	printf("stat:%s\n", pdf_signature_error_description(certificate));
	if (certificate != PDF_SIGNATURE_ERROR_OKAY)
		printf("  Certificate error: %s!!!\n", pdf_signature_error_description(certificate));
	else
		printf(" Certificate is trusted.\n");
	/* The low four bits stay free for the digest flag: certificate result 2 with a failed digest
	   gives 2 × 16 + 1 = 33. */
	if (status)
		*status = (int)certificate << 4;

	/* Runs whatever the certificate result was; a certificate error reaches the caller only
	   through status, not the return value. */
	digest = ky_check_signature_digest(ctx, verifier, doc, field, window);
	printf("pdf_check_digest: %s\n", pdf_signature_error_description(digest));
	if (digest != PDF_SIGNATURE_ERROR_OKAY && status)
		*status |= 1;
	return digest;
}
