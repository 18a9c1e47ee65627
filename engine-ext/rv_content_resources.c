/*
 * Finds or creates page resources, gives them names, and embeds fonts cut down to the characters
 * of a text. Callers get the page's resource dictionary, then the sub-dictionary of one kind, and
 * enter their object there under a free name, which they then use in the content stream. Font
 * embedding runs from the cut font bytes through the engine's CID font object to a rewrite for
 * CID-keyed CFF fonts, where font program, widths and ToUnicode must share one numbering. Smaller
 * helpers supply page matrices, finite-number checks and error output.
 */
#include "rv_content_resources.h"
#include "rv_content.h"
#include "ky_xref.h"

#include <ft2build.h>
#include FT_CID_H
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <math.h>
#include <stdio.h>
#include <string.h>

// The reference is borrowed from the page, so callers don't drop it. A dictionary found on a
// parent node is returned as it is, and entries added to it are then seen by the other pages that
// inherit it.
pdf_obj *rv_content_page_resources(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    pdf_obj *resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    if (!pdf_is_dict(ctx, resources))
        resources = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 4);
    (void)doc;
    return resources;
}

// Returns a borrowed reference, like rv_content_page_resources; an entry that is missing or no
// dictionary is replaced by a new one.
pdf_obj *rv_content_resource_dict(fz_context *ctx, pdf_document *doc, pdf_obj *resources,
                                  pdf_obj *kind)
{
    pdf_obj *dict = pdf_dict_get(ctx, resources, kind);
    if (!pdf_is_dict(ctx, dict))
        dict = pdf_dict_put_dict(ctx, resources, kind, 4);
    (void)doc;
    return dict;
}

// Each page may hold its own reference object to a shared target, so references are compared by
// object number and not by pointer.
static int rv_same_object(fz_context *ctx, pdf_obj *a, pdf_obj *b)
{
    if (pdf_is_indirect(ctx, a) && pdf_is_indirect(ctx, b))
        return pdf_to_num(ctx, a) == pdf_to_num(ctx, b);
    return a == b;
}

// A resource one object serves on many pages (a font, a stamp's form, a
// picture) is named on each page through a reference of its own.
static void put_own_ref(fz_context *ctx, pdf_obj *dict, const char *name, pdf_obj *target)
{
    pdf_obj *key = pdf_new_name(ctx, name);
    fz_try(ctx)
        ky_dict_put_own_ref(ctx, dict, key, target);
    fz_always(ctx)
        pdf_drop_obj(ctx, key);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// Tries prefix and number from `first` upwards until a name is free or already stands for the
// target. With Img12 taken by another object, the picture becomes Img13; with Img12 naming the
// same object, that name is reused and nothing is written.
void rv_content_enter_resource(fz_context *ctx, pdf_obj *dict, const char *prefix, int first,
                               pdf_obj *target, char name[RV_RESOURCE_NAME_SIZE])
{
    int n = first < 0 ? 0 : first;
    for (;; ++n) {
        pdf_obj *existing;
        snprintf(name, RV_RESOURCE_NAME_SIZE, "%s%d", prefix, n);
        existing = pdf_dict_gets(ctx, dict, name);
        if (!existing)
            break;
        if (rv_same_object(ctx, existing, target))
            return;
        // Tested before the increment, since going past the largest int would be undefined.
        if (n == 0x7fffffff)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no free resource name for %s", prefix);
    }
    put_own_ref(ctx, dict, name, target);
}

// The caller owns the returned reference. `ordering` matters just for the CJK font.
pdf_obj *rv_content_new_builtin_font(fz_context *ctx, pdf_document *doc, int cjk, int ordering)
{
    fz_font *font = cjk ? fz_new_cjk_font(ctx, ordering) : fz_new_base14_font(ctx, "Courier");
    pdf_obj *fontObj = NULL;
    fz_try(ctx)
    {
        if (cjk)
            fontObj = pdf_add_cjk_font(ctx, doc, font, ordering, 0, 1);
        else
            fontObj = pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN);
    }
    fz_always(ctx)
        fz_drop_font(ctx, font);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return fontObj;
}

