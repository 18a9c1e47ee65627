/*
 * Builds the PDF objects behind header, footer and watermark stamps. The settings XML is assembled
 * in a buffer, stored as a stream and wrapped in a PieceInfo dictionary, which has to exist before
 * the form that is to carry it. The form builders meet in new_form_xobject, where a filler
 * callback writes the drawing operators and resources, and the finished form is entered in the
 * caller's /XObject dictionary. Nothing is remembered between calls: what stamps share lives in
 * the dictionaries passed in.
 */
#include "rv_stamp_objects.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"
#include "rv_stamp_text.h"

#include <string.h>
#include <time.h>

/* A new direct dictionary entered in dict under a key the engine has no constant for. */
static pdf_obj *put_new_dict(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const char *key)
{
	pdf_obj *d = pdf_new_dict(ctx, doc, 2);
	/* The dictionary takes over the only reference, so the returned pointer is borrowed: callers
	   fill it but must not drop it. */
	pdf_dict_puts_drop(ctx, dict, key, d);
	return d;
}

char *create_ext_gstate(fz_context *ctx, pdf_document *doc, pdf_obj *extgstate, int n, float opacity)
{
	char name[RV_RESOURCE_NAME_SIZE];
	rv_content_enter_opacity(ctx, doc, extgstate, n, opacity, 1, name);
	/* The name is built in a local array that ends with this call, hence the heap copy for the
	   caller to free. */
	return fz_strdup(ctx, name);
}

/* Writes what one Form XObject draws into its content and its (new, empty)
 * resource dictionary. */
typedef void (form_filler)(fz_context *ctx, pdf_document *doc, fz_buffer *content, pdf_obj *res,
	const void *arg);

/* Builds a Form XObject over the box from what fill writes, adds the PieceInfo
 * when given and, for watermarks, a new optional-content membership, and enters
 * it under the first free name "Fm<n>". */
static char *new_form_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects, int n, fz_rect bbox,
	pdf_obj *pieceinfo, int watermark, form_filler *fill, const void *arg)
{
	fz_buffer *content = NULL;
	pdf_obj *res = NULL;
	pdf_obj *oc = NULL;
	pdf_obj *xobj = NULL;
	char name[RV_RESOURCE_NAME_SIZE];

	/* All four are assigned inside the try. Starting at null and marked with fz_var, they can be
	   dropped in fz_always wherever an error struck. */
	fz_var(content);
	fz_var(res);
	fz_var(oc);
	fz_var(xobj);
	fz_try(ctx)
	{
		content = fz_new_buffer(ctx, 256);
		res = pdf_new_dict(ctx, doc, 2);
		/* The filler has to finish before pdf_new_xobject turns the content and resources into the
		   form. */
		fill(ctx, doc, content, res, arg);
		if (watermark)
			oc = create_watermark_ocmd(ctx, doc);
		xobj = pdf_new_xobject(ctx, doc, bbox, fz_identity, res, content);
		if (pieceinfo)
			pdf_dict_puts(ctx, xobj, "PieceInfo", pieceinfo);
		if (oc)
			pdf_dict_put(ctx, xobj, PDF_NAME(OC), oc);
		/* Entered last, so an error while building the form leaves the /XObject dictionary without
		   a half-made entry. */
		rv_content_enter_resource(ctx, xobjects, "Fm", n, xobj, name);
	}
	fz_always(ctx)
	{
		/* Dropped on success too: the form and the dictionaries hold references of their own by
		   now. */
		pdf_drop_obj(ctx, xobj);
		pdf_drop_obj(ctx, oc);
		pdf_drop_obj(ctx, res);
		fz_drop_buffer(ctx, content);
	}
	fz_catch(ctx)
		fz_rethrow(ctx);
	return fz_strdup(ctx, name);
}

/* Arguments for fill_text_form, passed through the untyped arg pointer. The pointers are borrowed
   and need to last only as long as the new_form_xobject call. */
typedef struct
{
	const char *text;
	const char *cjk_key, *latin_key;
	int font_size;
	pdf_obj *fonts;
	int argb;
	int watermark;
} text_form;

/* The text in the two stamp fonts, which the XObject's resources take from the
 * page's /Font dictionary. */
