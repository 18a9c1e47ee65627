/*
 * Writes edits into a PDF and the PDF to disk. New annotations go through write_kind and changes
 * to existing ones through ky_annot_update_by_number, both ending in set_fields; text boxes,
 * pictures and blank pages are handed to the rv_ functions. Saving checks the target first, then
 * dates the document, then writes it through the engine or, for a packed rewrite, through memory
 * and qpdf. Page deletion works on the file's bytes with qpdf alone and tells the caller when the
 * engine has to do it instead. Engine errors caught here become return codes.
 */
#include "ky_annot_save.h"

#include "ky_document_engine.h"
#include "ky_encrypt_dict.h"
#include "ky_qpdf.h"
#include "ky_save_dates.h"
#include "rv_annot.h"
#include "rv_content.h"
#include "rv_page_io.h"
#include "rv_page_ops.h"
#include "rv_save_file.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static fz_rect to_rect(ky_save_rect r)
{
	return fz_make_rect(r.x0, r.y0, r.x1, r.y1);
}

static fz_point to_point(ky_save_point p)
{
	return fz_make_point(p.x, p.y);
}

/* Sets what the fields ask for. Throws. */
static void set_fields(fz_context *ctx, pdf_annot *annot, const ky_annot_fields *f)
{
	/* Fields whose flag is off, whose pointer is null or whose date is not positive leave the
	   annotation as it is, so a zeroed struct changes nothing. */
	if (f->set_color)
		pdf_set_annot_color(ctx, annot, 3, f->color);
	if (f->set_interior)
		pdf_set_annot_interior_color(ctx, annot, 3, f->interior);
	if (f->set_appearance)
		pdf_set_annot_default_appearance(ctx, annot, "Helv", f->da_size, 3, f->da_color);
	if (f->mod_date > 0)
		pdf_set_annot_modification_date(ctx, annot, f->mod_date);
	if (f->set_border)
		pdf_set_annot_border(ctx, annot, f->border);
	if (f->set_opacity)
		pdf_set_annot_opacity(ctx, annot, f->opacity);
	if (f->author)
		pdf_set_annot_author(ctx, annot, f->author);
	if (f->contents)
		pdf_set_annot_contents(ctx, annot, f->contents);
	if (f->set_rect)
	{
		pdf_set_annot_rect(ctx, annot, to_rect(f->rect));
		/* A note's pop-up is placed after the new rectangle is set, not before. */
		if (pdf_annot_type(ctx, annot) == PDF_ANNOT_TEXT)
			rv_place_note_popup(ctx, annot);
	}
	if (f->set_line)
		pdf_set_annot_line(ctx, annot, to_point(f->line_a), to_point(f->line_b));
	if (f->ink_strokes > 0 && f->ink_counts && f->ink_points)
	{
		int total = 0, i;
		fz_point *points;
		/* The points of all strokes lie end to end, so the counts add up to the array's length: 3
		   and 2 make 5. */
		for (i = 0; i < f->ink_strokes; i++)
			total += f->ink_counts[i];
		points = fz_malloc_array(ctx, total > 0 ? total : 1, fz_point);
		fz_try(ctx)
		{
			for (i = 0; i < total; i++)
				points[i] = to_point(f->ink_points[i]);
			pdf_set_annot_ink_list(ctx, annot, f->ink_strokes, f->ink_counts, points);
		}
		/* The array is freed on both paths before any error is passed on. */
		fz_always(ctx)
			fz_free(ctx, points);
		fz_catch(ctx)
			fz_rethrow(ctx);
	}
}

/* Sets what the fields ask for and rebuilds the appearance. Throws. */
static void apply_fields(fz_context *ctx, pdf_annot *annot, const ky_annot_fields *f)
{
	set_fields(ctx, annot, f);
	pdf_update_annot(ctx, annot);
}