// The engine hands back one reference object for a font it has added before.
static void put_builtin_font(fz_context *ctx, pdf_document *doc, pdf_obj *fonts, const char *name, int cjk,
                             int ordering)
{
    pdf_obj *shared = rv_content_new_builtin_font(ctx, doc, cjk, ordering);
    fz_try(ctx)
        put_own_ref(ctx, fonts, name, shared);
    fz_always(ctx)
        pdf_drop_obj(ctx, shared);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

void rv_content_builtin_fonts(fz_context *ctx, pdf_document *doc, pdf_obj *fonts, int ordering)
{
    // The name alone decides: an entry already called Courier or Song is kept whatever it points
    // to, so repeated calls add nothing.
    if (!pdf_dict_gets(ctx, fonts, "Courier"))
        put_builtin_font(ctx, doc, fonts, "Courier", 0, ordering);
    if (!pdf_dict_gets(ctx, fonts, "Song"))
        put_builtin_font(ctx, doc, fonts, "Song", 1, ordering);
}

// CA, the stroking opacity, is written in each case and ca, the filling opacity, just on request.
// The state is a new object on each call, so it never matches an existing entry and takes the next
// free name: with GS0 in use and `first` 0 it becomes GS1.
void rv_content_enter_opacity(fz_context *ctx, pdf_document *doc, pdf_obj *states, int first, float opacity,
                              int fill, char name[RV_RESOURCE_NAME_SIZE])
{
    pdf_obj *state = pdf_add_new_dict(ctx, doc, 3);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, state, PDF_NAME(Type), PDF_NAME(ExtGState));
        if (fill)
            pdf_dict_put_real(ctx, state, PDF_NAME(ca), opacity);
        pdf_dict_put_real(ctx, state, PDF_NAME(CA), opacity);
        rv_content_enter_resource(ctx, states, "GS", first, state, name);
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, state);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// The engine's transform leads from PDF space to page space, so its inverse is needed. On an
// unrotated page 842 points high with its origin at 0, (100, 200) maps to (100, 642). Raises when
// the transform has no inverse.
fz_matrix rv_content_page_to_pdf(fz_context *ctx, pdf_page *page)
{
    fz_matrix ctm, inverse;
    pdf_page_transform(ctx, page, NULL, &ctm);
    if (fz_try_invert_matrix(&inverse, ctm))
        fz_throw(ctx, FZ_ERROR_GENERIC, "page transform cannot be inverted");
    return inverse;
}

// A page without a rotation of its own takes its parent's, and 0 if there is none. The value is
// passed on as stored, not brought into 0..359.
int rv_content_page_rotation(fz_context *ctx, pdf_obj *page)
{
    return pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
}

// Formatted output such as the "%.2f" in rv_add_image would print a negative zero as "-0.00".
// Compiler options that ignore signed zeros could remove these additions.
fz_matrix rv_content_clean_matrix(fz_matrix m)
{
    // Adding zero turns -0 into 0 and leaves every other value as it is.
    m.a += 0.0f;
    m.b += 0.0f;
    m.c += 0.0f;
    m.d += 0.0f;
    m.e += 0.0f;
    m.f += 0.0f;
    return m;
}

// A subset tag ("ABCDEF+") that readers and font lists recognise, derived from the
// characters kept so that the same text gives the same tag.
static void rv_subset_tag(const char *text, size_t length, char tag[8])
{
    unsigned hash = 2166136261u;
    size_t i;
    // Unsigned multiplication wraps, so the hash is the same on each run. The font takes no part
    // in it: two fonts cut for the same text get the same six letters.
    for (i = 0; i < length; ++i)
        hash = (hash ^ (unsigned char)text[i]) * 16777619u;
    // Reads the hash as base-26 digits, lowest first. A hash of 27 gives B and leaves 1, which
    // gives B again and leaves 0; the refill then keeps the remaining letters from all being A.
    for (i = 0; i < 6; ++i) {
        tag[i] = (char)('A' + hash % 26);
        hash /= 26;
        if (hash == 0)
            hash = 2166136261u + (unsigned)i;
    }
    tag[6] = '+';
    tag[7] = 0;
}

