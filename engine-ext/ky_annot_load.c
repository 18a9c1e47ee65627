/*
 * Copies the annotations of a PDF page out of the engine into plain records that outlive the page.
 * The page object is counted first, so a page with nothing to show or with too much is never
 * loaded. Otherwise each visible annotation goes through read_annot and then read_geometry, which
 * throw on failure; ky_annot_load_page catches per annotation, so one bad entry costs only itself.
 * The records and their strings and arrays are malloc'ed and go back through
 * ky_annot_free_records.
 */
#include "ky_annot_load.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Null text becomes an empty string, so a null result can only mean that memory ran out. The copy
   is released with free, not by the engine. */
static char *copy_text(const char *text)
{
	size_t n = text ? strlen(text) : 0;
	char *copy = malloc(n + 1);
	if (!copy)
		return NULL;
	if (n)
		memcpy(copy, text, n);
	copy[n] = 0;
	return copy;
}

static int line_end(enum pdf_line_ending style)
{
	switch (style)
	{
	case PDF_ANNOT_LE_NONE: return KY_LINE_END_NONE;
	case PDF_ANNOT_LE_OPEN_ARROW: return KY_LINE_END_OPEN_ARROW;
	case PDF_ANNOT_LE_CLOSED_ARROW: return KY_LINE_END_CLOSED_ARROW;
	default: return KY_LINE_END_OTHER;
	}
}

/* Zeroing the record after the frees leaves no dangling pointers, so the slot can be filled again
   or freed twice. */
static void ky_annot_free_fields(ky_loaded_annot *r)
{
	free(r->author);
	free(r->contents);
	free(r->rich_text);
	free(r->stroke_counts);
	free(r->points);
	memset(r, 0, sizeof *r);
}

void ky_annot_free_records(ky_loaded_annot *records, int count)
{
	int i;
	if (!records)
		return;
	for (i = 0; i < count; i++)
		ky_annot_free_fields(&records[i]);
	free(records);
}

/* Reads the kind-specific geometry of one annotation. Throws. */
static void read_geometry(fz_context *ctx, pdf_annot *annot, ky_loaded_annot *r)
{
	int i, k, total = 0;

	/* Kinds without a branch here keep the zeros the record was cleared to. */
	if (r->type == PDF_ANNOT_LINE)
	{
		fz_point a, b;
		enum pdf_line_ending start = PDF_ANNOT_LE_NONE, end = PDF_ANNOT_LE_NONE;
		pdf_annot_line(ctx, annot, &a, &b);
		r->line_a.x = a.x; r->line_a.y = a.y;
		r->line_b.x = b.x; r->line_b.y = b.y;
		pdf_annot_line_ending_styles(ctx, annot, &start, &end);
		r->line_end = line_end(end);
	}
	else if (r->type == PDF_ANNOT_HIGHLIGHT)
	{
		r->quad_count = pdf_annot_has_quad_points(ctx, annot) ? pdf_annot_quad_point_count(ctx, annot) : 0;
		if (r->quad_count > 0)
		{
			/* The corners lie flat, four to a quad: quad 2 starts at points[8]. */
			r->points = malloc(sizeof(ky_load_point) * 4 * (size_t)r->quad_count);
			if (!r->points)
				fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
			for (i = 0; i < r->quad_count; i++)
			{
				fz_quad q = pdf_annot_quad_point(ctx, annot, i);
				ky_load_point *p = r->points + 4 * i;
				p[0].x = q.ul.x; p[0].y = q.ul.y;
				p[1].x = q.ur.x; p[1].y = q.ur.y;
				p[2].x = q.ll.x; p[2].y = q.ll.y;
				p[3].x = q.lr.x; p[3].y = q.lr.y;
			}
		}
	}
	else if (r->type == PDF_ANNOT_INK)
	{
		r->stroke_count = pdf_annot_ink_list_count(ctx, annot);
		if (r->stroke_count <= 0)
			return;
		/* The strokes' points lie end to end in one array, and stroke_counts tells where each
		   stroke stops. With counts 3 and 2, five points are stored and the second stroke starts
		   at points[3]. */
		r->stroke_counts = calloc((size_t)r->stroke_count, sizeof(int));
		if (!r->stroke_counts)
			fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
		for (i = 0; i < r->stroke_count; i++)
		{
			r->stroke_counts[i] = pdf_annot_ink_list_stroke_count(ctx, annot, i);
			total += r->stroke_counts[i];
		}
		/* At least one element is asked for, since malloc may return null for a size of zero and
		   that would pass for running out of memory. */
		r->points = malloc(sizeof(ky_load_point) * (size_t)(total > 0 ? total : 1));
		if (!r->points)
			fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
		total = 0;
		for (i = 0; i < r->stroke_count; i++)
			for (k = 0; k < r->stroke_counts[i]; k++)
			{
				fz_point p = pdf_annot_ink_list_stroke_vertex(ctx, annot, i, k);
				r->points[total].x = p.x;
				r->points[total].y = p.y;
				total++;
			}
	}
	else if (r->type == PDF_ANNOT_FREE_TEXT)
	{
		const char *font = NULL;
		pdf_obj *rc;
		pdf_annot_default_appearance(ctx, annot, &font, &r->da_size, &r->da_n, r->da_color);
		/* A font name longer than 63 bytes is cut to fit the field. */
		snprintf(r->da_font, sizeof r->da_font, "%s", font ? font : "");
		r->quadding = pdf_annot_quadding(ctx, annot);
		rc = pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(RC));
		if (pdf_is_string(ctx, rc))
		{
			/* read_annot has already put an empty string here; it is freed before the pointer is
			   replaced. */
			free(r->rich_text);
			r->rich_text = copy_text(pdf_to_text_string(ctx, rc));
			if (!r->rich_text)
				fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
		}
	}
}

