/*
 * Writes blocks of text lines into a page's content and makes font subsets. The public text calls
 * feed one dispatcher, which fixes the writing order in an index array and hands a shared block to
 * the built-in or the external-font writer. Each writer checks the geometry, loads the page, fills
 * one buffer with a frame start, the lines and a frame end, and inserts it into the page; an error
 * on the way ends in its catch and gives -1. The subset functions stand apart from this: the file
 * variant stores what the memory variant returns.
 */
#include "rv_content.h"
#include "ky_font_subset.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdio.h>
#include <string.h>

#define RV_PI 3.141592653589793

// What one text block shares between the built-in and the external-font writers.
typedef struct
{
    // Positions and texts are borrowed from the caller and indexed by its own line numbers; line i
    // of the writing order is positions[order[i]].
    const fz_point *positions;
    // An entry may be null: the writers still move to its position but take no characters from it.
    const char *const *texts;
    const int *order; // the lines in writing order
    int count;
    // The point the block turns about, in the same space as the positions, before the transform to
    // PDF space.
    fz_point centre;
    int color;
    float fontSize;
    float rotation;
} rv_text_block;

// The line order: top-down by y, lines of equal y in their given order.
static int *rv_text_order(fz_context *ctx, const fz_point *positions, int count, int sorted)
{
    // At least one element is allocated, so an empty block gets an array too. The caller frees it.
    int *order = fz_malloc_array(ctx, count > 0 ? count : 1, int);
    int i, j;
    for (i = 0; i < count; ++i)
        order[i] = i;
    if (!sorted)
        return order;
    // An insertion sort on the indices, which leaves the positions where they are; the strict
    // comparison is what keeps ties in order. Lines at y 30, 10 and 10 give the order 1, 2, 0.
    for (i = 1; i < count; ++i) {
        int line = order[i];
        for (j = i; j > 0 && positions[order[j - 1]].y > positions[line].y; --j)
            order[j] = order[j - 1];
        order[j] = line;
    }
    return order;
}

// Runs before the page is loaded, because these numbers end up as operands in the content stream.
static int rv_text_geometry_ok(const rv_text_block *block)
{
    int i;
    if (!rv_content_finite_point(block->centre) || !rv_content_finite(block->fontSize)
        || !rv_content_finite(block->rotation))
        return 0;
    for (i = 0; i < block->count; ++i)
        if (!rv_content_finite_point(block->positions[i]))
            return 0;
    return 1;
}

// Turns p clockwise (as displayed) by `degrees` about `about`, in PDF space.
static fz_point rv_turn(fz_point p, fz_point about, double degrees)
{
    // PDF's y axis points up, so a clockwise turn takes a point above the centre to its right: (0,
    // 1) turned by 90 degrees about the origin gives (1, 0).
    double phi = degrees / 180.0 * RV_PI;
    double dx = p.x - about.x, dy = p.y - about.y;
    fz_point r;
    r.x = (float)(about.x + dx * cos(phi) + dy * sin(phi));
    r.y = (float)(about.y + dy * cos(phi) - dx * sin(phi));
    return r;
}

// Sets the colour, the text state and the text matrix, so that the line writers need to add only
// fonts, moves and strings. The matrix starts at the first line in writing order, already turned
// about the centre; later lines are offsets within that turned system. Each call has to be matched
// by rv_text_frame_end on the same buffer.
static void rv_text_frame_start(fz_context *ctx, pdf_page *page, fz_matrix toPdf,
                                const rv_text_block *block, fz_buffer *buffer)
{
    int pageRotation = rv_content_page_rotation(ctx, page->obj);
    // The 360 is a full turn and leaves the direction as it is. With a page rotation of 0 and a
    // block rotation of 30 the angle is -390, the same as -30, which is clockwise in PDF space.
    fz_matrix tm = fz_pre_rotate(fz_identity, (float)pageRotation - 360.0f - block->rotation);
    // An empty block has no order[0] to read, so the centre takes its place.
    fz_point first = block->count > 0 ? block->positions[block->order[0]] : block->centre;
    fz_point f = fz_transform_point(block->centre, toPdf);
    fz_point g = rv_turn(fz_transform_point(first, toPdf), f, block->rotation);
    tm.e = g.x;
    tm.f = g.y;
    tm = rv_content_clean_matrix(tm);
    fz_append_printf(ctx, buffer,
                     "BT\n/P BMC\nq\n%.2f %.2f %.2f rg\n0 i\n/RelativeColorimetric ri\n"
                     "0 Tc 0 Tw 0 Ts 100 Tz 0 Tr\n%.2f %.2f %.2f %.2f %.2f %.2f Tm\n",
                     RV_RED(block->color), RV_GREEN(block->color), RV_BLUE(block->color), tm.a,
                     tm.b, tm.c, tm.d, tm.e, tm.f);
}