static void fill_text_form(fz_context *ctx, pdf_document *doc, fz_buffer *content, pdf_obj *res, const void *arg)
{
	const text_form *t = arg;
	pdf_obj *own;
	(void)doc;
	/* The identity Tm equals the matrix BT starts with, so text begins at the form's origin in
	   both variants. The q written here needs the Q appended after the text. */
	if (t->watermark)
		fz_append_string(ctx, content, "q\nBT\n1 0 0 1 0 0  Tm\n");
	else
		fz_append_string(ctx, content, "BT\n");
	rv_stamp_append_fill_colour(ctx, content, t->argb);
	rv_stamp_append_runs(ctx, content, t->text, t->cjk_key, t->latin_key, t->font_size);
	fz_append_string(ctx, content, t->watermark ? "ET\nQ" : "ET");
	own = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 2);
	/* The content selects fonts by these two keys, so the form's resources must use the same keys.
	   The fonts dictionary must already hold both entries; only references are entered, not copies
	   of the fonts. */
	pdf_dict_puts(ctx, own, t->latin_key, pdf_dict_gets(ctx, t->fonts, t->latin_key));
	pdf_dict_puts(ctx, own, t->cjk_key, pdf_dict_gets(ctx, t->fonts, t->cjk_key));
}

static char *create_text_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects,
	const char *text, int n, const char *cjk_key, const char *latin_key, int font_size,
	pdf_obj *fonts, fz_rect bbox, int argb, pdf_obj *pieceinfo, int watermark)
{
	text_form t;
	t.text = text;
	t.cjk_key = cjk_key;
	t.latin_key = latin_key;
	t.font_size = font_size;
	t.fonts = fonts;
	t.argb = argb;
	t.watermark = watermark;
	/* The watermark flag travels twice: in t it selects the operators around the text, as an
	   argument it requests the optional-content membership. Passing the local t is fine because
	   the filler runs before this call returns. */
	return new_form_xobject(ctx, doc, xobjects, n, bbox, pieceinfo, watermark, fill_text_form, &t);
}

char *create_header_footer_xobject(fz_context *ctx, pdf_document *doc, pdf_page *page, pdf_obj *xobjects,
	const char *text, int n, const char *cjk_key, const char *latin_key, int font_size,
	pdf_obj *fonts, fz_rect bbox, int argb, pdf_obj *pieceinfo)
{
	(void)page;
	/* The final 0 leaves out the membership, so layer visibility does not affect headers and
	   footers. */
	return create_text_xobject(ctx, doc, xobjects, text, n, cjk_key, latin_key, font_size,
		fonts, bbox, argb, pieceinfo, 0);
}

char *create_text_watermark_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects,
	const char *text, int n, const char *cjk_key, const char *latin_key, int font_size,
	pdf_obj *fonts, fz_rect bbox, int argb, pdf_obj *pieceinfo)
{
	return create_text_xobject(ctx, doc, xobjects, text, n, cjk_key, latin_key, font_size,
		fonts, bbox, argb, pieceinfo, 1);
}

/* Arguments for fill_image_form; the image reference is borrowed from the caller. */
typedef struct
{
	pdf_obj *image;
	fz_rect bbox;
} image_form;

/* The image scaled over the box. */
static void fill_image_form(fz_context *ctx, pdf_document *doc, fz_buffer *content, pdf_obj *res, const void *arg)
{
	const image_form *f = arg;
	pdf_obj *procset, *images;
	(void)doc;
	/* PDF draws an image in a unit square, so the matrix scales it to the box's width and height:
	   a box from 0 0 to 200 100 gives "200.0 0 0 100.0 0 0 cm". The offsets are zero, so the box
	   is expected to start at the origin. */
	fz_append_printf(ctx, content, "q\n%.1f 0 0 %.1f 0 0 cm\n/%s Do\nQ",
		f->bbox.x1 - f->bbox.x0, f->bbox.y1 - f->bbox.y0, "Im0");
	procset = pdf_dict_put_array(ctx, res, PDF_NAME(ProcSet), 2);
	pdf_array_push(ctx, procset, PDF_NAME(PDF));
	pdf_array_push_drop(ctx, procset, pdf_new_name(ctx, "ImageC"));
	images = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
	/* The fixed name cannot clash with another image, since each form has its own resource
	   dictionary. It must match the name in the Do operator above. */
	pdf_dict_puts(ctx, images, "Im0", f->image);
}

char *create_image_watermark_xobject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects,
	int n, pdf_obj *image, fz_rect bbox, pdf_obj *pieceinfo)
{
	image_form f;
	f.image = image;
	f.bbox = bbox;
	/* Always a watermark, hence the constant 1. The same box serves as the form's bounding box and
	   as the size for scaling. */
	return new_form_xobject(ctx, doc, xobjects, n, bbox, pieceinfo, 1, fill_image_form, &f);
}

