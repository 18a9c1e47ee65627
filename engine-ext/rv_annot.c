/*
 * Adds line, arrow, square, circle, ink, free text, highlight, note and reply annotations to PDF
 * pages. The shape writers fill an rv_shape for rv_add_shape; the other kinds have creation code
 * of their own. When creation fails, the error is reported, the unfinished annotation is removed
 * while its page is still loaded, and the caller gets null or -1. A note is updated, then pinned,
 * then given its pop-up; a reply is a note linked through /IRT and moved onto what it answers.
 * Callers own the pdf_annot references returned to them.
 */
#include "rv_annot.h"

#include "ky_free_text_appearance.h"
#include "rv_page_annots.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"
#include "rv_form_support.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

// What a shape writer sets; the writer's own table decides which parts are used.
typedef struct
{
    const char *function; // the writer's name, for its diagnostic
    enum pdf_annot_type type;
    const char *contents;
    const char *author;
    int hasLine;
    // Read when hasLine is set, as rect below is read when hasRect is set.
    fz_point start, end;
    int endStyle; // -1: /LE untouched
    int hasRect;
    fz_rect rect;
    float border;
    int color;
    int interiorColor; // /IC the same colour
    // Points of all strokes back to back; inkCounts says how many belong to each stroke. Both
    // arrays stay the caller's.
    const fz_point *ink;
    const int *inkCounts;
    int inkStrokes;
} rv_shape;

static void rv_colour(int color, float rgb[3])
{
    rgb[0] = RV_RED(color);
    rgb[1] = RV_GREEN(color);
    rgb[2] = RV_BLUE(color);
}

// Returns 0 as soon as a number the shape uses is not finite. Parts whose flag is off are not
// looked at, and without ink inkStrokes is 0, so both loops are skipped.
static int rv_shape_geometry_ok(const rv_shape *s)
{
    int i, total = 0;
    if (!rv_content_finite(s->border))
        return 0;
    if (s->hasLine && (!rv_content_finite_point(s->start) || !rv_content_finite_point(s->end)))
        return 0;
    if (s->hasRect && !rv_content_finite_rect(s->rect))
        return 0;
    for (i = 0; i < s->inkStrokes; ++i) {
        // A negative count would lower the total and let later points go unchecked. With counts 3
        // and 2 the total is 5, and the next loop checks ink[0] to ink[4].
        if (s->inkCounts[i] < 0)
            return 0;
        total += s->inkCounts[i];
    }
    for (i = 0; i < total; ++i)
        if (!rv_content_finite_point(s->ink[i]))
            return 0;
    return 1;
}

// Takes the annotation off the page and also releases the caller's reference, so the pointer must
// not be used afterwards. A null annotation is ignored, which covers failures before creation. An
// error while deleting becomes a warning, so cleanup itself does not throw and the reference is
// still dropped.
void rv_discard_annot(fz_context *ctx, pdf_page *page, pdf_annot *annot)
{
    if (!annot)
        return;
    fz_try(ctx)
        pdf_delete_annot(ctx, page, annot);
    fz_catch(ctx)
        fz_warn(ctx, "could not remove an unfinished annotation");
    pdf_drop_annot(ctx, annot);
}

// The writer's result: the annotation, or null after taking a failed one off
// the page.
static pdf_annot *rv_result(fz_context *ctx, pdf_page *page, pdf_annot *annot, int failed)
{
    if (!failed)
        return annot;
    rv_discard_annot(ctx, page, annot);
    return NULL;
}