/* The writers of rv_annot return a new annotation or null. Throws. */
static pdf_annot *write_kind(fz_context *ctx, pdf_document *doc, int page, const ky_new_annot *a, int *number)
{
	/* The highlight writer gives back an object number instead of an annotation, so that kind
	   fills *number and returns null. An unknown kind, or an ink or highlight without points,
	   returns null and leaves *number alone. */
	fz_point *points = NULL;
	fz_quad *quads = NULL;
	pdf_annot *annot = NULL;
	int i;

	fz_var(points);
	fz_var(quads);
	fz_var(annot);
	fz_try(ctx)
	{
		switch (a->kind)
		{
		case KY_NEW_NOTE:
			/* Only the rectangle's top left corner counts for a note. */
			annot = rv_add_text_annot(ctx, doc, page, a->contents, fz_make_point(a->rect.x0, a->rect.y0), a->author);
			break;
		case KY_NEW_SQUARE:
			annot = rv_add_square_annot(ctx, doc, page, a->contents, to_rect(a->rect), a->border, a->color,
				a->author, NULL);
			break;
		case KY_NEW_CIRCLE:
			annot = rv_add_circle_annot(ctx, doc, page, a->contents, to_rect(a->rect), a->border, a->color,
				a->author, NULL);
			break;
		case KY_NEW_FREE_TEXT:
			annot = rv_add_free_text_annot(ctx, doc, page, a->contents, to_rect(a->rect), a->color, a->font_size,
				a->author, 0, 0, 0, a->font_path);
			break;
		case KY_NEW_LINE:
			annot = rv_add_line_annot(ctx, doc, page, a->contents, to_point(a->start), to_point(a->end), a->border,
				a->color, a->author, NULL);
			break;
		case KY_NEW_ARROW:
			annot = rv_add_arrow_annot(ctx, doc, page, a->contents, to_point(a->start), to_point(a->end), a->border,
				a->color, a->author, NULL, RV_ARROW_CLOSED);
			break;
		case KY_NEW_INK:
		{
			int total = 0;
			for (i = 0; i < a->count; i++)
				total += a->counts[i];
			/* Nothing to draw: annot stays null, and ky_annot_write_new returns its initial -1. */
			if (a->count <= 0 || total <= 0)
				break;
			points = fz_malloc_array(ctx, total, fz_point);
			for (i = 0; i < total; i++)
				points[i] = to_point(a->points[i]);
			annot = rv_add_ink_annot(ctx, doc, page, a->contents, points, a->counts, a->count, a->border, a->color,
				a->author, NULL);
			break;
		}
		case KY_NEW_HIGHLIGHT:
			if (a->count <= 0)
				break;
			quads = fz_malloc_array(ctx, a->count, fz_quad);
			for (i = 0; i < a->count; i++)
			{
				/* Four points make a quad in the order ul, ur, ll, lr, the order the loader stores
				   them in; quad 2 starts at points[8]. */
				const ky_save_point *q = a->points + 4 * i;
				quads[i].ul = to_point(q[0]);
				quads[i].ur = to_point(q[1]);
				quads[i].ll = to_point(q[2]);
				quads[i].lr = to_point(q[3]);
			}
			*number = rv_add_highlight_annot(ctx, doc, page, quads, a->count, a->author, a->contents, a->opacity,
				a->color);
			break;
		default:
			break;
		}
	}
	fz_always(ctx)
	{
		fz_free(ctx, points);
		fz_free(ctx, quads);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return annot;
}

/* Returns the object number of the new annotation, or -1 when none was written or an error was
   caught. */
int ky_annot_write_new(fz_context *ctx, fz_document *document, int page, const ky_new_annot *a)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_page *loaded = NULL;
	pdf_annot *annot = NULL;
	int number = -1;

	if (!doc || !a)
		return -1;
	fz_var(loaded);
	fz_var(annot);
	fz_var(number);
	fz_try(ctx)
	{
		/* The writers load and release the page themselves: it is held here
		 * until the annotation is finished, or the annotation would lose its page
		 * and ignore every later change. */
		loaded = pdf_load_page(ctx, doc, page);
		annot = write_kind(ctx, doc, page, a, &number);
		/* A highlight arrives here as null with its number already set, so a->after is not applied
		   to it; its colour and opacity went to the writer. */
		if (annot)
		{
			number = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
			if (a->kind == KY_NEW_FREE_TEXT && a->font_path)
			{
				/* A free text in a font of its own keeps the drawing its
				 * writer made in that font; the engine would draw another. */
				set_fields(ctx, annot, &a->after);
				/* This has to follow set_fields, whose setters mark the annotation as needing a
				   new appearance. Clearing the marks any earlier would let the engine replace the
				   drawing. */
				pdf_set_annot_resynthesised(ctx, annot);
				pdf_clean_obj(ctx, pdf_annot_obj(ctx, annot));
			}
			else
			{
				apply_fields(ctx, annot, &a->after);
			}
		}
	}
	fz_always(ctx)
	{
		/* The annotation depends on its page, so it is released before the page is. */
		pdf_drop_annot(ctx, annot);
		fz_drop_page(ctx, (fz_page *)loaded);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "ky_annot_write_new: %s\n", fz_caught_message(ctx));
		number = -1;
	}
	return number;
}

