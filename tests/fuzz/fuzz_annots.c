// Loading a file's annotations and form widgets as the reader does when it
// opens a document: the annotation records of each page and the widgets'
// field records.

#include "fuzz_common.h"

#include "ky_annot_load.h"
#include "ky_field_info.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fz_context *ctx = fuzz_context();
	int pages, i;
	fz_document *doc = fuzz_open(ctx, data, size, &pages);
	pdf_document *pdf;

	if (!doc)
		return 0;
	pdf = pdf_document_from_fz_document(ctx, doc);
	ky_annot_count_pages(ctx, doc);
	for (i = 0; i < pages && i < FUZZ_MAX_PAGES; ++i)
	{
		ky_loaded_annot *records = NULL;
		field_info *infos = NULL;
		int count = 0, skipped = 0;

		if (ky_annot_load_page(ctx, doc, i, &records, &count, &skipped) == 0)
			ky_annot_free_records(records, count);
		if (pdf)
		{
			count = get_page_field_infos(ctx, pdf, i, &infos);
			if (infos)
			{
				free_field_infos(ctx, infos, count);
				fz_free(ctx, infos);
			}
		}
	}
	fuzz_close(ctx, doc);
	return 0;
}