static void rv_text_frame_end(fz_context *ctx, fz_buffer *buffer)
{
    // Closes the three levels of the frame start in reverse: graphics state, marked content, text
    // object.
    fz_append_string(ctx, buffer, "\nQ\nEMC\nET");
}

// The move from the previous line to line i of the writing order.
static void rv_text_line_move(fz_context *ctx, const rv_text_block *block, int i, fz_buffer *buffer)
{
    fz_point here, before;
    if (i == 0)
        return;
    here = block->positions[block->order[i]];
    before = block->positions[block->order[i - 1]];
    fz_append_printf(ctx, buffer, "%.2f %.2f TD\n", here.x - before.x, before.y - here.y);
}

static void rv_write_builtin_lines(fz_context *ctx, const rv_text_block *block, fz_buffer *buffer)
{
    char size[64];
    int i;
    // Formatted once, since each run repeats the size in its own font selection.
    fz_snprintf(size, sizeof size, "%.2f", block->fontSize);
    for (i = 0; i < block->count; ++i) {
        const char *text = block->texts[block->order[i]];
        rv_text_line_move(ctx, block, i, buffer);
        // The move above is written even for a null line, because the next line's offset is
        // measured from this one.
        if (text)
            rv_content_append_runs(ctx, buffer, text, strlen(text), "Courier", "Song", size);
    }
}

static int rv_builtin_text(fz_context *ctx, pdf_document *doc, int page, const rv_text_block *block,
                           int ordering, int overlay, int noWrap)
{
    pdf_page *loaded = NULL;
    fz_buffer *buffer = NULL;
    int result = 0;
    // These pointers change inside the try and are read after a possible longjmp; fz_var keeps
    // their values valid there.
    fz_var(loaded);
    fz_var(buffer);
    fz_try(ctx)
    {
        pdf_obj *resources, *fonts;
        if (!rv_text_geometry_ok(block))
            rv_content_refuse_geometry(ctx, "rv_add_text");
        loaded = pdf_load_page(ctx, doc, page);
        resources = rv_content_page_resources(ctx, doc, loaded->obj);
        fonts = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(Font));
        // MuPDF's Adobe orderings run from 0 to 3; another value falls back to GB.
        rv_content_builtin_fonts(ctx, doc, fonts, ordering < 0 || ordering > 3 ? FZ_ADOBE_GB : ordering);
        buffer = fz_new_buffer(ctx, 2048);
        rv_text_frame_start(ctx, loaded, rv_content_page_to_pdf(ctx, loaded), block, buffer);
        rv_write_builtin_lines(ctx, block, buffer);
        rv_text_frame_end(ctx, buffer);
        // The wrap runs before the insertion, so it sees the page's content without the new text.
        if (!noWrap)
            rv_content_wrap(ctx, doc, loaded->obj);
        rv_content_insert(ctx, doc, loaded->obj, buffer, overlay, 0);
    }
    fz_always(ctx)
    {
        // Both drop functions accept null, so this also serves an error raised before the page or
        // the buffer existed.
        fz_drop_buffer(ctx, buffer);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_text", 1206);
        result = -1;
    }
    return result;
}

// Advance of a drawn line in the embedded font, so that the underline ends where
// the text does.
static float rv_glyphs_width(fz_context *ctx, fz_font *font, const int *glyphs, int count, float size)
{
    // Advances are fractions of the em, summed first and scaled at the end: 0.5 and 0.6 at size 10
    // give 11.
    float width = 0;
    int i;
    for (i = 0; i < count; ++i)
        width += fz_advance_glyph(ctx, font, glyphs[i], 0);
    return width * size;
}