// Applies the parts of the shape that are switched on and returns an annotation the caller must
// drop, or null on failure. outNumber may be null; it is written as the last step, so after a
// failure it still holds what the caller put there.
static pdf_annot *rv_add_shape(fz_context *ctx, pdf_document *doc, int page, const rv_shape *s,
                               int *outNumber)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    int failed = 0;
    if (!ctx || !doc)
        return NULL;

    // Both are assigned inside the fz_try and read after it; without fz_var their values could be
    // lost when an error jumps out.
    fz_var(loaded);
    fz_var(annot);
    fz_try(ctx)
    {
        float rgb[3];
        // Checked before the page is loaded, so a refused shape leaves no annotation to take back.
        if (!rv_shape_geometry_ok(s))
            rv_content_refuse_geometry(ctx, s->function);
        rv_colour(s->color, rgb);
        loaded = pdf_load_page(ctx, doc, page);
        annot = rv_page_create_annot(ctx, loaded, s->type);
        if (s->hasLine)
            pdf_set_annot_line(ctx, annot, s->start, s->end);
        // Values other than these two, -1 among them, leave /LE alone. The setter writes both ends
        // at once, so the current start style is read first and passed back unchanged.
        if (s->endStyle == RV_ARROW_CLOSED || s->endStyle == RV_ARROW_OPEN) {
            enum pdf_line_ending start, end;
            pdf_annot_line_ending_styles(ctx, annot, &start, &end);
            pdf_set_annot_line_ending_styles(ctx, annot, start,
                                             s->endStyle == RV_ARROW_CLOSED ? PDF_ANNOT_LE_CLOSED_ARROW
                                                                            : PDF_ANNOT_LE_OPEN_ARROW);
        }
        if (s->hasRect)
            pdf_set_annot_rect(ctx, annot, s->rect);
        pdf_set_annot_border(ctx, annot, s->border);
        pdf_set_annot_color(ctx, annot, 3, rgb);
        if (s->interiorColor)
            pdf_set_annot_interior_color(ctx, annot, 3, rgb);
        if (s->ink)
            pdf_set_annot_ink_list(ctx, annot, s->inkStrokes, s->inkCounts, s->ink);
        if (s->contents)
            pdf_set_annot_contents(ctx, annot, s->contents);
        if (s->author)
            pdf_set_annot_author(ctx, annot, s->author);
        // Comes after all the setters, because the appearance is drawn from the properties as they
        // stand now.
        pdf_update_annot(ctx, annot);
        if (outNumber)
            *outNumber = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, s->function, 0);
        failed = 1;
    }
    // Must precede the page drop below, since deleting a failed annotation needs the loaded page.
    annot = rv_result(ctx, loaded, annot, failed);
    fz_drop_page(ctx, (fz_page *)loaded);
    return annot;
}

// Zeroing switches the optional parts off, so a writer fills in just what its type needs. endStyle
// is no on/off flag and gets -1, its value for leaving /LE alone. The strings are borrowed, not
// copied.
static rv_shape rv_shape_of(const char *function, enum pdf_annot_type type, const char *contents,
                            const char *author, float border, int color)
{
    rv_shape s;
    memset(&s, 0, sizeof s);
    s.function = function;
    s.type = type;
    s.contents = contents;
    s.author = author;
    s.border = border;
    s.color = color;
    s.endStyle = -1;
    return s;
}

pdf_annot *rv_add_line_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                             fz_point start, fz_point end, float borderWidth, int color,
                             const char *author, int *outNumber)
{
    rv_shape s = rv_shape_of("rv_add_line_annot", PDF_ANNOT_LINE, contents, author, borderWidth, color);
    s.hasLine = 1;
    s.start = start;
    s.end = end;
    s.interiorColor = 1;
    return rv_add_shape(ctx, doc, page, &s, outNumber);
}

pdf_annot *rv_add_arrow_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                              fz_point start, fz_point end, float borderWidth, int color,
                              const char *author, int *outNumber, int endStyle)
{
    // An endStyle that is neither closed nor open is not an error: the result is then the same
    // line that rv_add_line_annot makes.
    rv_shape s = rv_shape_of("rv_add_arrow_annot", PDF_ANNOT_LINE, contents, author, borderWidth, color);
    s.hasLine = 1;
    s.start = start;
    s.end = end;
    s.endStyle = endStyle;
    s.interiorColor = 1;
    return rv_add_shape(ctx, doc, page, &s, outNumber);
}

