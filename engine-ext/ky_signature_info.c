/*
 * Lists the signed signature fields of a document as a linked list of key and value records.
 * signature_list checks the password, collects the signed widgets in one walk over the pages,
 * sorts them by object number and has make_record verify and describe each in turn. Each
 * verification is also given the byte range of the following signature, so the sort order affects
 * more than the output. Engine errors end here: they are printed, and the caller gets NULL.
 */
#include "ky_signature_info.h"

#include "ky_document_engine.h"
#include "ky_page_objects.h"
#include "ky_password_probe.h"
#include "ky_pkcs7_verify.h"
#include "ky_signature_verify.h"
#include "ky_widget_picture.h"

#include <openssl/evp.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A widget found by collect_signed_widgets. obj is a held reference that signature_list drops,
   page counts from 0, and rect is where the widget is drawn in page space. */
typedef struct
{
	pdf_obj *obj;
	int num;
	int page;
	fz_rect rect;
} signed_widget;

static int by_object_number(const void *a, const void *b)
{
	const signed_widget *x = a, *y = b;
	/* Comparing instead of subtracting cannot overflow. The numbers are unique in the list, so the
	   order is fully determined. */
	return x->num < y->num ? -1 : x->num > y->num;
}

/* Appends copies of key and value, with a null value stored as an empty text. Running out of slots
   raises an error. An extended record needs 19 pairs, 11 basic and 8 more, so
   KY_SIGNATURE_INFO_MAX_PAIRS must not be lower, and a new key may require raising it. */
static void add_pair(fz_context *ctx, ky_signature_info *info, const char *key, const char *value)
{
	if (info->count >= KY_SIGNATURE_INFO_MAX_PAIRS)
		fz_throw(ctx, FZ_ERROR_GENERIC, "too many signature details");
	info->keys[info->count] = fz_strdup(ctx, key);
	/* Counted before the value is copied: if that copy throws, dropping the record still frees the
	   key, and the value slot is null from the zeroed allocation. */
	info->count++;
	info->values[info->count - 1] = fz_strdup(ctx, value ? value : "");
}