// Names the embedded font by its PostScript name with the subset tag, as readers
// and font lists expect of a subset.
static void rv_name_subset(fz_context *ctx, fz_font *font, const char *text, size_t length)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    const char *postscript = face ? FT_Get_Postscript_Name(face) : NULL;
    char base[32];
    char tag[8];
    size_t i, j = 0;
    fz_strlcpy(base, postscript ? postscript : fz_font_name(ctx, font), sizeof base);
    // Compacts the name in place, which works because j never passes i. Spaces, non-ASCII bytes
    // and PDF delimiters are dropped, as they can't stand plainly in a PDF name: "My Font(1)"
    // becomes "MyFont1".
    for (i = 0; base[i]; ++i)
        if (base[i] > ' ' && base[i] < 127 && !strchr("()<>[]{}/%#", base[i]))
            base[j++] = base[i];
    base[j] = 0;
    rv_subset_tag(text, length, tag);
    fz_strlcpy(font->name, tag, sizeof font->name);
    // A name with no usable character left falls back to "Font", so the tag is never alone.
    fz_strlcat(font->name, j ? base : "Font", sizeof font->name);
}

// The length of the CFF table of a CID-keyed OpenType font; 0 for any other font.
// HarfBuzz keeps the source's CIDs when it cuts such a font, so the subset's
// glyph numbers and CIDs differ, and readers look the glyphs up by CID.
static FT_ULong rv_cid_keyed_cff_length(FT_Face face)
{
    const char *registry = NULL, *ordering = NULL;
    FT_Int supplement = 0;
    FT_ULong length = 0;
    // FreeType reports an error here for a font that isn't CID-keyed, which is how such fonts are
    // told apart.
    if (!face || FT_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement) != 0)
        return 0;
    // With no buffer and a length of 0, FreeType just stores the size of the table in `length`.
    if (FT_Load_Sfnt_Table(face, TTAG_CFF, 0, NULL, &length) != 0)
        return 0;
    return length;
}

// The one place that maps a glyph to its code: the CID in a CID-keyed font, the glyph number
// itself in any other. Widths and ToUnicode both use it, and text shown in the font has to use the
// same codes. Glyph 0 stays 0.
int rv_content_glyph_code(fz_context *ctx, fz_font *font, int glyph)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    FT_UInt cid = 0;
    if (glyph > 0 && rv_cid_keyed_cff_length(face) > 0
        && FT_Get_CID_From_Glyph_Index(face, (FT_UInt)glyph, &cid) == 0)
        return (int)cid;
    return glyph;
}

// Rewrites /W in place with every glyph's advance keyed by its code.
static void rv_widths_by_code(fz_context *ctx, pdf_obj *descendant, fz_font *font)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    pdf_obj *widths = pdf_dict_get(ctx, descendant, PDF_NAME(W));
    pdf_obj *run = NULL;
    int last = -2;
    int glyph;
    // Emptied from the end, so that no remaining element has to move; the array object itself
    // stays in use.
    if (pdf_is_array(ctx, widths))
        while (pdf_array_len(ctx, widths) > 0)
            pdf_array_delete(ctx, widths, pdf_array_len(ctx, widths) - 1);
    else
        widths = pdf_dict_put_array(ctx, descendant, PDF_NAME(W), 16);
    for (glyph = 0; glyph < face->num_glyphs; ++glyph) {
        int code = rv_content_glyph_code(ctx, font, glyph);
        // /W lists a first code followed by an array of widths for consecutive codes, so a gap
        // starts a new pair. Codes 0, 1 and 5 give 0 [w0 w1] 5 [w5].
        if (!run || code != last + 1) {
            pdf_array_push_int(ctx, widths, code);
            run = pdf_array_push_array(ctx, widths, 8);
        }
        // The advance is a fraction of the em and /W counts in thousandths, rounded to nearest:
        // 0.5564 becomes 556.
        pdf_array_push_int(ctx, run, (int64_t)floorf(fz_advance_glyph(ctx, font, glyph, 0) * 1000 + 0.5f));
        last = code;
    }
}