pdf_annot *rv_add_square_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                               fz_rect rect, float borderWidth, int color, const char *author,
                               int *outNumber)
{
    // The border is stored at twice the width passed in: 1.5 becomes 3 here, while
    // rv_add_circle_annot stores 1.5 as 1.5. Code that reads the width back from a square has to
    // allow for this.
    rv_shape s = rv_shape_of("rv_add_square_annot", PDF_ANNOT_SQUARE, contents, author, borderWidth * 2,
                             color);
    s.hasRect = 1;
    s.rect = rect;
    return rv_add_shape(ctx, doc, page, &s, outNumber);
}

pdf_annot *rv_add_circle_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                               fz_rect rect, float borderWidth, int color, const char *author,
                               int *outNumber)
{
    rv_shape s = rv_shape_of("rv_add_circle_annot", PDF_ANNOT_CIRCLE, contents, author, borderWidth, color);
    s.hasRect = 1;
    s.rect = rect;
    return rv_add_shape(ctx, doc, page, &s, outNumber);
}

pdf_annot *rv_add_ink_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                            const fz_point *points, const int *counts, int strokeCount,
                            float borderWidth, int color, const char *author, int *outNumber)
{
    rv_shape s = rv_shape_of("rv_add_ink_annot", PDF_ANNOT_INK, contents, author, borderWidth, color);
    // Missing arrays or no strokes give null without a diagnostic, before the page is touched.
    // Past this point ink and inkCounts are known to be set, which rv_shape_geometry_ok relies on
    // when it indexes them.
    if (!points || !counts || strokeCount <= 0)
        return NULL;
    s.ink = points;
    s.inkCounts = counts;
    s.inkStrokes = strokeCount;
    return rv_add_shape(ctx, doc, page, &s, outNumber);
}

// Without a fontPath the text uses Helv and MuPDF draws it. With one, a subset for exactly this
// text is embedded in the page's fonts, and its resource name goes into the default appearance.
// Returns an annotation the caller must drop, or null on failure.
pdf_annot *rv_add_free_text_annot(fz_context *ctx, pdf_document *doc, int page,
                                  const char *contents, fz_rect rect, int textColor,
                                  float fontSize, const char *author, float borderWidth,
                                  int fillColor, int quadding, const char *fontPath)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    pdf_obj *fontObj = NULL;
    fz_font *font = NULL;
    int failed = 0;
    if (!ctx || !doc)
        return NULL;

    fz_var(loaded);
    fz_var(annot);
    fz_var(fontObj);
    fz_var(font);
    fz_try(ctx)
    {
        // Null contents become an empty string, because strlen and the font subset below need a
        // real one.
        const char *text = contents ? contents : "";
        char fontName[RV_RESOURCE_NAME_SIZE] = "Helv";
        float rgb[3];
        float textRgb[3];
        int rotation;
        if (!rv_content_finite_rect(rect) || !rv_content_finite(fontSize) || !rv_content_finite(borderWidth))
            rv_content_refuse_geometry(ctx, "rv_add_free_text_annot");
        loaded = pdf_load_page(ctx, doc, page);
        annot = rv_page_create_annot_raw(ctx, loaded, PDF_ANNOT_FREE_TEXT);
        rotation = rv_content_page_rotation(ctx, loaded->obj);
        // Gives the annotation the page's own rotation. An unturned page gets no /Rotate entry
        // from here.
        if (rotation != 0)
            pdf_dict_put_int(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(Rotate), rotation);
        pdf_set_annot_rect(ctx, annot, rect);
        pdf_set_annot_border(ctx, annot, borderWidth);
        pdf_set_annot_contents(ctx, annot, text);
        pdf_set_annot_quadding(ctx, annot, quadding);
        pdf_set_annot_language(ctx, annot, FZ_LANG_zh_Hans);
        if (fontPath) {
            pdf_obj *resources = rv_content_page_resources(ctx, doc, loaded->obj);
            pdf_obj *fonts = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(Font));
            fontObj = rv_content_embed_font_subset(ctx, doc, fonts, fontPath, text, strlen(text), 0, &font,
                                                   fontName);
        }
        rv_colour(textColor, textRgb);
        pdf_set_annot_default_appearance(ctx, annot, fontName, fontSize, 3, textRgb);
        // Zero stands for no fill, so a colour whose packed value is 0 cannot be requested as a
        // background.
        if (fillColor != 0) {
            rv_colour(fillColor, rgb);
            pdf_set_annot_color(ctx, annot, 3, rgb);
        }
        pdf_dict_put(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(P), loaded->obj);
        // Replaces the whole flag word, so print is the one flag left, whatever creation had set.
        pdf_dict_put_int(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(F), PDF_ANNOT_IS_PRINT);
        pdf_set_annot_author(ctx, annot, author ? author : "");
        pdf_update_annot(ctx, annot);
        // Text in a font of its own is drawn in it, as the window shows it;
        // the engine's drawing would use a CJK font of its own.
        if (font && rotation == 0 && fillColor == 0 && !(borderWidth > 0))
            ky_free_text_draw(ctx, annot, font, fontName, fontObj, fontSize, textRgb);
    }
    fz_always(ctx)
    {
        // Runs on success and on failure alike. Both are still null when no font was embedded, and
        // MuPDF's drop functions accept null.
        fz_drop_font(ctx, font);
        pdf_drop_obj(ctx, fontObj);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_free_text_annot", 0);
        failed = 1;
    }
    annot = rv_result(ctx, loaded, annot, failed);
    fz_drop_page(ctx, (fz_page *)loaded);
    return annot;
}