pdf_obj *create_watermark_ocmd(fz_context *ctx, pdf_document *doc)
{
	pdf_obj *ocg = NULL;
	pdf_obj *ocmd = NULL;

	fz_var(ocg);
	fz_var(ocmd);
	fz_try(ctx)
	{
		pdf_obj *usage, *d;
		/* Group and membership are both indirect objects, so they can be referred to by number.
		   Every call makes a new pair, which lets rv_stamp_remove_blocks delete a form's pair
		   without touching other stamps made here. */
		ocg = pdf_add_new_dict(ctx, doc, 3);
		pdf_dict_put_text_string(ctx, ocg, PDF_NAME(Name), "Watermark");
		pdf_dict_put(ctx, ocg, PDF_NAME(Type), PDF_NAME(OCG));
		usage = pdf_dict_put_dict(ctx, ocg, PDF_NAME(Usage), 4);
		/* Export, print and view states are all ON, so the watermark is meant to show in each of
		   these uses. */
		d = put_new_dict(ctx, doc, usage, "Export");
		pdf_dict_puts(ctx, d, "ExportState", PDF_NAME(ON));
		d = put_new_dict(ctx, doc, usage, "PageElement");
		pdf_dict_put_drop(ctx, d, PDF_NAME(Subtype), pdf_new_name(ctx, "FG"));
		d = pdf_dict_put_dict(ctx, usage, PDF_NAME(Print), 1);
		pdf_dict_puts(ctx, d, "PrintState", PDF_NAME(ON));
		d = pdf_dict_put_dict(ctx, usage, PDF_NAME(View), 1);
		pdf_dict_puts(ctx, d, "ViewState", PDF_NAME(ON));

		ocmd = pdf_add_new_dict(ctx, doc, 2);
		pdf_dict_put(ctx, ocmd, PDF_NAME(Type), PDF_NAME(OCMD));
		pdf_dict_put(ctx, ocmd, PDF_NAME(OCGs), ocg);
	}
	/* The membership keeps the group alive through /OCGs. The membership's own reference is
	   dropped only on failure; otherwise it passes to the caller. */
	fz_always(ctx)
		pdf_drop_obj(ctx, ocg);
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, ocmd);
		fz_rethrow(ctx);
	}
	return ocmd;
}

/* << /ADBE_CompoundType << /LastModified (D:...Z) /Private /<kind> /DocSettings <xml stream> >> >> */
static pdf_obj *new_pieceinfo(fz_context *ctx, pdf_document *doc, const char *kind, fz_buffer *xml)
{
	pdf_obj *pieceinfo = NULL;
	pdf_obj *settings = NULL;
	char date[40];

	/* If the time cannot be formatted, the start of 1970 stands in, so /LastModified is still a
	   well-formed date. */
	if (!pdf_format_date(ctx, (int64_t)time(NULL), date, sizeof date))
		fz_strlcpy(date, "D:19700101000000Z", sizeof date);

	fz_var(pieceinfo);
	fz_var(settings);
	fz_try(ctx)
	{
		pdf_obj *compound;
		/* The 0 says that the buffer holds plain, uncompressed data. The stream becomes an
		   indirect object, as PDF demands of streams, and /DocSettings refers to it. */
		settings = pdf_add_stream(ctx, doc, xml, NULL, 0);
		pieceinfo = pdf_new_dict(ctx, doc, 1);
		compound = put_new_dict(ctx, doc, pieceinfo, "ADBE_CompoundType");
		pdf_dict_puts_drop(ctx, compound, "LastModified", pdf_new_string(ctx, date, strlen(date)));
		pdf_dict_puts_drop(ctx, compound, "Private", pdf_new_name(ctx, kind));
		/* Stamp removal finds this stream by the path PieceInfo/ADBE_CompoundType/DocSettings, so
		   these keys must change in both places together. */
		pdf_dict_puts(ctx, compound, "DocSettings", settings);
	}
	fz_always(ctx)
		pdf_drop_obj(ctx, settings);
	fz_catch(ctx)
	{
		pdf_drop_obj(ctx, pieceinfo);
		fz_rethrow(ctx);
	}
	return pieceinfo;
}

static const char xml_head[] = "<?xml version = \"1.0\" encoding = \"UTF-8\" ?>";
/* Shared by text and picture watermarks. It closes the WatermarkSettings element that
   watermark_pieceinfo opens, so the two belong together. */
