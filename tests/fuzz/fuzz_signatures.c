// Reading a file's signatures as the signature panel does: the listings (plain
// and extended, with the empty and a wrong password), and for each signature
// field of the first pages its byte ranges, the signed bytes read through, the
// digest check and the PKCS#7 signer's details and timestamp. Every byte of
// these comes from the file: ranges past its end, a /Contents that is no
// PKCS#7, certificates of any shape.

#include "fuzz_common.h"

#include "ky_pkcs7_verify.h"
#include "ky_signature_info.h"
#include "ky_signature_verify.h"

#include <stdio.h>
#include <stdlib.h>

// The verifier reports on standard output: the fuzzer's own lines go to
// standard error. Each certificate check reads the system's trust store,
// which would take most of the fuzzer's time: the store is empty here, and
// every chain ends untrusted the same way.
int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	setenv("SSL_CERT_FILE", "/dev/null", 1);
	setenv("SSL_CERT_DIR", "/nonexistent", 1);
	if (!freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

static void list(fz_context *ctx, pdf_document *pdf, const char *password)
{
	ky_signature_info *info = ky_signature_info_list(ctx, pdf, password);
	const ky_signature_info *at;
	for (at = info; at; at = at->next)
		ky_signature_info_get(at, "digest");
	ky_drop_signature_info_list(ctx, info);
	ky_drop_signature_info_list(ctx, ky_signature_info_list_ex(ctx, pdf, password));
}

static void read_through(fz_context *ctx, fz_stream *stream)
{
	unsigned char chunk[4096];
	while (fz_read(ctx, stream, chunk, sizeof chunk) > 0)
		;
}

static void check_field(fz_context *ctx, pdf_document *pdf, pdf_pkcs7_verifier *verifier, pdf_obj *field)
{
	fz_range ranges[8];
	fz_range window[2];
	fz_stream *stream = NULL;
	char *contents = NULL;
	int count = 0, status = 0;
	int64_t stamped;
	size_t len = 0;

	fz_var(stream);
	fz_var(contents);
	fz_try(ctx)
	{
		count = ky_signature_byte_range(ctx, field, NULL);
		if (count > 0 && count <= 8)
			ky_signature_byte_range(ctx, field, ranges);
		stream = ky_open_signed_ranges(ctx, pdf, field, NULL);
		if (stream)
			read_through(ctx, stream);
		/* As a later signature's window cuts this one's bytes. */
		window[0].offset = 0;
		window[0].length = 100;
		window[1].offset = 200;
		window[1].length = 100;
		ky_check_signature_digest(ctx, verifier, pdf, field, window);
		ky_verify_signature(ctx, pdf, field, verifier, NULL, &status);
		len = pdf_signature_contents(ctx, pdf, field, &contents);
		if (contents)
		{
			ky_drop_designated_name(ctx, ky_signature_signer_details(ctx, (unsigned char *)contents, len));
			ky_signature_timestamp((unsigned char *)contents, len, &stamped);
			check_signer_certificate(ctx, verifier, (unsigned char *)contents, len);
		}
	}
	fz_always(ctx)
	{
		fz_drop_stream(ctx, stream);
		fz_free(ctx, contents);
	}
	fz_catch(ctx)
	{
		/* The engine's errors are the functions' documented answers. */
	}
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	int pages, i;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);
	pdf_document *pdf;
	pdf_pkcs7_verifier *verifier = NULL;

	if (!doc)
		return 0;
	pdf = pdf_document_from_fz_document(ctx, doc);
	if (!pdf)
	{
		fuzz_close(ctx, doc);
		return 0;
	}
	list(ctx, pdf, "");
	list(ctx, pdf, "wrong password");

	fz_var(verifier);
	fz_try(ctx)
		verifier = pkcs7_openssl_new_verifier(ctx);
	fz_catch(ctx)
		verifier = NULL;
	for (i = 0; verifier && i < pages && i < FUZZ_MAX_PAGES; ++i)
	{
		pdf_page *page = NULL;
		pdf_annot *widget;
		char date[64];

		fz_var(page);
		fz_try(ctx)
		{
			page = pdf_load_page(ctx, pdf, i);
			for (widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
			{
				pdf_obj *field = pdf_annot_obj(ctx, widget);
				if (!pdf_widget_is_signed(ctx, widget))
					continue;
				check_field(ctx, pdf, verifier, field);
				ky_signature_local_time(pdf_dict_get_text_string(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)), PDF_NAME(M)),
				                        date, sizeof date);
			}
		}
		fz_always(ctx)
			fz_drop_page(ctx, (fz_page *)page);
		fz_catch(ctx)
		{
		}
	}
	if (verifier)
		pdf_drop_verifier(ctx, verifier);
	fuzz_close(ctx, doc);
	return 0;
}