// Redraws an existing free text in an embedded font. Returns 1 when done and 0 when the annotation
// does not qualify, in which case it is left unchanged. Unlike the writers above, it passes engine
// errors on, so it must be called inside the caller's fz_try.
int rv_free_text_use_font(fz_context *ctx, pdf_document *doc, pdf_annot *annot, const char *fontPath,
                          float fontSize, const float rgb[3])
{
    pdf_page *page = pdf_annot_page(ctx, annot);
    pdf_obj *fontObj = NULL;
    fz_font *font = NULL;
    float background[4];
    int components = 0;

    pdf_annot_color(ctx, annot, &components, background);
    // Mirrors the condition for ky_free_text_draw in rv_add_free_text_annot: an unturned page, no
    // background and no border. A change to one condition belongs in both. The test for a null
    // page must stay ahead of the rotation check, which reads page->obj.
    if (!fontPath || !page || rv_content_page_rotation(ctx, page->obj) != 0 || components > 0
        || pdf_annot_border(ctx, annot) > 0)
        return 0;
    fz_var(fontObj);
    fz_var(font);
    fz_try(ctx)
    {
        const char *text = pdf_annot_contents(ctx, annot);
        char fontName[RV_RESOURCE_NAME_SIZE] = "Helv";
        pdf_obj *resources = rv_content_page_resources(ctx, doc, page->obj);
        pdf_obj *fonts = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(Font));
        // The subset is built from the annotation's present contents, so later text with other
        // characters needs another call.
        fontObj = rv_content_embed_font_subset(ctx, doc, fonts, fontPath, text, strlen(text), 0, &font, fontName);
        pdf_set_annot_default_appearance(ctx, annot, fontName, fontSize, 3, rgb);
        ky_free_text_draw(ctx, annot, font, fontName, fontObj, fontSize, rgb);
    }
    fz_always(ctx)
    {
        fz_drop_font(ctx, font);
        pdf_drop_obj(ctx, fontObj);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return 1;
}