/* Takes over value and frees it even when adding the pair fails. */
static void add_owned_pair(fz_context *ctx, ky_signature_info *info, const char *key, char *value)
{
	fz_try(ctx)
		add_pair(ctx, info, key, value);
	fz_always(ctx)
		fz_free(ctx, value);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

static void format_local(time_t when, char *out, size_t size)
{
	struct tm local;
	/* A time that cannot be converted or does not fit gives an empty text. */
	if (!localtime_r(&when, &local) || strftime(out, size, "%Y-%m-%d %H:%M", &local) == 0)
		out[0] = 0;
}

/* Reads up to count digits into *value; the number of digits read. */
static int read_digits(const char **s, int count, int *value)
{
	int n = 0;
	*value = 0;
	while (n < count && **s >= '0' && **s <= '9')
	{
		*value = *value * 10 + (**s - '0');
		(*s)++;
		n++;
	}
	return n;
}

/* Converts a PDF date string to local time to the minute. out is left empty when the date is null,
   does not start with a four-digit year or has a part out of range. */
void ky_signature_local_time(const char *date, char *out, size_t size)
{
	const char *s = date;
	struct tm tm;
	int year, month = 1, day = 1, hour = 0, minute = 0, second = 0;
	time_t when;

	if (!out || size == 0)
		return;
	out[0] = 0;
	if (!s)
		return;
	if (s[0] == 'D' && s[1] == ':')
		s += 2;
	if (read_digits(&s, 4, &year) != 4)
		return;
	/* Reading stops at the first part without two digits, so a date that ends after the day means
	   00:00. */
	if (read_digits(&s, 2, &month) == 2 && read_digits(&s, 2, &day) == 2 && read_digits(&s, 2, &hour) == 2
	    && read_digits(&s, 2, &minute) == 2)
		read_digits(&s, 2, &second);
	/* Second 60 is allowed for a leap second. */
	if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
		return;
	memset(&tm, 0, sizeof tm);
	tm.tm_year = year - 1900;
	tm.tm_mon = month - 1;
	tm.tm_mday = day;
	tm.tm_hour = hour;
	tm.tm_min = minute;
	tm.tm_sec = second;
	if (*s == 'Z' || *s == '+' || *s == '-')
	{
		int sign = *s == '-' ? -1 : 1;
		int offset_hours = 0, offset_minutes = 0;
		if (*s != 'Z')
		{
			s++;
			read_digits(&s, 2, &offset_hours);
			/* The apostrophe is optional, so +08'00' and +0800 read the same. */
			if (*s == '\'')
				s++;
			read_digits(&s, 2, &offset_minutes);
		}
		/* The fields are read as if they were UTC and the offset is then taken off. 09:30 with
		   +08'00' loses 28800 seconds and becomes 01:30 UTC, while 09:30 with -05'00' becomes
		   14:30 UTC. */
		when = timegm(&tm) - (time_t)sign * (offset_hours * 3600 + offset_minutes * 60);
	}
	else
	{
		/* Without a zone the time is taken as local time. */
		tm.tm_isdst = -1;
		when = mktime(&tm);
	}
	format_local(when, out, size);
}

/* The widget's appearance at three times its size, RGB with alpha, as a PNG
 * data URI; empty when the widget is not on its page any more. */
static char *appearance_data_uri(fz_context *ctx, pdf_document *doc, const signed_widget *w)
{
	static const char prefix[] = "data:image/png;base64,";
	pdf_page *page = NULL;
	fz_pixmap *pixmap = NULL;
	fz_buffer *png = NULL;
	char *uri = NULL;

	fz_var(page);
	fz_var(pixmap);
	fz_var(png);
	fz_var(uri);
	fz_try(ctx)
	{
		pdf_annot *widget = NULL;
		/* The engine's look-up goes astray in a tree whose counts lie. */
		if (ky_lookup_page_bounded(ctx, doc, w->page, KY_PAGE_LOOKUP_STEPS, NULL))
			page = pdf_load_page(ctx, doc, w->page);
		/* The page is loaded anew here, so the widget is recognised by its object number. */
		for (widget = page ? pdf_first_widget(ctx, page) : NULL; widget; widget = pdf_next_widget(ctx, widget))
			if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == w->num)
				break;
		if (widget)
		{
			unsigned char *data;
			size_t len;
			pixmap = ky_new_widget_picture(ctx, widget, KY_WIDGET_PICTURE_ZOOM);
			png = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params);
			len = fz_buffer_storage(ctx, png, &data);
			/* Keeps the length within the int that EVP_EncodeBlock takes and the encoded length,
			   four thirds of it, within an int as well. */
			if (len > 0x3fffffff)
				fz_throw(ctx, FZ_ERROR_GENERIC, "appearance too large");
			/* Base64 turns every started group of 3 bytes into 4 characters, so 10 bytes need 16.
			   EVP_EncodeBlock also writes the terminating null. */
			uri = fz_malloc(ctx, sizeof prefix + 4 * ((len + 2) / 3) + 1);
			memcpy(uri, prefix, sizeof prefix - 1);
			EVP_EncodeBlock((unsigned char *)uri + sizeof prefix - 1, data, (int)len);
		}
	}
	fz_always(ctx)
	{
		fz_drop_buffer(ctx, png);
		fz_drop_pixmap(ctx, pixmap);
		fz_drop_page(ctx, (fz_page *)page);
	}
	fz_catch(ctx)
	{
		fz_free(ctx, uri);
		fz_rethrow(ctx);
	}
	return uri;
}

/* Verifies one signature and returns its record, which the caller owns. window is the byte range
   of the next signature, or null, and is passed on to ky_verify_signature. extended adds the
   picture and the certificate details. */