// The line is laid out in the positions' space, then transformed and turned about the same centre
// as the text, so that it stays parallel to it. It goes to the page through rv_content_line and
// not through the text buffer.
static void rv_underline(fz_context *ctx, pdf_document *doc, pdf_page *page, fz_matrix toPdf,
                         const rv_text_block *block, fz_font *font, fz_point position, float length)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    float width, y;
    fz_point start, end;
    // FreeType gives these metrics in font units, with the underline position counted upwards from
    // the baseline, so a negative one lands below it: -100 of 1000 units at size 20 gives y + 2.
    // The test for zero guards the division.
    if (face && face->units_per_EM != 0) {
        width = block->fontSize * face->underline_thickness / face->units_per_EM;
        y = position.y - block->fontSize * face->underline_position / face->units_per_EM;
    } else {
        // Without usable metrics the thickness is a twentieth of the font size, 0.6 at size 12,
        // and the line drops to the font's descender.
        width = block->fontSize / 19.0f * 0.95f;
        y = position.y - block->fontSize * fz_font_descender(ctx, font);
    }
    start = fz_transform_point(fz_make_point(position.x, y), toPdf);
    end = fz_transform_point(fz_make_point(position.x + length, y), toPdf);
    if (block->rotation != 0) {
        fz_point f = fz_transform_point(block->centre, toPdf);
        start = rv_turn(start, f, block->rotation);
        end = rv_turn(end, f, block->rotation);
        printf("旋转后的矩形左下角: (%f, %f)\n", start.x, start.y);
    }
    rv_content_line(ctx, doc, page, start, end, width, block->color, 1.0f);
}

static int rv_is_collection(const char *path)
{
    // Goes by the name alone, without opening the file, and by its last extension: "a.TTC" counts
    // as a collection, "a.ttc.bak" does not.
    const char *dot = strrchr(path, '.');
    return dot && fz_strcasecmp(dot, ".ttc") == 0;
}

// Embeds one subset font for the whole block and writes each line as four-digit glyph codes. The
// embedding has to come first, because it yields the font that encodes the characters and the
// resource name that the lines select.
static int rv_external_text(fz_context *ctx, pdf_document *doc, int page, const rv_text_block *block,
                            const char *fontPath, int overlay, int noWrap, int underline,
                            const char *familyName)
{
    pdf_page *loaded = NULL;
    fz_buffer *buffer = NULL;
    fz_buffer *subsetText = NULL;
    fz_font *font = NULL;
    pdf_obj *fontObj = NULL;
    int *glyphs = NULL;
    int result = 0;

    fz_var(loaded);
    fz_var(buffer);
    fz_var(subsetText);
    fz_var(font);
    fz_var(fontObj);
    fz_var(glyphs);
    fz_try(ctx)
    {
        pdf_obj *resources, *fonts;
        fz_matrix toPdf;
        unsigned char *text;
        size_t textLength;
        char name[RV_RESOURCE_NAME_SIZE];
        int faceIndex = 0;
        int i;

        if (!rv_text_geometry_ok(block))
            rv_content_refuse_geometry(ctx, "rv_add_external_font");
        loaded = pdf_load_page(ctx, doc, page);
        toPdf = rv_content_page_to_pdf(ctx, loaded);
        resources = rv_content_page_resources(ctx, doc, loaded->obj);
        fonts = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(Font));

        // The subset is made from the characters of all lines together, so their texts are
        // gathered before a line is written.
        subsetText = fz_new_buffer(ctx, 2048);
        for (i = 0; i < block->count; ++i)
            if (block->texts[i])
                fz_append_string(ctx, subsetText, block->texts[i]);
        // The pointer leads into subsetText, so that buffer must stay unchanged until the
        // embedding is done.
        textLength = fz_buffer_storage(ctx, subsetText, &text);

        if (familyName && rv_is_collection(fontPath)) {
            // Only a collection holds several faces to choose from. A family that is not found in
            // it falls back to the first face.
            faceIndex = find_font_face_index(fontPath, familyName);
            if (faceIndex < 0)
                faceIndex = 0;
        }
        fontObj = rv_content_embed_font_subset(ctx, doc, fonts, fontPath, (const char *)text, textLength,
                                               faceIndex, &font, name);

        buffer = fz_new_buffer(ctx, 2048);
        rv_text_frame_start(ctx, loaded, toPdf, block, buffer);
        for (i = 0; i < block->count; ++i) {
            const char *line = block->texts[block->order[i]];
            size_t length = line ? strlen(line) : 0;
            fz_point position = block->positions[block->order[i]];
            size_t pos = 0;
            int glyphCount = 0;
            int g;

            printf("x:%.2f, y:%.2f\n", position.x, position.y);
            // One slot per byte is enough, since a character takes at least one byte of UTF-8.
            glyphs = fz_malloc_array(ctx, length > 0 ? length : 1, int);
            while (pos < length) {
                int rune = -1;
                size_t used = rv_content_utf8_next(line + pos, length - pos, &rune);
                if (used == 0)
                    break;
                pos += used;
                // A malformed byte comes back as -1 and gets no glyph; the rest of the line is
                // still written.
                if (rune >= 0)
                    glyphs[glyphCount++] = fz_encode_character(ctx, font, rune);
            }
            rv_text_line_move(ctx, block, i, buffer);
            fz_append_printf(ctx, buffer, "/%s %.2f Tf\n<", name, block->fontSize);
            // The codes written are those rv_content_glyph_code returns for the glyphs, cut to the
            // 16 bits that four hex digits hold.
            for (g = 0; g < glyphCount; ++g)
                fz_append_printf(ctx, buffer, "%04x", rv_content_glyph_code(ctx, font, glyphs[g]) & 0xFFFF);
            fz_append_string(ctx, buffer, "> Tj\n");
            // The width is measured with the font's own glyph numbers, not with the codes written
            // above.
            if (underline == 1)
                rv_underline(ctx, doc, loaded, toPdf, block, font, position,
                             rv_glyphs_width(ctx, font, glyphs, glyphCount, block->fontSize));
            fz_free(ctx, glyphs);
            // Cleared at once, so that the always block does not free the same array a second
            // time.
            glyphs = NULL;
        }
        rv_text_frame_end(ctx, buffer);
        if (!noWrap)
            rv_content_wrap(ctx, doc, loaded->obj);
        rv_content_insert(ctx, doc, loaded->obj, buffer, overlay, 0);
    }
    fz_always(ctx)
    {
        fz_free(ctx, glyphs);
        pdf_drop_obj(ctx, fontObj);
        fz_drop_font(ctx, font);
        fz_drop_buffer(ctx, subsetText);
        fz_drop_buffer(ctx, buffer);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_external_font", 924);
        result = -1;
    }
    return result;
}