// Returns the new object's number, or -1 for bad arguments or a failure. A quadCount of 0 is
// accepted, and quads may then be null; the highlight is created without any quads.
int rv_add_highlight_annot(fz_context *ctx, pdf_document *doc, int page, const fz_quad *quads,
                           int quadCount, const char *author, const char *contents, float opacity,
                           int color)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    int number = -1;
    int failed = 0;
    if (!ctx || !doc || (quadCount > 0 && !quads) || quadCount < 0)
        return -1;

    fz_var(loaded);
    fz_var(annot);
    fz_var(number);
    fz_try(ctx)
    {
        float rgb[3];
        int i;
        if (!rv_content_finite(opacity))
            rv_content_refuse_geometry(ctx, "rv_add_highlight_annot");
        for (i = 0; i < quadCount; ++i)
            if (!rv_content_finite_point(quads[i].ul) || !rv_content_finite_point(quads[i].ur)
                || !rv_content_finite_point(quads[i].ll) || !rv_content_finite_point(quads[i].lr))
                rv_content_refuse_geometry(ctx, "rv_add_highlight_annot");
        rv_colour(color, rgb);
        loaded = pdf_load_page(ctx, doc, page);
        // The quads are mapped through the page's real transform, /Rotate included,
        // so that they cover the same text as on the page as displayed.
        annot = rv_page_create_annot(ctx, loaded, PDF_ANNOT_HIGHLIGHT);
        if (author)
            pdf_set_annot_author(ctx, annot, author);
        if (contents)
            pdf_set_annot_contents(ctx, annot, contents);
        // Full opacity is the default, so 1 or more writes nothing.
        if (opacity < 1.0f)
            pdf_set_annot_opacity(ctx, annot, opacity);
        pdf_set_annot_color(ctx, annot, 3, rgb);
        pdf_set_annot_modification_date(ctx, annot, (int64_t)time(NULL));
        for (i = 0; i < quadCount; ++i)
            pdf_add_annot_quad_point(ctx, annot, quads[i]);
        pdf_update_annot(ctx, annot);
        pdf_array_push(ctx, rv_form_fields_array(ctx, doc), pdf_annot_obj(ctx, annot));
        number = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_highlight_annot", 0);
        failed = 1;
        number = -1;
    }
    // The caller gets a number and no pointer, so the reference is dropped on success too; the
    // annotation itself stays on the page.
    if (failed)
        rv_discard_annot(ctx, loaded, annot);
    else
        pdf_drop_annot(ctx, annot);
    fz_drop_page(ctx, (fz_page *)loaded);
    return number;
}

// Notes are NoRotate: viewers keep the icon upright and pin it by the upper-left
// corner of /Rect in the page's own space, which on a turned page is another
// corner of the turned view. Moves /Rect so that the pinned corner is the
// top-left of the note's box on the turned view, where the icon of an unturned
// page starts. Throws on engine errors.
static void rv_pin_note(fz_context *ctx, pdf_page *page, pdf_annot *annot)
{
    pdf_obj *obj = pdf_annot_obj(ctx, annot);
    fz_rect rect, mediabox, view;
    fz_matrix ctm;
    fz_point pinned, shift;

    // Without NoRotate the box turns with the page, and there is no pinned corner to correct.
    if (!(pdf_annot_flags(ctx, annot) & PDF_ANNOT_IS_NO_ROTATE))
        return;
    rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
    pdf_page_transform(ctx, page, &mediabox, &ctm);
    view = fz_transform_rect(rect, ctm);
    // The raw /Rect has y growing upwards, so its upper-left corner is (x0, y1). On a 600 by 800
    // page turned by 90, [100 700 120 720] shows at x 700 to 720, y 100 to 120, and the pinned
    // corner lands at (720, 100), the top right of that box.
    pinned = fz_transform_point(fz_make_point(rect.x0, rect.y1), ctm);
    // A distance, not a position, so it is transformed as a vector and the matrix's translation
    // stays out. In the example the view shift (-20, 0) becomes (0, -20) on the page, and /Rect
    // ends as [100 680 120 700]. On an unturned page the shift is zero and nothing is written.
    shift = fz_transform_vector(fz_make_point(view.x0 - pinned.x, view.y0 - pinned.y), fz_invert_matrix(ctm));
    if (shift.x != 0 || shift.y != 0)
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), fz_translate_rect(rect, shift.x, shift.y));
}

// The pop-up's size on the view, as the engine makes it.
enum { RV_POPUP_WIDTH = 200, RV_POPUP_HEIGHT = 100, RV_POPUP_GAP = 4 };