static ky_signature_info *make_record(fz_context *ctx, pdf_document *doc, pdf_pkcs7_verifier *verifier,
                                      const signed_widget *w, const fz_range *window, int extended)
{
	ky_signature_info *info = fz_malloc_struct(ctx, ky_signature_info);
	ky_designated_name *signer = NULL;
	char *contents = NULL;

	fz_var(signer);
	fz_var(contents);
	fz_try(ctx)
	{
		pdf_obj *value = pdf_dict_get(ctx, w->obj, PDF_NAME(V));
		pdf_signature_error digest;
		char text[128];
		int status = 0;
		int64_t stamped;
		size_t len;

		/* The decoded signature contents serve both the signer details here and the timestamp
		   further down. */
		len = pdf_signature_contents(ctx, doc, w->obj, &contents);
		signer = ky_signature_signer_details(ctx, (const unsigned char *)contents, len);
		digest = ky_verify_signature(ctx, doc, w->obj, verifier, window, &status);

		add_pair(ctx, info, "name", signer ? signer->cn : NULL);
		add_pair(ctx, info, "reason", pdf_dict_get_text_string(ctx, value, PDF_NAME(Reason)));
		add_pair(ctx, info, "location", pdf_dict_get_text_string(ctx, value, PDF_NAME(Location)));
		add_pair(ctx, info, "contact", pdf_dict_get_text_string(ctx, value, PDF_NAME(ContactInfo)));
		ky_signature_local_time(pdf_dict_get_text_string(ctx, value, PDF_NAME(M)), text, sizeof text);
		add_pair(ctx, info, "time", text);
		snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", w->rect.x0, w->rect.y0, w->rect.x1, w->rect.y1);
		add_pair(ctx, info, "rect", text);
		snprintf(text, sizeof text, "%d", w->page);
		add_pair(ctx, info, "num", text);
		/* The low four bits of status have no influence on this value. */
		add_pair(ctx, info, "check", (status >> 4) != 0 ? "1" : "0");
		/* Any verification error sets change to 1, but only a digest failure sets digest to 0. An
		   error of another kind therefore gives change 1 with digest 1. */
		add_pair(ctx, info, "change", digest != PDF_SIGNATURE_ERROR_OKAY ? "1" : "0");
		add_pair(ctx, info, "digest", digest == PDF_SIGNATURE_ERROR_DIGEST_FAILURE ? "0" : "1");
		text[0] = 0;
		/* Without a timestamp the text stays empty, but the key is still present. */
		if (ky_signature_timestamp((const unsigned char *)contents, len, &stamped))
			format_local((time_t)stamped, text, sizeof text);
		add_pair(ctx, info, "timestamp", text);

		if (extended)
		{
			add_owned_pair(ctx, info, "imgBase64", appearance_data_uri(ctx, doc, w));
			add_pair(ctx, info, "signer", pdf_dict_get_text_string(ctx, value, PDF_NAME(Name)));
			add_pair(ctx, info, "cer_SN", signer ? signer->serial : NULL);
			add_pair(ctx, info, "cer_sigalg", signer ? signer->sigalg : NULL);
			add_pair(ctx, info, "cer_issuer", signer ? signer->issuer : NULL);
			add_pair(ctx, info, "cer_start", signer ? signer->not_before : NULL);
			add_pair(ctx, info, "cer_end", signer ? signer->not_after : NULL);
			add_pair(ctx, info, "o", signer ? signer->o : NULL);
		}
	}
	fz_always(ctx)
	{
		ky_drop_designated_name(ctx, signer);
		fz_free(ctx, contents);
	}
	fz_catch(ctx)
	{
		/* next is still null, so this frees just the one record. */
		ky_drop_signature_info_list(ctx, info);
		fz_rethrow(ctx);
	}
	return info;
}

/* Where the engine draws the widget on its page, as pdf_bound_widget gives it. */
static fz_rect widget_bounds(fz_context *ctx, pdf_obj *page, pdf_obj *widget)
{
	fz_rect rect = pdf_dict_get_rect(ctx, widget, PDF_NAME(Rect));
	fz_matrix ctm;
	pdf_page_obj_transform(ctx, page, NULL, &ctm);
	/* A widget with the NoRotate flag stays upright on a rotated page. The page's rotation is
	   undone around the widget's upper left corner, which is moved to the origin, turned back and
	   returned to its place. */
	if (pdf_dict_get_int(ctx, widget, PDF_NAME(F)) & PDF_ANNOT_IS_NO_ROTATE)
	{
		int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
		fz_point corner = fz_transform_point_xy(rect.x0, rect.y1, ctm);
		ctm = fz_concat(ctm, fz_translate(-corner.x, -corner.y));
		ctm = fz_concat(ctm, fz_rotate(-rotate));
		ctm = fz_concat(ctm, fz_translate(corner.x, corner.y));
	}
	return fz_transform_rect(rect, ctm);
}