/* Reads one annotation into the record. Throws. */
static void read_annot(fz_context *ctx, pdf_annot *annot, int type, fz_rect bounds, ky_loaded_annot *r)
{
	pdf_obj *obj = pdf_annot_obj(ctx, annot);
	const char *author = NULL;

	r->type = type;
	r->number = pdf_to_num(ctx, obj);
	r->x0 = bounds.x0; r->y0 = bounds.y0; r->x1 = bounds.x1; r->y1 = bounds.y1;
	pdf_annot_color(ctx, annot, &r->color_n, r->color);
	if (pdf_annot_has_interior_color(ctx, annot))
		pdf_annot_interior_color(ctx, annot, &r->interior_n, r->interior);
	r->opacity = pdf_annot_opacity(ctx, annot);
	r->border = pdf_annot_border(ctx, annot);
	r->mod_date = pdf_annot_modification_date(ctx, annot);
	/* An author that cannot be read is left empty. */
	fz_var(author);
	fz_try(ctx)
		author = pdf_annot_author(ctx, annot);
	fz_catch(ctx)
		author = NULL;
	r->author = copy_text(author);
	r->contents = copy_text(pdf_annot_contents(ctx, annot));
	r->rich_text = copy_text("");
	/* Throwing with only some of the strings made is fine: the caller's catch frees the whole
	   record. */
	if (!r->author || !r->contents || !r->rich_text)
		fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
	r->in_reply_to = pdf_to_num(ctx, pdf_dict_get(ctx, obj, PDF_NAME(IRT)));
	read_geometry(ctx, annot, r);
}

/* Whether the annotation is one the window shows: neither a link, a pop-up, a
   screen nor a form field. Throws. */
static int is_markup(fz_context *ctx, pdf_obj *annot)
{
	pdf_obj *subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
	return !pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Popup))
		&& !pdf_name_eq(ctx, subtype, PDF_NAME(Widget)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Screen));
}

int ky_annot_markup_more_than(fz_context *ctx, pdf_obj *page, int most)
{
	/* A page without /Annots has an array length of 0 and so gives 0. The count rises only for
	   markup, and with most at 150 the loop stops at the 151st. */
	pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
	int i, n = pdf_array_len(ctx, annots), found = 0;
	for (i = 0; i < n; i++)
	{
		if (is_markup(ctx, pdf_array_get(ctx, annots, i)) && ++found > most)
			return 1;
	}
	return 0;
}