// Puts the pop-up to the right of the note, or to its left when the right side lacks room, and
// keeps it within the page. Does nothing for an annotation without a page or a /Popup. Works in
// view coordinates, where y grows downwards, and needs the note's final box.
void rv_place_note_popup(fz_context *ctx, pdf_annot *annot)
{
    pdf_page *page = pdf_annot_page(ctx, annot);
    fz_rect note, bounds, popup;
    if (!page || !pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(Popup)))
        return;
    note = pdf_annot_rect(ctx, annot);
    bounds = pdf_bound_page(ctx, page);
    popup.x0 = note.x1 + RV_POPUP_GAP;
    // On a page 612 wide, a note from 500 to 520 would put the pop-up at 524 to 724, so it moves
    // to 500 - 4 - 200 = 296.
    if (popup.x0 + RV_POPUP_WIDTH > bounds.x1)
        popup.x0 = note.x0 - RV_POPUP_GAP - RV_POPUP_WIDTH;
    // The outer fz_max lets the left edge win when the page is narrower than the pop-up: on a page
    // 150 wide, x0 becomes 0 and x1 is cut to 150. The same order is used for the height.
    popup.x0 = fz_max(bounds.x0, fz_min(popup.x0, bounds.x1 - RV_POPUP_WIDTH));
    popup.y0 = fz_max(bounds.y0, fz_min(note.y0, bounds.y1 - RV_POPUP_HEIGHT));
    // A page smaller than the pop-up gets one that fills it.
    popup.x1 = fz_min(bounds.x1, popup.x0 + RV_POPUP_WIDTH);
    popup.y1 = fz_min(bounds.y1, popup.y0 + RV_POPUP_HEIGHT);
    pdf_set_annot_popup(ctx, annot, popup);
}

// The page is borrowed and must be loaded from doc; the caller still drops it. Returns a note the
// caller must drop, or null on failure.
pdf_annot *rv_add_text_annot_on_page(fz_context *ctx, pdf_document *doc, pdf_page *page,
                                     const char *contents, fz_point point, const char *author)
{
    pdf_annot *annot = NULL;
    int failed = 0;
    if (!ctx || !doc || !page)
        return NULL;
    fz_var(annot);
    fz_try(ctx)
    {
        fz_rect rect;
        float w, h;
        if (!rv_content_finite_point(point))
            rv_content_refuse_geometry(ctx, "rv_add_text_annot");
        annot = rv_page_create_annot(ctx, page, PDF_ANNOT_TEXT);
        rect = pdf_annot_rect(ctx, annot);
        // Keeps the size the new annotation came with and moves just its position, so point is the
        // top-left corner on the view. A 20 by 20 box placed at (50, 60) covers 50 to 70 and 60 to
        // 80.
        w = rect.x1 - rect.x0;
        h = rect.y1 - rect.y0;
        pdf_set_annot_rect(ctx, annot, fz_make_rect(point.x, point.y, point.x + w, point.y + h));
        pdf_set_annot_contents(ctx, annot, contents ? contents : "");
        pdf_set_annot_author(ctx, annot, author ? author : "");
        pdf_set_annot_modification_date(ctx, annot, (int64_t)time(NULL));
        pdf_update_annot(ctx, annot);
        // Follows the update, so that it works on the box the update leaves, and comes before the
        // pop-up, which is placed from the pinned box.
        rv_pin_note(ctx, page, annot);
        rv_place_note_popup(ctx, annot);
    }
    fz_catch(ctx)
    {
        // Replies are built here as well, so their failures also carry this name.
        rv_content_report_failure(ctx, "rv_add_text_annot", 0);
        failed = 1;
    }
    return rv_result(ctx, page, annot, failed);
}

pdf_annot *rv_add_text_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                             fz_point point, const char *author)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot;
    if (!ctx || !doc)
        return NULL;
    // Loading has its own fz_try, because rv_add_text_annot_on_page handles just the errors raised
    // once there is a page.
    fz_try(ctx)
        loaded = pdf_load_page(ctx, doc, page);
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_text_annot", 0);
        return NULL;
    }
    annot = rv_add_text_annot_on_page(ctx, doc, loaded, contents, point, author);
    fz_drop_page(ctx, (fz_page *)loaded);
    return annot;
}

