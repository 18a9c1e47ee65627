/*
 * Measures text by adding up glyph advances at size 1 and scaling the sum by the font size.
 * measure_text_width and get_text_bbox share char_advance, so a width and a laid-out line agree on
 * font choice and on the wider space. get_text_width and get_text_height go through
 * measure_with_stamp_fonts, which opens and drops both fonts on every call; code that measures
 * often can hold its own fonts and call measure_text_width. rv_stamp_run_width instead measures a
 * run in one given font with plain advances.
 */
#include "rv_text_measure.h"
#include "rv_content_resources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

static int is_cjk_ideograph(int c)
{
	return c >= 0x4E00 && c <= 0x9FFF;
}

/* Advance of one character at size 1, from the font the stamp draws it with. */
static float char_advance(fz_context *ctx, fz_font *latin, fz_font *cjk, int c)
{
	fz_font *font = is_cjk_ideograph(c) ? cjk : latin;
	int gid = fz_encode_character(ctx, font, c);
	float adv = fz_advance_glyph(ctx, font, gid, 0);
	/* Courier's advance of 0.6 becomes 0.72 for a space. */
	return c == ' ' ? adv * 1.2f : adv;
}

float measure_text_width(fz_context *ctx, fz_font *latin, fz_font *cjk, const char *text, float size)
{
	float width = 0;
	int c;

	if (!text || !latin || !cjk)
		return 0;
	while (*text)
	{
		/* fz_chartorune consumes at least one byte even on malformed UTF-8, so the loop moves on. */
		text += fz_chartorune(&c, text);
		width += char_advance(ctx, latin, cjk, c);
	}
	return width * size;
}

typedef struct
{
	float width;
	float height;
	float baseline_offset;
} stamp_metrics;

/* Measures with the built-in Courier and Adobe-GB1 fonts: the text's width (0
 * without a text), the line height and the baseline offset. On an engine error
 * it reports under the caller's name and leaves everything 0. */
static stamp_metrics measure_with_stamp_fonts(fz_context *ctx, const char *function, int size, const char *text)
{
	fz_font *latin = NULL;
	fz_font *cjk = NULL;
	stamp_metrics m = { 0, 0, 0 };

	/* These are set inside fz_try and read after a possible longjmp; without fz_var their values
	   could be lost. */
	fz_var(latin);
	fz_var(cjk);
	fz_var(m);
	fz_try(ctx)
	{
		float s = (float)size;
		float a1, d1, a2, d2;
		cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
		latin = fz_new_base14_font(ctx, "Courier");
		m.width = measure_text_width(ctx, latin, cjk, text, s);
		a1 = fz_font_ascender(ctx, cjk);
		d1 = fz_font_descender(ctx, cjk);
		a2 = fz_font_ascender(ctx, latin);
		d2 = fz_font_descender(ctx, latin);
		/* Descenders are negative, so the smaller one is the deeper: -0.12 and -0.3 at size 10
		   give an offset of 3. */
		m.baseline_offset = -fz_min(d1 * s, d2 * s);
		/* The span is taken per font and the larger one wins; the ascender of one font is not
		   combined with the descender of the other. */
		m.height = fz_max((a1 - d1) * s, (a2 - d2) * s);
		/* Size 0 gives -0 for the offset; callers print it. */
		if (m.baseline_offset == 0)
			m.baseline_offset = 0;
	}
	fz_always(ctx)
	{
		fz_drop_font(ctx, latin);
		fz_drop_font(ctx, cjk);
	}
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, function);
		/* The width may already be set when a later call raises, so all three are cleared again. */
		m.width = m.height = m.baseline_offset = 0;
	}
	return m;
}

float get_text_width(fz_context *ctx, int size, const char *text)
{
	return measure_with_stamp_fonts(ctx, "get_text_width", size, text).width;
}

float get_text_height(fz_context *ctx, int size, float *baseline_offset)
{
	stamp_metrics m = measure_with_stamp_fonts(ctx, "get_text_height", size, NULL);
	if (baseline_offset)
		*baseline_offset = m.baseline_offset;
	return m.height;
}