// Orders the lines and runs one of the two writers.
static int rv_text_dispatch(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                            const char *const *texts, int count, fz_point centre, int color,
                            float fontSize, const char *fontPath, int cjkOrdering, float rotation,
                            int overlay, int noWrap, int underline, const char *familyName,
                            int sorted)
{
    rv_text_block block;
    int *order = NULL;
    int result = -1;
    // Null positions are accepted for an empty block, which then writes only a frame placed at the
    // centre.
    if (!ctx || !doc || !texts || count < 0 || (count > 0 && !positions))
        return -1;

    // The order is made under its own try, because the writers open theirs only later and an
    // allocation error would otherwise reach the caller.
    fz_try(ctx)
        order = rv_text_order(ctx, positions, count, sorted);
    fz_catch(ctx)
        return -1;

    block.positions = positions;
    block.texts = texts;
    block.order = order;
    block.count = count;
    block.centre = centre;
    block.color = color;
    block.fontSize = fontSize;
    block.rotation = rotation;
    // The font path alone selects the writer. The ordering matters only to the built-in one, the
    // underline and the family name only to the external one.
    if (fontPath)
        result = rv_external_text(ctx, doc, page, &block, fontPath, overlay, noWrap, underline,
                                  familyName);
    else
        result = rv_builtin_text(ctx, doc, page, &block, cjkOrdering, overlay, noWrap);
    // Both writers catch their errors and return a code, so this line is reached after a failure
    // too.
    fz_free(ctx, order);
    return result;
}

int rv_add_text(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                const char *const *texts, int count, fz_point centre, int color, float fontSize,
                const char *fontPath, int cjkOrdering, float rotation, int overlay, int noWrap,
                int underline)
{
    return rv_text_dispatch(ctx, doc, positions, page, texts, count, centre, color, fontSize,
                            fontPath, cjkOrdering, rotation, overlay, noWrap, underline, NULL, 1);
}