/* Every signed signature widget of the document, sorted by object number, each
 * once, with the first page that lists it. The page tree is walked once and the
 * widgets read from the pages' /Annots: no page is loaded, as a look-up of each
 * page from the root walks a flat tree once per page. The tree is walked, not
 * counted by its /Count: reading a damaged object repairs the file, and the
 * tree the repair finds has not been checked. A field's widgets are always
 * indirect objects (its /Kids and the form's /Fields hold references), so an
 * annotation written into /Annots itself is no field's. */
static signed_widget *collect_signed_widgets(fz_context *ctx, pdf_document *doc, int *count)
{
	signed_widget *list = NULL;
	pdf_obj **pages = NULL;
	unsigned char *seen = NULL;
	int n = 0, cap = 0, i, found, objects;

	fz_var(list);
	fz_var(pages);
	fz_var(seen);
	fz_var(n);
	fz_var(cap);
	fz_var(i);
	fz_try(ctx)
	{
		/* The first walk only counts the pages, the second fills an array of that size. */
		found = ky_walk_page_tree(ctx, doc, KY_MAX_PAGES, NULL, NULL);
		if (found > 0)
		{
			pages = fz_malloc_array(ctx, found, pdf_obj *);
			found = ky_walk_page_tree(ctx, doc, found, pages, NULL);
		}
		/* Covers both walks, as a negative first result skips the second. */
		if (found < 0)
			fz_throw(ctx, FZ_ERROR_GENERIC, "the page tree cannot be read");
		objects = pdf_xref_len(ctx, doc);
		/* One bit for each object number: number 21 is bit 5 of byte 2. The extra byte covers the
		   remainder of the division. */
		seen = fz_calloc(ctx, (size_t)objects / 8 + 1, 1);
		for (i = 0; i < found; i++)
		{
			pdf_obj *annots = pdf_dict_get(ctx, pages[i], PDF_NAME(Annots));
			int k, len = pdf_array_len(ctx, annots);
			for (k = 0; k < len; k++)
			{
				pdf_obj *obj = pdf_array_get(ctx, annots, k);
				int num = pdf_to_num(ctx, obj);
				/* The comparison with objects keeps the index inside seen even if the file's
				   object table has grown since it was measured. */
				if (!pdf_is_indirect(ctx, obj) || num <= 0 || num >= objects || (seen[num / 8] & (1 << num % 8)))
					continue;
				/* Marked before the type is checked, so an annotation listed on several pages is
				   examined once and the first page wins. */
				seen[num / 8] |= 1 << num % 8;
				if (!pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Widget))
				    || pdf_field_type(ctx, obj) != PDF_WIDGET_TYPE_SIGNATURE || !pdf_signature_is_signed(ctx, doc, obj))
					continue;
				if (n == cap)
				{
					/* The capacity grows 8, 16, 32 and so on. */
					cap = cap ? cap * 2 : 8;
					list = fz_realloc_array(ctx, list, cap, signed_widget);
				}
				/* What may throw comes before the hold the list gives back. */
				list[n].rect = widget_bounds(ctx, pages[i], obj);
				list[n].num = num;
				list[n].page = i;
				list[n].obj = pdf_keep_obj(ctx, obj);
				n++;
			}
		}
	}
	fz_always(ctx)
	{
		fz_free(ctx, seen);
		fz_free(ctx, pages);
	}
	fz_catch(ctx)
	{
		/* n counts only complete entries, so exactly the references taken so far are dropped. */
		for (i = 0; i < n; i++)
			pdf_drop_obj(ctx, list[i].obj);
		fz_free(ctx, list);
		fz_rethrow(ctx);
	}
	if (n > 1)
		qsort(list, (size_t)n, sizeof *list, by_object_number);
	*count = n;
	return list;
}

