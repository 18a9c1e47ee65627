/*
 * Keeps a MuPDF journal aside and hangs it on the document just for the length of a call, so that
 * a run of edits can be undone together. Beginning a session creates the journal; each step, undo
 * or count attaches it, works in a try block and detaches it again on success and on failure.
 * Ending the session frees the journal and leaves the document's content alone, so it must be the
 * last call. The page-level removal at the end does not touch the session and can run inside a
 * step.
 */
#include "rv_stamp_session.h"

#include "rv_stamp_remove.h"
#include "rv_stamp_scan.h"

#include <mupdf/pdf.h>

#include <stdio.h>

/* Owns the journal from begin to end; doc->journal merely borrows the pointer while attached. */
struct rv_stamp_session
{
	pdf_journal *journal;
};

static void attach(pdf_document *doc, rv_stamp_session *session)
{
	doc->journal = session->journal;
}

/* Clears the pointer without dropping the journal, which the session still needs. A path that
   skipped this would leave the document pointing at freed memory once the session ends. */
static void detach(pdf_document *doc)
{
	doc->journal = NULL;
}

/* Fonts added by an undone step may sit in the document's table of fonts
 * already written; the table is built again from what the document holds. */
static void forget_font_table(fz_context *ctx, pdf_document *doc)
{
	pdf_drop_resource_tables(ctx, doc);
	/* Cleared so that the document keeps no pointer to the dropped table. */
	doc->resources.fonts = NULL;
}

rv_stamp_session *rv_stamp_session_begin(fz_context *ctx, pdf_document *doc)
{
	rv_stamp_session *session = NULL;
	/* A journal already there belongs to someone else: detaching it would take it from its owner,
	   and undoing everything would reach edits older than the session. */
	if (!doc || doc->journal)
		return NULL;
	fz_var(session);
	fz_try(ctx)
	{
		session = fz_malloc_struct(ctx, rv_stamp_session);
		pdf_enable_journal(ctx, doc);
		session->journal = doc->journal;
		detach(doc);
	}
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_stamp_session_begin: %s\n", fz_caught_message(ctx));
		detach(doc);
		fz_free(ctx, session);
		session = NULL;
	}
	return session;
}

/* Needs the journal attached. The position counts the steps in force, while steps also includes
   undone ones: after three steps and one undo it is 2, so two undos follow. */
static int undo_all(fz_context *ctx, pdf_document *doc)
{
	int steps = 0;
	int undone = 0;
	int position = pdf_undoredo_state(ctx, doc, &steps);
	while (position-- > 0)
	{
		pdf_undo(ctx, doc);
		undone = 1;
	}
	if (undone)
		forget_font_table(ctx, doc);
	return undone;
}

/* Gives the page dictionary new copies of the dictionaries and arrays it holds
 * directly, inside the running operation. */
static void detach_page_containers(fz_context *ctx, pdf_document *doc, int page_index)
{
	pdf_obj *page = pdf_lookup_page_obj(ctx, doc, page_index);
	int i, n = pdf_dict_len(ctx, page);
	for (i = 0; i < n; ++i)
	{
		pdf_obj *key = pdf_dict_get_key(ctx, page, i);
		pdf_obj *val = pdf_dict_get_val(ctx, page, i);
		/* Indirect values are journaled as objects of their own, so only those held directly need
		   copying. */
		if (pdf_is_indirect(ctx, val) || !(pdf_is_dict(ctx, val) || pdf_is_array(ctx, val)))
			continue;
		if (pdf_name_eq(ctx, key, PDF_NAME(Parent)))
			continue;
		/* Replacing the value of an existing key changes neither the length nor the order of the
		   dictionary, so the index loop stays valid. */
		pdf_dict_put_drop(ctx, page, key, pdf_deep_copy_obj(ctx, val));
	}
}