int rv_add_text_line(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                     const char *const *texts, fz_point centre, int color, float fontSize,
                     float rotation, int overlay)
{
    // A single line needs no sorting; it is written with the built-in fonts, ordering 1, no wrap
    // and no underline.
    return rv_text_dispatch(ctx, doc, positions, page, texts, 1, centre, color, fontSize, NULL, 1,
                            rotation, overlay, 1, 0, NULL, 0);
}

int rv_add_external_font_sorted(fz_context *ctx, pdf_document *doc, const fz_point *positions,
                                int page, const char *const *texts, int count, fz_point centre,
                                int color, float fontSize, const char *fontPath, float rotation,
                                int overlay, int noWrap, int underline, const char *familyName)
{
    if (!texts)
        return -1;
    // Here a missing font path counts as nothing to do, whereas rv_add_external_font reports it as
    // a failure.
    if (!fontPath)
        return 0;
    return rv_text_dispatch(ctx, doc, positions, page, texts, count, centre, color, fontSize,
                            fontPath, 1, rotation, overlay, noWrap, underline, familyName, 1);
}

int rv_add_external_font(fz_context *ctx, pdf_document *doc, const fz_point *positions, int page,
                         const char *const *texts, int count, fz_point centre, int color,
                         float fontSize, const char *fontPath, float rotation, int overlay,
                         int noWrap, int underline, const char *familyName)
{
    // A null path must stop here, or the dispatcher would choose the built-in fonts. Unlike the
    // sorted variant, this one writes the lines in the order given.
    if (!fontPath)
        return -1;
    return rv_text_dispatch(ctx, doc, positions, page, texts, count, centre, color, fontSize,
                            fontPath, 1, rotation, overlay, noWrap, underline, familyName, 0);
}

// Returns a copy from the context's allocator, which the caller frees with fz_free, or null on
// failure. outLength is written only on success.
unsigned char *rv_subset_font_to_memory(fz_context *ctx, const char *fontPath, const char *text,
                                        size_t length, int faceIndex, unsigned *outLength)
{
    static const char leading[] = "\xE5\x95\x8A"; // U+554A, kept in every subset
    char *joined;
    unsigned char *result = NULL;
    font_subset_session *session;

    if (!ctx || !fontPath || (!text && length > 0))
        return NULL;
    // The size of leading includes its zero byte, so the sum covers three leading bytes, the text
    // and a terminator.
    joined = fz_malloc_no_throw(ctx, length + sizeof leading);
    if (!joined)
        return NULL;
    memcpy(joined, leading, 3);
    if (length)
        memcpy(joined + 3, text, length);
    joined[length + 3] = 0;

    // From here to the unlock nothing may throw or return early, or the lock would stay held; this
    // is why the result comes from the no-throw allocator.
    fz_hb_lock(ctx);
    session = ky_font_subset_new();
    if (session) {
        unsigned subsetLength = 0;
        const unsigned char *bytes;
        ky_font_subset_init(session, fontPath, joined, length + 3, faceIndex);
        bytes = ky_font_subset_finish_to_memory(session, &subsetLength);
        if (bytes && subsetLength > 0) {
            result = fz_malloc_no_throw(ctx, subsetLength);
            if (result) {
                // Copied out before the session that produced the bytes is deleted.
                memcpy(result, bytes, subsetLength);
                if (outLength)
                    *outLength = subsetLength;
            }
        }
        ky_font_subset_delete(&session);
    }
    fz_hb_unlock(ctx);
    fz_free(ctx, joined);
    return result;
}

int rv_subset_font_to_file(fz_context *ctx, const char *fontPath, const char *text,
                           const char *outputPath, int faceIndex)
{
    unsigned length = 0;
    unsigned char *bytes = rv_subset_font_to_memory(ctx, fontPath, text, text ? strlen(text) : 0,
                                                    faceIndex, &length);
    FILE *file;
    int ok;
    if (!bytes)
        return 0;
    file = outputPath ? fopen(outputPath, "wb") : NULL;
    ok = file && fwrite(bytes, 1, length, file) == length;
    // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    if (file && fclose(file) != 0)
        ok = 0;
    fz_free(ctx, bytes);
    return ok ? 1 : 0;
}