/* Returns the head of the list, which the caller frees with ky_drop_signature_info_list. NULL can
   mean no document, a missing or wrong password, no signed field or an engine error; only the
   messages on standard error tell some of these apart. */
static ky_signature_info *signature_list(fz_context *ctx, pdf_document *doc, const char *password, int extended)
{
	ky_signature_info *head = NULL, **tail = &head;
	signed_widget *widgets = NULL;
	pdf_pkcs7_verifier *verifier = NULL;
	fz_range *window = NULL;
	int count = 0, i;

	if (!doc)
		return NULL;
	fz_var(widgets);
	fz_var(verifier);
	fz_var(window);
	fz_var(count);
	fz_var(head);
	fz_var(tail);
	fz_var(i);
	fz_try(ctx)
	{
		if (pdf_needs_password(ctx, doc))
		{
			if (!password || !*password)
			{
				fprintf(stderr, "Password invalid.\n");
				/* A break leaves the fz_try block in the regular way and fz_always still runs,
				   whereas a return would skip the engine's clean-up of its exception stack. */
				break;
			}
			if (!ky_password_opens(ctx, doc, password))
			{
				fprintf(stderr, "cannot authenticate password. \n");
				break;
			}
		}
		widgets = collect_signed_widgets(ctx, doc, &count);
		if (count == 0)
			break;
		verifier = pkcs7_openssl_new_verifier(ctx);
		for (i = 0; i < count; i++)
		{
			const fz_range *next = NULL;
			fz_free(ctx, window);
			/* Reset at once, since the allocation below may throw and fz_always would then free
			   the old array again. */
			window = NULL;
			if (i + 1 < count)
			{
				/* The first call only asks for the number of ranges, the second fills the array.
				   The last signature, or one followed by a signature without ranges, is verified
				   with a null window. */
				int n = ky_signature_byte_range(ctx, widgets[i + 1].obj, NULL);
				if (n >= 1)
				{
					window = fz_malloc_array(ctx, n, fz_range);
					ky_signature_byte_range(ctx, widgets[i + 1].obj, window);
					next = window;
				}
			}
			*tail = make_record(ctx, doc, verifier, &widgets[i], next, extended);
			tail = &(*tail)->next;
		}
	}
	fz_always(ctx)
	{
		/* If collecting failed, count is still 0 and nothing is dropped here. */
		for (i = 0; i < count; i++)
			pdf_drop_obj(ctx, widgets[i].obj);
		fz_free(ctx, widgets);
		fz_free(ctx, window);
		pdf_drop_verifier(ctx, verifier);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "listing the signatures failed: %s\n", fz_caught_message(ctx));
		/* Records finished before the error are discarded too, so a caller never gets a partial
		   list. */
		ky_drop_signature_info_list(ctx, head);
		head = NULL;
	}
	return head;
}

ky_signature_info *ky_signature_info_list(fz_context *ctx, pdf_document *doc, const char *password)
{
	return signature_list(ctx, doc, password, 0);
}

ky_signature_info *ky_signature_info_list_ex(fz_context *ctx, pdf_document *doc, const char *password)
{
	return signature_list(ctx, doc, password, 1);
}

/* The returned text belongs to the record and is valid until the list is dropped. NULL means the
   record lacks the key, as with imgBase64 in a plain list, while an empty text means the detail
   has no value. */
const char *ky_signature_info_get(const ky_signature_info *info, const char *key)
{
	int i;
	for (i = 0; info && key && i < info->count; i++)
		if (info->keys[i] && !strcmp(info->keys[i], key))
			return info->values[i];
	return NULL;
}

void ky_drop_signature_info_list(fz_context *ctx, ky_signature_info *list)
{
	while (list)
	{
		/* Read before the record is freed. */
		ky_signature_info *next = list->next;
		int i;
		for (i = 0; i < list->count; i++)
		{
			fz_free(ctx, list->keys[i]);
			fz_free(ctx, list->values[i]);
		}
		fz_free(ctx, list);
		list = next;
	}
}