// A ToUnicode CMap from the codes of the glyphs to the characters that the font's
// Unicode cmap gives them (the lowest, where several share one glyph).
static fz_buffer *rv_to_unicode_by_code(fz_context *ctx, fz_font *font)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    // One slot per glyph, zeroed by the allocation; 0 means that no character has been found for
    // the glyph.
    FT_ULong *characters = fz_calloc(ctx, face->num_glyphs > 0 ? (size_t)face->num_glyphs : 1, sizeof *characters);
    fz_buffer *cmap = NULL;
    fz_var(cmap);
    fz_try(ctx)
    {
        FT_UInt glyph = 0;
        FT_ULong c = FT_Get_First_Char(face, &glyph);
        int count = 0, done = 0, i;
        while (glyph != 0) {
            // FreeType walks the characters in ascending order, so keeping the first one found
            // keeps the lowest.
            if (glyph < (FT_UInt)face->num_glyphs && characters[glyph] == 0) {
                characters[glyph] = c;
                ++count;
            }
            c = FT_Get_Next_Char(face, c, &glyph);
        }
        // Just a starting size; the buffer grows when more is appended.
        cmap = fz_new_buffer(ctx, 512 + (size_t)count * 24);
        fz_append_string(ctx, cmap,
                         "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo <</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
                         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        // At most 100 entries per block, as the CMap format asks.
        for (i = 0; i < face->num_glyphs; ++i) {
            c = characters[i];
            if (c == 0)
                continue;
            // Each block states its number of entries in advance. For 250 characters the blocks
            // announce 100, 100 and 50, and the test after each entry closes a block at 100, at
            // 200 and at the last one.
            if (done % 100 == 0)
                fz_append_printf(ctx, cmap, "%d beginbfchar\n", count - done < 100 ? count - done : 100);
            // Four hex digits match the two-byte codespace range declared above.
            fz_append_printf(ctx, cmap, "<%04x> ", rv_content_glyph_code(ctx, font, i) & 0xFFFF);
            // Characters beyond U+FFFF need a UTF-16 surrogate pair: U+20000 leaves 0x10000, whose
            // upper part gives d840 and lower part dc00, written as <d840dc00>.
            if (c > 0xFFFF)
                fz_append_printf(ctx, cmap, "<%04x%04x>\n", (unsigned)(0xD800 + ((c - 0x10000) >> 10)),
                                 (unsigned)(0xDC00 + ((c - 0x10000) & 0x3FF)));
            else
                fz_append_printf(ctx, cmap, "<%04x>\n", (unsigned)c);
            if (++done % 100 == 0 || done == count)
                fz_append_string(ctx, cmap, "endbfchar\n");
        }
        fz_append_string(ctx, cmap, "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    }
    fz_always(ctx)
        fz_free(ctx, characters);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, cmap);
        fz_rethrow(ctx);
    }
    return cmap;
}