int rv_stamp_session_step(fz_context *ctx, pdf_document *doc, rv_stamp_session *session, const char *name,
	int undo_earlier, int first_page, int last_page,
	void (*step)(fz_context *ctx, pdf_document *doc, void *opaque), void *opaque)
{
	int page;
	int result = 0;
	int begun = 0;
	if (!doc || !session || !step)
		return -1;
	fz_var(begun);
	attach(doc, session);
	fz_try(ctx)
	{
		/* Comes before the new operation opens and before the pages are counted, because undoing
		   can change both the content and the number of pages. */
		if (undo_earlier)
			undo_all(ctx, doc);
		pdf_begin_operation(ctx, doc, name);
		begun = 1;
		/* In a 5-page document a last_page of 9 becomes 4. The range controls which pages get
		   fresh containers; it does not restrict what the step itself touches. */
		if (last_page >= pdf_count_pages(ctx, doc))
			last_page = pdf_count_pages(ctx, doc) - 1;
		for (page = first_page < 0 ? 0 : first_page; page <= last_page; ++page)
			detach_page_containers(ctx, doc, page);
		step(ctx, doc, opaque);
		/* Cleared first, so an error raised by pdf_end_operation does not make the handler below
		   end the operation a second time. */
		begun = 0;
		pdf_end_operation(ctx, doc);
	}
	fz_always(ctx)
		detach(doc);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_stamp_session_step %s: %s\n", name, fz_caught_message(ctx));
		if (begun)
		{
			/* What the failed step changed is taken back with it. */
			attach(doc, session);
			fz_try(ctx)
			{
				/* Ending the operation turns the partial changes into a step that pdf_undo can
				   take back. Steps already undone through undo_earlier stay undone. */
				pdf_end_operation(ctx, doc);
				pdf_undo(ctx, doc);
				forget_font_table(ctx, doc);
			}
			fz_catch(ctx)
				fprintf(stderr, "rv_stamp_session_step: %s\n", fz_caught_message(ctx));
			detach(doc);
		}
		result = -1;
	}
	return result;
}

int rv_stamp_session_undo(fz_context *ctx, pdf_document *doc, rv_stamp_session *session)
{
	int result = 0;
	if (!doc || !session)
		return -1;
	attach(doc, session);
	fz_try(ctx)
		undo_all(ctx, doc);
	fz_always(ctx)
		detach(doc);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_stamp_session_undo: %s\n", fz_caught_message(ctx));
		result = -1;
	}
	return result;
}

/* Undone steps are left out of the count, and an engine error gives 0. */
int rv_stamp_session_steps(fz_context *ctx, pdf_document *doc, rv_stamp_session *session)
{
	int steps = 0;
	int position = 0;
	if (!doc || !session)
		return 0;
	attach(doc, session);
	fz_var(position);
	fz_try(ctx)
		position = pdf_undoredo_state(ctx, doc, &steps);
	fz_always(ctx)
		detach(doc);
	fz_catch(ctx)
		position = 0;
	return position;
}

void rv_stamp_session_end(fz_context *ctx, pdf_document *doc, rv_stamp_session *session)
{
	(void)doc;
	if (!session)
		return;
	/* The document must not have this journal attached at this point, which holds because the
	   other session calls detach before they return. */
	pdf_drop_journal(ctx, session->journal);
	fz_free(ctx, session);
}

int rv_remove_page_stamps(fz_context *ctx, pdf_document *doc, int page_index, int kind)
{
	pdf_page *page = NULL;
	int removed = -1;
	fz_var(page);
	fz_var(removed);
	fz_try(ctx)
	{
		page = pdf_load_page(ctx, doc, page_index);
		/* Any kind other than RV_STAMP_WATERMARK is handled as header/footer. A -1 from either
		   call is passed on unchanged. */
		if (kind == RV_STAMP_WATERMARK)
			removed = rv_clear_watermark(ctx, doc, page);
		else
			removed = clear_header_footer(ctx, doc, page);
	}
	fz_always(ctx)
		fz_drop_page(ctx, (fz_page *)page);
	fz_catch(ctx)
	{
		fprintf(stderr, "rv_remove_page_stamps: page %d: %s\n", page_index, fz_caught_message(ctx));
		removed = -1;
	}
	return removed;
}