// Lays the reply's box on the top-left corner of the annotation it answers, so
// that readers which draw replies, and prints, show its icon on what it answers
// rather than in the page's corner. The pop-up follows. Throws on engine errors.
static void rv_lay_reply_on(fz_context *ctx, pdf_annot *reply, pdf_obj *answered)
{
    pdf_obj *obj = pdf_annot_obj(ctx, reply);
    fz_rect to, box;
    // Without a /Rect to aim at, the reply stays where it was created.
    if (!pdf_is_array(ctx, pdf_dict_get(ctx, answered, PDF_NAME(Rect))))
        return;
    to = pdf_dict_get_rect(ctx, answered, PDF_NAME(Rect));
    box = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
    if (!rv_content_finite_point(fz_make_point(to.x0, to.y1)) || fz_is_empty_rect(box))
        return;
    // Works on raw page coordinates, where (x0, y1) is the top-left corner. Answering [100 500 300
    // 520] with a reply at [0 772 20 792] shifts it by 100 and -272, to [100 500 120 520]; its
    // size is kept.
    pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), fz_translate_rect(box, to.x0 - box.x0, to.y1 - box.y1));
    rv_place_note_popup(ctx, reply);
}

// Returns -1 for null arguments or an error, 0 when the target object is not an annotation, and
// otherwise the result of pdf_update_annot.
int rv_set_annot_irt_xref(fz_context *ctx, pdf_annot *annot, int inReplyTo)
{
    pdf_obj *ref = NULL;
    int result = -1;
    if (!ctx || !annot)
        return -1;
    fz_var(ref);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_obj *obj = pdf_annot_obj(ctx, annot);
        pdf_document *doc = pdf_get_bound_document(ctx, obj);
        pdf_obj *subtype;
        // Object 0 heads the free list and is not a usable object, so valid numbers run from 1 to
        // the xref length minus 1.
        if (inReplyTo <= 0 || inReplyTo >= pdf_xref_len(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "object %d does not exist", inReplyTo);
        ref = pdf_new_indirect(ctx, doc, inReplyTo, 0);
        subtype = pdf_dict_get(ctx, ref, PDF_NAME(Subtype));
        // Existing is not enough: the target must name a known annotation type, or /IRT would
        // point at some other object, such as a page or a font. The reply is left unchanged in
        // that case.
        if (!pdf_is_name(ctx, subtype)
            || pdf_annot_type_from_string(ctx, pdf_to_name(ctx, subtype)) == PDF_ANNOT_UNKNOWN) {
            fprintf(stderr, "%s:MSG_IS_NO_ANNOT\n", "rv_set_annot_irt_xref");
            result = 0;
        } else {
            pdf_dict_put(ctx, obj, PDF_NAME(IRT), ref);
            result = pdf_update_annot(ctx, annot);
            // Moves the box after the update, so the position set here is the one that stays.
            rv_lay_reply_on(ctx, annot, ref);
        }
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, ref);
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_set_annot_irt_xref", 0);
        result = -1;
    }
    return result;
}

// Returns the reply's object number, or -1 when the page cannot be loaded or the note cannot be
// created.
int rv_add_reply_annot(fz_context *ctx, pdf_document *doc, int page, int inReplyTo,
                       const char *contents, const char *author)
{
    pdf_page *loaded = NULL;
    pdf_annot *reply;
    int number = -1;
    if (!ctx || !doc)
        return -1;
    // The page stays loaded until /IRT is set, since that rebuilds the appearance.
    fz_try(ctx)
        loaded = pdf_load_page(ctx, doc, page);
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_reply_annot", 0);
        return -1;
    }
    // The origin is a provisional place; rv_set_annot_irt_xref moves the note onto the annotation
    // it answers.
    reply = rv_add_text_annot_on_page(ctx, doc, loaded, contents, fz_make_point(0, 0), author);
    if (reply) {
        number = pdf_to_num(ctx, pdf_annot_obj(ctx, reply));
        rv_set_annot_irt_xref(ctx, reply, inReplyTo);
        pdf_drop_annot(ctx, reply);
    }
    fz_drop_page(ctx, (fz_page *)loaded);
    return number;
}