/* The annotation with the object number on a loaded page, borrowed. */
static pdf_annot *find_on_page(fz_context *ctx, pdf_page *page, int number)
{
	/* A linear search by object number, null when there is no match. The result may be used only
	   while the caller holds the page. */
	pdf_annot *annot;
	for (annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot))
		if (pdf_to_num(ctx, pdf_annot_obj(ctx, annot)) == number)
			return annot;
	return NULL;
}

/* Returns 2 when the annotation was removed, 1 when it was changed, 0 when it is not on the page
   or nothing was asked for, and -1 on an error. A removal wins over any fields passed along. */
int ky_annot_update_by_number(fz_context *ctx, fz_document *document, int page_index, int number, int remove,
                              const ky_annot_fields *fields)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_page *page = NULL;
	int result = 0;

	/* Object numbers start at 1, so a smaller one can match nothing: 0 for a PDF, -1 for any other
	   document. */
	if (!doc || number < 1)
		return doc ? 0 : -1;
	fz_var(page);
	fz_var(result);
	fz_try(ctx)
	{
		pdf_annot *annot;
		page = pdf_load_page(ctx, doc, page_index);
		annot = find_on_page(ctx, page, number);
		if (annot && remove)
		{
			pdf_delete_annot(ctx, page, annot);
			result = 2;
		}
		else if (annot && fields)
		{
			if (fields->set_appearance && fields->font_path
				&& pdf_annot_type(ctx, annot) == PDF_ANNOT_FREE_TEXT)
			{
				set_fields(ctx, annot, fields);
				/* When the font cannot be used, the engine draws the appearance, so the changed
				   fields still show. */
				if (!rv_free_text_use_font(ctx, doc, annot, fields->font_path, fields->da_size, fields->da_color))
					pdf_update_annot(ctx, annot);
			}
			else
			{
				apply_fields(ctx, annot, fields);
			}
			result = 1;
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
	{
		fprintf(stderr, "ky_annot_update_by_number: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	return result;
}

/* An error while looking counts as not found, so 0 does not prove that the annotation is absent. */
int ky_annot_exists(fz_context *ctx, fz_document *document, int page_index, int number)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_page *page = NULL;
	int found = 0;

	if (!doc || number < 1)
		return 0;
	fz_var(page);
	fz_var(found);
	fz_try(ctx)
	{
		page = pdf_load_page(ctx, doc, page_index);
		found = find_on_page(ctx, page, number) != NULL;
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
		found = 0;
	return found;
}

int ky_annot_write_reply(fz_context *ctx, fz_document *document, int page_index, int target, const char *contents,
                         const char *author, int64_t mod_date)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	ky_annot_fields fields;
	int number;

	/* A reply is written only to an annotation that is on the page now. */
	if (!doc || !ky_annot_exists(ctx, document, page_index, target))
		return -1;
	number = rv_add_reply_annot(ctx, doc, page_index, target, contents, author);
	if (number > 0 && mod_date > 0)
	{
		/* With all other flags zero, only the date is set. The result of this second step is not
		   looked at: a reply that could not be dated still returns its number. */
		memset(&fields, 0, sizeof fields);
		fields.mod_date = mod_date;
		ky_annot_update_by_number(ctx, document, page_index, number, 0, &fields);
	}
	return number;
}

/* Copies the positions into the engine's point type, one for each text, and hands all of it to the
   writer in one call. The result is the writer's own, or -1 when there is nothing to write or no
   memory. */
int ky_save_text_box(fz_context *ctx, fz_document *document, int page, const ky_save_point *positions,
                     const char *const *texts, int count, ky_save_point centre, int color, float font_size,
                     const char *font_path, float rotation, int underline, const char *family)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	fz_point *points;
	int result = -1, i;

	if (!doc || count <= 0 || !positions || !texts)
		return -1;
	points = malloc(sizeof(fz_point) * (size_t)count);
	if (!points)
		return -1;
	for (i = 0; i < count; i++)
		points[i] = to_point(positions[i]);
	/* The family is passed as an empty string when the caller has none, so the writer gets no null
	   there. */
	result = rv_add_external_font_sorted(ctx, doc, points, page, texts, count, to_point(centre), color, font_size,
		font_path, rotation, 1, 0, underline, family ? family : "");
	free(points);
	return result;
}

int ky_save_picture(fz_context *ctx, fz_document *document, int page, ky_save_rect rect, float rotation,
                    const char *path)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	if (!doc || !path)
		return -1;
	return rv_insert_image(ctx, doc, to_rect(rect), page, 1, rotation, path, 0, 1);
}

