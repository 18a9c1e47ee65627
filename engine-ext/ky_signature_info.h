#ifndef KY_SIGNATURE_INFO_H
#define KY_SIGNATURE_INFO_H

// Listings of a document's signatures, one record per signed signature widget
// in the order of the widgets' object numbers. A record is pairs of texts, key
// and value: "name", "reason", "location", "contact", "time", "rect", "num",
// "check", "change", "digest" and "timestamp" (the time the timestamp authority
// vouches for, "%Y-%m-%d %H:%M" local time, empty without a timestamp); the
// extended listing adds "imgBase64", "signer", "cer_SN", "cer_sigalg",
// "cer_issuer", "cer_start", "cer_end" and "o" ("imgBase64" is a PNG data URI
// of the widget's appearance, within the budget of ky_widget_picture.h). The
// caller holds the document's engine lock.

#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KY_SIGNATURE_INFO_MAX_PAIRS 19

typedef struct ky_signature_info
{
	struct ky_signature_info *next;
	int count;
	char *keys[KY_SIGNATURE_INFO_MAX_PAIRS];
	char *values[KY_SIGNATURE_INFO_MAX_PAIRS];
} ky_signature_info;

// The listings; null when the document has no signed signature, when an error
// occurred (reported on standard error) or when password does not open a
// document that needs one ("Password invalid." for an empty one, "cannot
// authenticate password. " for a wrong one, on standard error). The open
// document's keys are never changed by a wrong password.
ky_signature_info *ky_signature_info_list(fz_context *ctx, pdf_document *doc, const char *password);
ky_signature_info *ky_signature_info_list_ex(fz_context *ctx, pdf_document *doc, const char *password);

// The value of key in one record; null when it has none.
const char *ky_signature_info_get(const ky_signature_info *info, const char *key);
void ky_drop_signature_info_list(fz_context *ctx, ky_signature_info *list);

// A PDF date ("D:YYYYMMDDHHmmSS" with "Z", "+HH'mm'" or "-HH'mm'") as local
// time "%Y-%m-%d %H:%M" in out; empty when it does not read as a date.
void ky_signature_local_time(const char *pdf_date, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