static const char xml_watermark_tail[] =
	"<Alignment vertalign=\"1\" horizalign=\"1\" vertvalue=\"0.0\" horizvalue=\"0.0\" unit=\"3\" textalign=\"0\"/>"
	"<Appearance fixedprint=\"0\" onprint=\"1\" onscreen=\"1\"/>"
	"<PageRange odd=\"1\" even=\"1\" start=\"-1\" end=\"-1\"/>"
	"</WatermarkSettings>";

static void append_colour_xml(fz_context *ctx, fz_buffer *xml, int argb)
{
	/* Attributes run r, b, g, and the arguments follow that order. The format reads doubles, so
	   the colour macros must yield floating-point values. */
	fz_append_printf(ctx, xml, "<Color r=\"%.1f\" b=\"%.1f\" g=\"%.1f\"/>", RV_RED(argb), RV_BLUE(argb), RV_GREEN(argb));
}

/* The settings of a text watermark (text given) or a picture watermark (text
 * null: the source is the current image, in black). */
static pdf_obj *watermark_pieceinfo(fz_context *ctx, pdf_document *doc, int rotation, float opacity,
	const char *text, float font_size, int argb, float scale)
{
	/* Allocated before the try, so a failure here has nothing to release, and from then on
	   fz_always drops the buffer. */
	fz_buffer *xml = fz_new_buffer(ctx, 1024);
	pdf_obj *pieceinfo = NULL;

	fz_try(ctx)
	{
		fz_append_string(ctx, xml, xml_head);
		fz_append_string(ctx, xml, "<WatermarkSettings version = \"8.0\">");
		if (text)
		{
			fz_append_printf(ctx, xml, "<Font name=\"Courier\" type=\"TrueType\" size=\"%.1f\"/>", font_size);
			rv_stamp_append_xml(ctx, xml, text);
		}
		else
			fz_append_string(ctx, xml, "<SourceFile name=\"CurrentImage\" type=\"\"/>");
		fz_append_printf(ctx, xml, "<Scale value=\"%.1f\"/>", scale);
		fz_append_printf(ctx, xml, "<Rotation value=\"%d\"/>", rotation);
		fz_append_printf(ctx, xml, "<Opacity value=\"%.1f\"/>", opacity);
		fz_append_string(ctx, xml, "<Location ontop=\"1\"/>");
		append_colour_xml(ctx, xml, text ? argb : 0);
		fz_append_string(ctx, xml, xml_watermark_tail);
		pieceinfo = new_pieceinfo(ctx, doc, "Watermark", xml);
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, xml);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return pieceinfo;
}

pdf_obj *create_text_watermark_pieceinfo(fz_context *ctx, pdf_document *doc, int rotation, float opacity,
	const char *text, int argb, int page_index, float font_size)
{
	(void)page_index;
	/* Null would select the picture branch of watermark_pieceinfo, so a missing text becomes an
	   empty one. Text watermarks record a fixed scale of 1.0. */
	return watermark_pieceinfo(ctx, doc, rotation, opacity, text ? text : "", font_size, argb, 1.0f);
}

pdf_obj *create_image_watermark_pieceinfo(fz_context *ctx, pdf_document *doc, int rotation, float opacity,
	float scale)
{
	/* The null text selects the CurrentImage source; font size and colour are then unused and
	   passed as 0. */
	return watermark_pieceinfo(ctx, doc, rotation, opacity, NULL, 0, 0, scale);
}

static void append_token_xml(fz_context *ctx, fz_buffer *xml, const char *text)
{
	/* The converted text is a new string, freed in fz_always whether or not the append succeeds. A
	   null text gives an empty string. */
	char *converted = header_footer_token_to_xml(ctx, text);
	fz_try(ctx)
		fz_append_string(ctx, xml, converted);
	fz_always(ctx)
		fz_free(ctx, converted);
	fz_catch(ctx)
		fz_rethrow(ctx);
}

static void append_three_positions(fz_context *ctx, fz_buffer *xml,
	const char *left, const char *center, const char *right)
{
	/* All three elements are written even when a text is missing, so an absent position shows up
	   as an empty element. */
	fz_append_string(ctx, xml, "<Left>");
	append_token_xml(ctx, xml, left);
	fz_append_string(ctx, xml, "</Left><Center>");
	append_token_xml(ctx, xml, center);
	fz_append_string(ctx, xml, "</Center><Right>");
	append_token_xml(ctx, xml, right);
	fz_append_string(ctx, xml, "</Right>");
}

/* Mind the argument order: both outer headers, both outer footers, then the two centres. All are
   plain strings, so the compiler will not notice a swap. */