int ky_save_insert_blank_page(fz_context *ctx, fz_document *document, float width, float height, int index)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	if (!doc)
		return -1;
	/* The page's rectangle starts at the origin, so width and height are its far corner. */
	return rv_insert_blank_pages(ctx, doc, fz_make_rect(0, 0, width, height), 0, index, 1);
}

/* A yes-or-no question to the engine about the document; no on an error. */
static int ask(fz_context *ctx, fz_document *document, int (*question)(fz_context *, pdf_document *))
{
	/* Gives the yes-or-no functions below one shared try and catch; each passes in a function of
	   this signature. */
	pdf_document *doc = pdf_specifics(ctx, document);
	int answer = 0;

	if (!doc)
		return 0;
	fz_var(answer);
	fz_try(ctx)
		answer = question(ctx, doc);
	fz_catch(ctx)
		answer = 0;
	return answer;
}

/* Turns the engine's count into a yes or no, so that it fits ask. */
static int is_signed(fz_context *ctx, pdf_document *doc)
{
	return pdf_count_signatures(ctx, doc) > 0;
}

int ky_save_is_signed(fz_context *ctx, fz_document *document)
{
	return ask(ctx, document, is_signed);
}

/* An error answers no, so appending is never reported as possible on a failed check. */
int ky_save_can_append(fz_context *ctx, fz_document *document)
{
	return ask(ctx, document, pdf_can_be_saved_incrementally);
}

int ky_save_has_changes(fz_context *ctx, fz_document *document)
{
	return ask(ctx, document, pdf_has_unsaved_changes);
}

/* Writes the document into memory and hands over a malloc'ed copy, which the caller frees. Returns
   0 on success and -1 on failure. */