int ky_annot_load_page(fz_context *ctx, fz_document *document, int page_index, ky_loaded_annot **records,
                       int *count, int *skipped)
{
	/* Null when the document is not a PDF. */
	pdf_document *doc = pdf_specifics(ctx, document);
	pdf_page *page = NULL;
	ky_loaded_annot *list = NULL;
	int n = 0, capacity = 0;
	int result = 0;

	*records = NULL;
	*count = 0;
	*skipped = 0;
	if (!doc)
		return -1;
	fz_var(page);
	fz_var(list);
	fz_var(n);
	fz_var(capacity);
	fz_var(result);
	fz_try(ctx)
	{
		pdf_annot *annot;
		fz_rect page_bounds;
		pdf_obj *page_obj = pdf_lookup_page_obj(ctx, doc, page_index);
		/* Manuals carry thousands of links: their pages are not loaded at all. */
		if (!ky_annot_markup_more_than(ctx, page_obj, 0))
			break;
		/* Nor are the annotations of a page that carries more than the window
		   makes items of: the page's image shows them. */
		if (ky_annot_markup_more_than(ctx, page_obj, KY_ANNOT_EDITABLE_MOST))
		{
			/* Leaving the try by break still runs the always block, where page is null as nothing
			   was loaded. */
			result = KY_ANNOT_LOAD_OVER_BUDGET;
			break;
		}
		page = pdf_load_page(ctx, doc, page_index);
		page_bounds = pdf_bound_page(ctx, page);
		for (annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot))
		{
			int type = pdf_annot_type(ctx, annot);
			int flags = pdf_annot_flags(ctx, annot);
			fz_rect bounds;
			if (flags & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN))
				continue;
			if (type == PDF_ANNOT_POPUP || type == PDF_ANNOT_SCREEN)
				continue;
			bounds = pdf_bound_annot(ctx, annot);
			/* An annotation that only touches the page's edge has an empty intersection and is
			   counted as skipped too. */
			if (fz_is_empty_rect(fz_intersect_rect(bounds, page_bounds)))
			{
				(*skipped)++;
				continue;
			}
			if (n == capacity)
			{
				/* The capacity goes 8, 16, 32 and so on. The result of realloc is held in its own
				   variable, so that list still points at the old block for the catch below if
				   growing fails. */
				int grown = capacity ? capacity * 2 : 8;
				ky_loaded_annot *more = realloc(list, sizeof(ky_loaded_annot) * (size_t)grown);
				if (!more)
					fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
				list = more;
				capacity = grown;
			}
			/* The slot comes from realloc and holds garbage. It must be zero before read_annot, as
			   a failure there frees whatever pointers it finds. */
			memset(&list[n], 0, sizeof list[n]);
			/* A damaged annotation is left out; the others still load. */
			fz_try(ctx)
			{
				read_annot(ctx, annot, type, bounds, &list[n]);
				/* Counted only once it is complete; after a failure the next annotation takes the
				   same slot. */
				n++;
			}
			fz_catch(ctx)
			{
				fprintf(stderr, "ky_annot_load_page: an annotation is left out: %s\n", fz_caught_message(ctx));
				ky_annot_free_fields(&list[n]);
			}
		}
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
	{
		fprintf(stderr, "ky_annot_load_page: %s\n", fz_caught_message(ctx));
		/* n covers the complete records only, and the inner catch has already emptied a half-read
		   one. */
		ky_annot_free_records(list, n);
		list = NULL;
		n = 0;
		result = -1;
	}
	*records = list;
	*count = n;
	return result;
}

int ky_annot_count_pages(fz_context *ctx, fz_document *document)
{
	pdf_document *doc = pdf_specifics(ctx, document);
	int n = -1;
	if (!doc)
		return -1;
	fz_var(n);
	fz_try(ctx)
		n = pdf_count_pages(ctx, doc);
	fz_catch(ctx)
		n = -1;
	return n;
}

const char *ky_annot_type_name(int type)
{
	/* The name belongs to the engine; the caller does not free it. */
	return pdf_string_from_annot_type(NULL, (enum pdf_annot_type)type);
}