fz_rect get_text_bbox(fz_context *ctx, const char *text, fz_font *latin, fz_font *cjk, float size)
{
	fz_text *layout = NULL;
	fz_rect bounds = fz_empty_rect;
	float x = 0;
	int c;

	if (!text || !latin || !cjk)
		return bounds;
	fz_var(layout);
	fz_try(ctx)
	{
		layout = fz_new_text(ctx);
		while (*text)
		{
			fz_font *font;
			text += fz_chartorune(&c, text);
			font = is_cjk_ideograph(c) ? cjk : latin;
			/* The matrix scales the glyph to the font size and moves it to x on the baseline y =
			   0. */
			fz_show_glyph(ctx, layout, font, fz_make_matrix(size, 0, 0, size, x, 0),
				fz_encode_character(ctx, font, c), c, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
			x += char_advance(ctx, latin, cjk, c) * size;
		}
		bounds = fz_bound_text(ctx, layout, NULL, fz_identity);
	}
	fz_always(ctx)
		fz_drop_text(ctx, layout);
	fz_catch(ctx)
		fz_rethrow(ctx);
	return bounds;
}

static fz_font *new_stamp_font(fz_context *ctx, int cjk)
{
	return cjk ? fz_new_cjk_font(ctx, FZ_ADOBE_GB) : fz_new_base14_font(ctx, "Courier");
}

float rv_stamp_run_width(fz_context *ctx, int cjk, const char *text, size_t length, float size)
{
	fz_font *font = NULL;
	float width = 0;

	if (!text)
		return 0;
	fz_var(font);
	fz_var(width);
	fz_try(ctx)
	{
		const char *end = text + length;
		int c;
		font = new_stamp_font(ctx, cjk);
		/* The decoder does not know where the run ends, so length must fall on a character
		   boundary; a zero byte ends the run early. */
		while (text < end && *text)
		{
			text += fz_chartorune(&c, text);
			/* Without the 1.2 factor for spaces, the result differs from measure_text_width for
			   text that contains them. */
			width += fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, c), 0);
		}
	}
	fz_always(ctx)
		fz_drop_font(ctx, font);
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, "rv_stamp_run_width");
		width = 0;
	}
	return width * size;
}

int rv_stamp_font_face(fz_context *ctx, int cjk, const unsigned char **data, int *length, int *index,
	char *family, size_t family_size)
{
	fz_font *font = NULL;
	const unsigned char *bytes = NULL;
	int size = 0;
	int face_index = 0;
	int found = -1;

	if (!ctx || !data || !length || !index || !family || family_size == 0)
		return -1;
	family[0] = 0;
	fz_var(font);
	fz_var(bytes);
	fz_var(size);
	fz_var(face_index);
	fz_var(found);
	fz_try(ctx)
	{
		FT_Face face;
		if (cjk)
			bytes = fz_lookup_cjk_font(ctx, FZ_ADOBE_GB, &size, &face_index);
		else
			bytes = fz_lookup_base14_font(ctx, "Courier", &size);
		/* The font is opened just to read its family name; the bytes handed out come from the
		   engine's built-in data and outlive it. */
		font = bytes ? new_stamp_font(ctx, cjk) : NULL;
		face = font ? (FT_Face)fz_font_ft_face(ctx, font) : NULL;
		if (face && face->family_name && *face->family_name)
		{
			/* Copied now because the name belongs to the face, which goes when the font is
			   dropped. */
			fz_strlcpy(family, face->family_name, family_size);
			found = 0;
		}
	}
	fz_always(ctx)
		fz_drop_font(ctx, font);
	fz_catch(ctx)
	{
		rv_content_report_error(ctx, "rv_stamp_font_face");
		found = -1;
	}
	/* The output pointers are written after this check, so a failure leaves them as the caller had
	   them. */
	if (found != 0)
	{
		family[0] = 0;
		return -1;
	}
	*data = bytes;
	*length = size;
	*index = face_index;
	return 0;
}