int ky_save_snapshot(fz_context *ctx, fz_document *document, unsigned char **data, size_t *length)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	fz_buffer *buffer = NULL;
	fz_output *out = NULL;
	int result = -1;

	if (!doc || !data || !length)
		return -1;
	*data = NULL;
	*length = 0;
	fz_var(buffer);
	fz_var(out);
	fz_var(result);
	fz_try(ctx)
	{
		pdf_write_options opts = pdf_default_write_options;
		unsigned char *bytes;
		size_t size;
		buffer = fz_new_buffer(ctx, 1 << 16);
		out = fz_new_output_with_buffer(ctx, buffer);
		ky_encrypt_dict_restore(ctx, doc);
		pdf_write_document(ctx, doc, out, &opts);
		/* Closing flushes what the output still holds; the buffer's size is right only after that. */
		fz_close_output(ctx, out);
		size = fz_buffer_storage(ctx, buffer, &bytes);
		*data = malloc(size ? size : 1);
		/* At least one byte is asked for above, so null means that memory ran out. */
		if (!*data)
			fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
		/* The bytes belong to the buffer, which is dropped below, so they are copied out first. */
		memcpy(*data, bytes, size);
		*length = size;
		/* Set last, so a throw from any step above leaves -1. */
		result = 0;
	}
	fz_always(ctx)
	{
		fz_drop_output(ctx, out);
		fz_drop_buffer(ctx, buffer);
	}
	fz_catch(ctx)
		fprintf(stderr, "ky_save_snapshot: %s\n", fz_caught_message(ctx));
	return result;
}

/* The user's words for a failed write, else the system's or the engine's. */
static void report_failure(const rv_save_failure *failure, char *error, size_t error_size)
{
	/* The text is cut to the caller's buffer; without a buffer nothing is reported. */
	const char *reason = rv_save_reason(failure->error_number);
	if (error && error_size)
		snprintf(error, error_size, "%s", reason ? reason : failure->message);
}

static int copy_password(char *field, size_t size, const char *password)
{
	size_t length = password ? strlen(password) : 0;
	/* The terminating zero needs a place too: a field of 128 bytes takes at most 127. A longer
	   password is refused rather than cut, as a cut one would be a different password. */
	if (length >= size)
		return -1;
	if (length)
		memcpy(field, password, length);
	field[length] = 0;
	return 0;
}

/* A rewrite packed into object streams by qpdf: the engine cannot write them,
   and without them the rewrite of a file that had them is about twice its
   size. Packing costs about what qpdf's own rewrite of the file costs, so a
   rewrite no larger than the file it is made from (`like`) is written as it
   is; so is one qpdf cannot pack. */
static int save_packed(fz_context *ctx, pdf_document *doc, const char *path, const pdf_write_options *opts,
                       const char *like, const char *password, rv_file_identity *guard, rv_save_failure *failure)
{
	fz_buffer *buffer = NULL;
	fz_output *out = NULL;
	unsigned char *bytes = NULL, *packed = NULL;
	size_t length, packed_length = 0;
	ky_qpdf_document *packer;
	char error[256] = "";
	struct stat source;
	int result;

	fz_var(buffer);
	fz_var(out);
	fz_try(ctx)
	{
		buffer = fz_new_buffer(ctx, 1 << 20);
		out = fz_new_output_with_buffer(ctx, buffer);
		ky_encrypt_dict_restore(ctx, doc);
		pdf_write_document(ctx, doc, out, opts);
		fz_close_output(ctx, out);
	}
	fz_always(ctx)
		fz_drop_output(ctx, out);
	fz_catch(ctx)
	{
		fz_drop_buffer(ctx, buffer);
		/* Nothing has filled the struct on this path, so it is cleared before the engine's message
		   goes in. */
		memset(failure, 0, sizeof *failure);
		snprintf(failure->message, sizeof failure->message, "%s", fz_caught_message(ctx));
		fprintf(stderr, "ky_save_write: %s\n", failure->message);
		return -1;
	}
	/* bytes points into the buffer, so the buffer is kept until the last write from it is done. */
	length = fz_buffer_storage(ctx, buffer, &bytes);
	/* A rewrite of 4 MB made from a file of 5 MB is written here without packing; one of 6 MB goes
	   on to qpdf. Without a source file to measure, packing is tried as well. */
	if (like && stat(like, &source) == 0 && (long long)length <= (long long)source.st_size)
	{
		result = rv_save_bytes_guarded(bytes, length, path, like, 0, guard, failure);
		fz_drop_buffer(ctx, buffer);
		return result;
	}
	packer = ky_qpdf_open(bytes, length, password, error, sizeof error);
	/* Failing to open and failing to pack both end with packed null, which selects the plain bytes
	   below. */
	if (packer && ky_qpdf_write_object_streams(packer, &packed, &packed_length, error, sizeof error) != 0)
		packed = NULL;
	ky_qpdf_close(packer);
	if (!packed)
		fprintf(stderr, "ky_save_write: written without object streams: %s\n", error);
	/* The packed form is used only when it is strictly smaller; at equal size the engine's own
	   bytes are written. */
	if (packed && packed_length < length)
		result = rv_save_bytes_guarded(packed, packed_length, path, like, 0, guard, failure);
	else
		result = rv_save_bytes_guarded(bytes, length, path, like, 0, guard, failure);
	free(packed);
	fz_drop_buffer(ctx, buffer);
	return result;
}