pdf_obj *create_header_footer_pieceinfo(fz_context *ctx, pdf_document *doc,
	float left, float top, float right, float bottom,
	const char *left_header, const char *right_header, const char *left_footer, const char *right_footer,
	const char *center_header, const char *center_footer, int argb, int page_number_format, float font_size)
{
	fz_buffer *xml = fz_new_buffer(ctx, 1024);
	pdf_obj *pieceinfo = NULL;

	fz_try(ctx)
	{
		/* The eight characters "<0xfeff>" are what readers of these settings expect. */
		fz_append_string(ctx, xml, "<0xfeff>");
		fz_append_string(ctx, xml, xml_head);
		fz_append_string(ctx, xml, "<HeaderFooterSettings version = \"8.0\">");
		fz_append_printf(ctx, xml, "<Font name=\"Courier\" type=\"TrueType\" size=\"%.1f\"/>", font_size);
		append_colour_xml(ctx, xml, argb);
		/* The XML lists left, right, top, bottom, whereas the parameters come as left, top, right,
		   bottom. */
		fz_append_printf(ctx, xml, "<Margin left=\"%.4f\" right=\"%.4f\" top=\"%.4f\" bottom=\"%.4f\"/>",
			left, right, top, bottom);
		fz_append_string(ctx, xml, "<Appearance fixedprint=\"0\" shrink=\"0\"/>");
		fz_append_string(ctx, xml, "<PageRange odd=\"1\" even=\"1\" start=\"-1\" end=\"-1\"/>");
		fz_append_string(ctx, xml, "<Page offset = \"0\">");
		/* The format number goes into this element only; page tokens inside the texts take their
		   fixed format from header_footer_token_to_xml. */
		fz_append_printf(ctx, xml, "<PageIndex format=\"%d\"/>", page_number_format);
		fz_append_string(ctx, xml, "</Page><Date><Month format=\"1\"/>/<Day format=\"1\"/><Year format=\"0\"/></Date>");
		fz_append_string(ctx, xml, "<Header>");
		append_three_positions(ctx, xml, left_header, center_header, right_header);
		fz_append_string(ctx, xml, "</Header><Footer>");
		append_three_positions(ctx, xml, left_footer, center_footer, right_footer);
		fz_append_string(ctx, xml, "</Footer></HeaderFooterSettings>");
		/* The kind is "Header" even when only footer texts are given. */
		pieceinfo = new_pieceinfo(ctx, doc, "Header", xml);
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, xml);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return pieceinfo;
}

char *header_footer_token_to_xml(fz_context *ctx, const char *text)
{
	/* In the order of enum rv_page_token. */
	static const char *const forms[] = {
		"<Page offset = \"0\"><PageIndex format=\"1\"/>of<PageTotalNum format=\"n\"/></Page>",
		"<Page offset = \"0\">Page<PageIndex format=\"1\"/>of<PageTotalNum format=\"n\"/></Page>",
		"<Page offset = \"0\">Page<PageIndex format=\"1\"/></Page>",
		"<Page offset = \"0\"><PageIndex format=\"1\"/>/<PageTotalNum format=\"n\"/></Page>",
		"<Page offset = \"0\"><PageIndex format=\"1\"/></Page>",
	};
	const char *open, *close;
	fz_buffer *buf;
	char *result = NULL;
	int token;

	if (!text)
		text = "";
	/* A negative result means no token. Otherwise the result indexes forms, so a new token kind
	   needs its entry at the same position; 3, for instance, gives index, slash and total. */
	token = rv_stamp_find_page_token(text, &open, &close);
	buf = fz_new_buffer(ctx, strlen(text) + 128);
	fz_try(ctx)
	{
		if (token >= 0)
		{
			/* The text before the token is escaped, the token becomes markup that must not be
			   escaped, and the rest resumes after the two-byte closing mark. Later tokens are not
			   turned into elements. */
			rv_stamp_append_xml_n(ctx, buf, text, open - text);
			fz_append_string(ctx, buf, forms[token]);
			rv_stamp_append_xml(ctx, buf, close + 2);
		}
		else
			rv_stamp_append_xml(ctx, buf, text);
		/* The terminating zero lets the buffer be read as a C string; the copy outlives the
		   buffer, which is dropped below. */
		fz_terminate_buffer(ctx, buf);
		result = fz_strdup(ctx, fz_string_from_buffer(ctx, buf));
	}
	fz_always(ctx)
		fz_drop_buffer(ctx, buf);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return result;
}
