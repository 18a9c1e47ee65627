#ifndef KY_SAVE_DATES_H
#define KY_SAVE_DATES_H

// The modification date a save gives a document, as PDF editors do: the Info
// dictionary's /ModDate (an Info dictionary is made when the file has none)
// and, when the catalog carries XMP metadata, its xmp:ModifyDate and
// xmp:MetadataDate. Nothing else of the metadata changes.
//
// The caller holds the document's engine lock. Engine errors are caught here.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

// Stamps the document with `when` (seconds since the epoch) in the local time
// zone. 0 on success, -1 when the document is no PDF or the engine failed; the
// document is then left as the engine left it, and the save may go on.
int ky_save_stamp_dates(fz_context *ctx, fz_document *doc, int64_t when);

// The texts of `when` in the local time zone: "D:YYYYMMDDHHmmSS+HH'mm'" for
// the Info dictionary and "YYYY-MM-DDTHH:MM:SS+HH:MM" for XMP. 0 on success.
int ky_save_date_texts(int64_t when, char *pdf_date, size_t pdf_size, char *xmp_date, size_t xmp_size);

// The XMP packet `xmp` (`length` bytes, not terminated) with the values of
// xmp:ModifyDate and xmp:MetadataDate (element or attribute form, "xap:" too)
// replaced by `date`; a date that is missing is added in a description of its
// own before the end of the RDF. Returns a malloc'ed text of *out_length bytes,
// or NULL when the packet has no RDF to put them in.
char *ky_save_xmp_with_dates(const char *xmp, size_t length, const char *date, size_t *out_length);

#ifdef __cplusplus
}
#endif

#endif