/* Returns 0 when the file was written, else -1, with words in error when the caller gave a buffer
   and a check or the write failed. Null arguments and a document that is not a PDF give -1 with
   empty words. */
int ky_save_write(fz_context *ctx, fz_document *document, const char *path, const ky_save_options *options,
                  char *error, size_t error_size)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_write_options opts = pdf_default_write_options;
	rv_save_failure failure;

	if (error && error_size)
		error[0] = 0;
	if (!doc || !path || !options)
		return -1;
	/* Clears the defaults taken above, so every option not set below is zero. */
	memset(&opts, 0, sizeof opts);
	opts.do_incremental = options->incremental;
	opts.do_garbage = options->garbage;
	opts.do_clean = options->clean;
	opts.do_compress = options->compress;
	opts.do_encrypt = options->encrypt;
	opts.permissions = options->permissions;
	if (copy_password(opts.opwd_utf8, sizeof opts.opwd_utf8, options->owner_password) != 0
		|| copy_password(opts.upwd_utf8, sizeof opts.upwd_utf8, options->user_password) != 0)
	{
		if (error && error_size)
			snprintf(error, error_size, "password too long");
		return -1;
	}
	if (rv_save_is_read_only(path))
	{
		memset(&failure, 0, sizeof failure);
		/* No write was tried, so the error number is made up here to get the same words as a write
		   the system refused. */
		failure.error_number = EACCES;
		report_failure(&failure, error, error_size);
		return -1;
	}
	/* Nothing is changed in the document for a file that will not be written. */
	if (rv_save_changed_elsewhere(path, options->guard))
	{
		memset(&failure, 0, sizeof failure);
		failure.error_number = RV_SAVE_CHANGED_ELSEWHERE;
		report_failure(&failure, error, error_size);
		return -1;
	}
	/* Every save dates the document; a failure to date it does not stop it. */
	ky_save_stamp_dates(ctx, document, (int64_t)time(NULL));
	/* Packing rewrites the whole file, while an incremental save appends to it, so an incremental
	   save goes to the engine's writer even when packing is asked for. */
	if ((options->pack && !options->incremental
	         ? save_packed(ctx, doc, path, &opts, options->like, options->password, options->guard, &failure)
	         : rv_save_document_guarded(ctx, doc, path, &opts, options->like, 0, options->guard, &failure))
		!= 0)
	{
		report_failure(&failure, error, error_size);
		return -1;
	}
	return 0;
}

int ky_save_copy(const char *source, const char *path, char *error, size_t error_size)
{
	rv_save_failure failure;

	if (error && error_size)
		error[0] = 0;
	/* Works from file to file: no document is opened or dated, so the copy does not carry a new
	   save date. */
	if (rv_save_copy_beside(source, path, &failure) != 0)
	{
		report_failure(&failure, error, error_size);
		return -1;
	}
	return 0;
}