// A CID-keyed CFF font embedded as OpenType is read two ways: MuPDF looks the
// codes up as CIDs through the CFF charset, poppler takes them for glyph numbers.
// Embedded as the bare CFF font program (CIDFontType0C), both look codes up as
// CIDs, so the text is written in CIDs and /W and ToUnicode are keyed by them.
// Any other font is left as the engine embedded it.
static void rv_embed_cff_by_cid(fz_context *ctx, pdf_document *doc, pdf_obj *fontObj, fz_font *font)
{
    FT_Face face = (FT_Face)fz_font_ft_face(ctx, font);
    FT_ULong length = rv_cid_keyed_cff_length(face);
    pdf_obj *descendant, *file, *toUnicode;
    fz_buffer *program = NULL;
    fz_buffer *cmap = NULL;
    if (length == 0)
        return;
    descendant = pdf_array_get(ctx, pdf_dict_get(ctx, fontObj, PDF_NAME(DescendantFonts)), 0);
    file = pdf_dict_getp(ctx, descendant, "FontDescriptor/FontFile3");
    toUnicode = pdf_dict_get(ctx, fontObj, PDF_NAME(ToUnicode));
    // Both streams are overwritten in place below, so they have to exist already.
    if (!pdf_is_stream(ctx, file) || !pdf_is_stream(ctx, toUnicode))
        fz_throw(ctx, FZ_ERROR_GENERIC, "embedded CID font lacks its font file or ToUnicode");
    fz_var(program);
    fz_var(cmap);
    fz_try(ctx)
    {
        program = fz_new_buffer(ctx, length);
        // FreeType writes straight into the buffer's memory, which has exactly the size measured
        // before; the buffer's own length is still 0 and has to be set afterwards.
        if (FT_Load_Sfnt_Table(face, TTAG_CFF, 0, program->data, &length) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the CFF table of the font subset");
        program->len = length;
        pdf_update_stream(ctx, doc, file, program, 0);
        // The subtype has to change together with the bytes, as it tells readers to expect a bare
        // CFF program and not an OpenType file.
        pdf_dict_put(ctx, file, PDF_NAME(Subtype), PDF_NAME(CIDFontType0C));
        pdf_dict_del(ctx, file, PDF_NAME(Length1));
        // The widths and the ToUnicode map change together with the font program; leaving either
        // keyed by glyph number would give wrong spacing or wrong copied text wherever glyph
        // number and CID differ.
        rv_widths_by_code(ctx, descendant, font);
        cmap = rv_to_unicode_by_code(ctx, font);
        pdf_update_stream(ctx, doc, toUnicode, cmap, 0);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, program);
        fz_drop_buffer(ctx, cmap);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// On success the caller owns the returned font object and, when fontOut is given, the engine font
// too. On failure both are dropped and the error is raised again.
pdf_obj *rv_content_embed_font_subset(fz_context *ctx, pdf_document *doc, pdf_obj *fonts,
                                      const char *fontPath, const char *text, size_t length,
                                      int faceIndex, fz_font **fontOut,
                                      char name[RV_RESOURCE_NAME_SIZE])
{
    unsigned subsetLength = 0;
    unsigned char *subset = NULL;
    fz_buffer *data = NULL;
    fz_font *font = NULL;
    pdf_obj *fontObj = NULL;

    fz_var(subset);
    fz_var(data);
    fz_var(font);
    fz_var(fontObj);
    fz_try(ctx)
    {
        pdf_obj *descendant;
        subset = rv_subset_font_to_memory(ctx, fontPath, text, length, faceIndex, &subsetLength);
        if (!subset || subsetLength == 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot subset font file %s", fontPath ? fontPath : "");
        data = fz_new_buffer_from_data(ctx, subset, subsetLength); // takes the bytes
        // The buffer owns the bytes now; without this the fz_free below would release them a
        // second time.
        subset = NULL;
        // faceIndex has already picked the face during the cut, so the subset is opened at index
        // 0.
        font = fz_new_font_from_buffer(ctx, NULL, data, 0, 0);
        // Named before pdf_add_cid_font, so that the font object is built from a font that already
        // carries the tagged name.
        rv_name_subset(ctx, font, text, length);
        fontObj = pdf_add_cid_font(ctx, doc, font);
        rv_embed_cff_by_cid(ctx, doc, fontObj, font);
        descendant = pdf_array_get(ctx, pdf_dict_get(ctx, fontObj, PDF_NAME(DescendantFonts)), 0);
        // Writes the tagged name into the descendant font as well, whatever name it was given when
        // the object was built.
        if (descendant)
            pdf_dict_put_name(ctx, descendant, PDF_NAME(BaseFont), font->name);
        // Entered last, so an error in an earlier step leaves no name for the font in the page's
        // resources.
        rv_content_enter_resource(ctx, fonts, "Ft", pdf_to_num(ctx, fontObj), fontObj, name);
    }
    fz_always(ctx)
    {
        fz_free(ctx, subset);
        fz_drop_buffer(ctx, data);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, fontObj);
        fz_drop_font(ctx, font);
        fz_rethrow(ctx);
    }
    if (fontOut)
        *fontOut = font;
    else
        fz_drop_font(ctx, font);
    return fontObj;
}

// Gives 0 for NaN and both infinities; isfinite itself may return any non-zero value for true.
int rv_content_finite(float value)
{
    return isfinite(value) ? 1 : 0;
}

int rv_content_finite_point(fz_point p)
{
    return isfinite(p.x) && isfinite(p.y);
}

int rv_content_finite_rect(fz_rect r)
{
    return isfinite(r.x0) && isfinite(r.y0) && isfinite(r.x1) && isfinite(r.y1);
}

// Meant to be called from within fz_catch, where the message of the caught error is at hand.
void rv_content_report_error(fz_context *ctx, const char *function)
{
    fprintf(stderr, "%s: %s\n", function, fz_caught_message(ctx));
}

// Prints the function name and the number as given, then the engine's own message on a second
// line.
void rv_content_report_failure(fz_context *ctx, const char *function, int number)
{
    fprintf(stderr, "固化报错-文档结构已损坏:方法:%s---行号:%d\n", function, number);
    rv_content_report_error(ctx, function);
}

// Does not return: the raised error goes to the caller's fz_catch, so the code after a call can
// rely on finite values.
void rv_content_refuse_geometry(fz_context *ctx, const char *function)
{
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s: coordinates are not finite numbers", function);
}