int ky_save_copy_read_bytes(const struct ky_document_bytes *bytes, const char *path, char *error, size_t error_size)
{
	rv_save_failure failure;
	const unsigned char *data;
	size_t length;
	int fd, result;

	if (error && error_size)
		error[0] = 0;
	ky_document_bytes_source(bytes, &data, &fd, &length);
	/* The source is either a block in memory or an open descriptor; data is null in the second
	   case, and fd is used. */
	if (data)
		result = rv_save_bytes_beside(data, length, path, NULL, 0, &failure);
	else
		result = rv_save_descriptor_beside(fd, (long long)length, path, NULL, &failure);
	if (result != 0)
	{
		report_failure(&failure, error, error_size);
		return -1;
	}
	return 0;
}

/* The whole file read into a malloc'ed block; null when it cannot be read. */
static unsigned char *read_whole_file(const char *path, size_t *length)
{
	FILE *file = fopen(path, "rb");
	unsigned char *data = NULL;
	struct stat info;

	*length = 0;
	if (!file)
		return NULL;
	/* An empty file, or one whose size does not fit size_t, gives null like a file that cannot be
	   opened. */
	if (fstat(fileno(file), &info) == 0 && info.st_size > 0 && (unsigned long long)info.st_size < SIZE_MAX)
	{
		data = malloc((size_t)info.st_size);
		/* A short read, as when the file shrinks after fstat, drops the block instead of returning
		   part of a file. */
		if (data && fread(data, 1, (size_t)info.st_size, file) != (size_t)info.st_size)
		{
			free(data);
			data = NULL;
		}
		if (data)
			*length = (size_t)info.st_size;
	}
	fclose(file);
	return data;
}

/* Returns 0 when the file was saved, -1 when it must not or could not be written, with words in
   error, and 1 when qpdf could not do it. In the last case the file is untouched, error stays
   empty and the caller can delete the pages through the engine. */
int ky_save_delete_pages_packed(const char *path, const char *password, int first, int last, int page_count,
                                rv_file_identity *guard, char *error, size_t error_size)
{
	unsigned char *bytes, *packed = NULL;
	size_t length, packed_length = 0;
	ky_qpdf_document *packer;
	rv_save_failure failure;
	char reason[256] = "";
	int result;

	if (error && error_size)
		error[0] = 0;
	if (!path)
		return 1;
	/* Checked before the file is read, so pages are not removed from contents the caller has not
	   seen. */
	if (rv_save_changed_elsewhere(path, guard))
	{
		memset(&failure, 0, sizeof failure);
		failure.error_number = RV_SAVE_CHANGED_ELSEWHERE;
		report_failure(&failure, error, error_size);
		return -1;
	}
	bytes = read_whole_file(path, &length);
	if (!bytes)
		return 1;
	packer = ky_qpdf_open(bytes, length, password, reason, sizeof reason);
	/* Each step runs only if the one before worked; a failure at any of them leaves packed null. */
	if (packer && ky_qpdf_delete_pages(packer, first, last, page_count, reason, sizeof reason) == 0)
	{
		/* Every save dates the document; a failure to date it does not stop it. */
		ky_qpdf_stamp_dates(packer, (int64_t)time(NULL));
		if (ky_qpdf_write_object_streams(packer, &packed, &packed_length, reason, sizeof reason) != 0)
			packed = NULL;
	}
	ky_qpdf_close(packer);
	/* The packer was opened on these bytes, so they are freed only after it is closed. */
	free(bytes);
	if (!packed)
	{
		fprintf(stderr, "ky_save_delete_pages_packed: left to the engine: %s\n", reason);
		return 1;
	}
	/* The file is both the target and the model for the write, and the guard is passed on again,
	   as time has gone by since the first check. */
	result = rv_save_bytes_guarded(packed, packed_length, path, path, 0, guard, &failure);
	free(packed);
	if (result != 0)
	{
		report_failure(&failure, error, error_size);
		return -1;
	}
	return 0;
}
