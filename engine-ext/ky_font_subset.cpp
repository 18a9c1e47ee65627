/*
 * Cuts a font face down to the code points of one text with HarfBuzz, and finds a face by name
 * with FreeType. init loads the face and fills the code point set; either finish operation passes
 * both to makeSubset, which uses them up, so a second finish on the same session fails. The
 * in-memory result belongs to the session, while the file variant hands its blob to the writer,
 * which frees it. The C functions forward to the session and accept a null one.
 */
#include "ky_font_subset.h"

#include <hb-subset.h>
#include <hb.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes the character at text[0] (one to six bytes, overlong forms accepted).
// A malformed or cut-off sequence gives HarfBuzz's invalid value, which sets ignore.
hb_codepoint_t decodeCharacter(const unsigned char *text, size_t available)
{
    // Reads the lead byte unchecked, so available must be at least 1.
    const unsigned char lead = text[0];
    size_t extra;
    hb_codepoint_t value;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        extra = 4;
        value = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        extra = 5;
        value = lead & 0x01;
    } else {
        // A continuation byte in lead position, 0xFE and 0xFF end up here.
        return HB_SET_VALUE_INVALID;
    }
    // The sequence needs extra + 1 bytes: with extra 2 and available 2, the third byte would lie
    // past the text.
    if (extra >= available)
        return HB_SET_VALUE_INVALID;
    for (size_t i = 1; i <= extra; ++i) {
        if (!isContinuation(text[i]))
            return HB_SET_VALUE_INVALID;
        // Each continuation byte adds six bits: E4 B8 AD starts with 4, becomes 0x138 and then
        // 0x4E2D.
        value = (value << 6) | (text[i] & 0x3F);
    }
    return value;
}

} // namespace

void font_subset_session::init(const char *fontPath, const char *text, size_t length, int faceIndex)
{
    // A file that cannot be read gives an empty blob rather than null, so the failure only shows
    // in makeSubset, as a face without glyphs.
    hb_blob_t *blob = hb_blob_create_from_file(fontPath ? fontPath : "");
    sourceFace = hb_face_create(blob, faceIndex < 0 ? 0u : static_cast<unsigned>(faceIndex));
    subsetInput = hb_subset_input_create_or_fail();
    // The face keeps its own reference to the blob.
    hb_blob_destroy(blob);
    if (!subsetInput || !text)
        return;

    hb_set_t *unicodes = hb_subset_input_unicode_set(subsetInput);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t pos = 0;
    while (pos < length) {
        hb_set_add(unicodes, decodeCharacter(bytes + pos, length - pos));
        // The step does not depend on the decoder's result: past the lead byte, then past all
        // continuation bytes. A malformed sequence therefore costs only itself; in E4 41 the first
        // byte is ignored and the second still adds A.
        ++pos;
        while (pos < length && isContinuation(bytes[pos]))
            ++pos;
    }
}

hb_face_t *font_subset_session::makeSubset()
{
    hb_face_t *subset = nullptr;
    // An unreadable file gives an empty face, which HarfBuzz would "subset" too.
    if (sourceFace && subsetInput && hb_face_get_glyph_count(sourceFace) > 0)
        subset = hb_subset_or_fail(sourceFace, subsetInput);
    // Also true when there was no usable face or input to begin with, not only when HarfBuzz
    // refused.
    subsetFailed = subset == nullptr;
    // Released on success and failure alike; the null pointers set below keep the destructor from
    // releasing them again.
    hb_face_destroy(sourceFace);
    hb_subset_input_destroy(subsetInput);
    sourceFace = nullptr;
    subsetInput = nullptr;
    return subset;
}

const unsigned char *font_subset_session::finish_to_memory(unsigned *outLength)
{
    hb_face_t *subset = makeSubset();
    if (!subset)
        return nullptr;
    // A failed call has returned before this point, so it leaves an earlier result and the bytes
    // handed out from it untouched.
    hb_blob_destroy(resultBlob);
    resultBlob = hb_face_reference_blob(subset);
    // The blob holds its own reference to the data and outlives the face.
    hb_face_destroy(subset);
    unsigned length = 0;
    const char *data = hb_blob_get_data(resultBlob, &length);
    if (outLength)
        *outLength = length;
    return reinterpret_cast<const unsigned char *>(data);
}

bool font_subset_session::finish_to_file(const char *outputPath)
{
    hb_face_t *subset = makeSubset();
    if (!subset)
        return false;
    // Passes the new blob reference on to the writer. Write errors go to stderr only; the return
    // value speaks for the subset alone.
    write_subset_file(hb_face_reference_blob(subset), outputPath);
    hb_face_destroy(subset);
    return true;
}

// Takes over the caller's reference to the blob, so every way out has to destroy it.
void font_subset_session::write_subset_file(hb_blob_t *blob, const char *outputPath)
{
    if (!outputPath || !*outputPath) {
        std::fprintf(stderr, "No output file was specified\n");
        hb_blob_destroy(blob);
        return;
    }
    FILE *file = std::fopen(outputPath, "wb");
    if (!file) {
        std::fprintf(stderr, "Cannot open output file `%s': %s\n", outputPath, std::strerror(errno));
        hb_blob_destroy(blob);
        return;
    }
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    size_t written = length ? std::fwrite(data, 1, length, file) : 0;
    // Closed before the check, because buffered bytes may reach the disk only now and a full disk
    // can first show here.
    int closed = std::fclose(file);
    if (written != length || closed != 0)
        std::fprintf(stderr, "Failed to write output: %s\n", std::strerror(errno));
    hb_blob_destroy(blob);
}

font_subset_session::~font_subset_session()
{
    // Normally the finish operation has released face and input already.
    hb_face_destroy(sourceFace);
    hb_subset_input_destroy(subsetInput);
    hb_blob_destroy(resultBlob);
}

extern "C" font_subset_session *ky_font_subset_new(void)
{
    return new (std::nothrow) font_subset_session;
}

extern "C" void ky_font_subset_init(font_subset_session *session, const char *fontPath,
                                    const char *text, size_t length, int faceIndex)
{
    if (session)
        session->init(fontPath, text, length, faceIndex);
}

extern "C" const unsigned char *ky_font_subset_finish_to_memory(font_subset_session *session,
                                                                unsigned *outLength)
{
    return session ? session->finish_to_memory(outLength) : nullptr;
}

extern "C" int ky_font_subset_finish_to_file(font_subset_session *session, const char *outputPath)
{
    return session && session->finish_to_file(outputPath) ? 1 : 0;
}

extern "C" void ky_font_subset_delete(font_subset_session **session)
{
    if (!session)
        return;
    delete *session;
    *session = nullptr;
}

extern "C" int find_font_face_index(const char *fontPath, const char *name)
{
    if (!fontPath || !name)
        return -1;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return -1;

    FT_Face face = nullptr;
    // Face 0 is opened only to learn how many faces the file holds.
    if (FT_New_Face(library, fontPath, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return -1;
    }
    const FT_Long faceCount = face->num_faces;
    FT_Done_Face(face);

    // Style names first, as a collection of Regular and Bold is asked for by style;
    // collections whose faces share a style (one family per script) by family.
    int familyMatch = -1;
    int styleMatch = -1;
    // The first style match ends the search, but a family match does not, since a later face may
    // still match by style.
    for (FT_Long i = 0; i < faceCount && styleMatch < 0; ++i) {
        // A face that fails to load is passed over and the remaining ones are still tried.
        if (FT_New_Face(library, fontPath, i, &face) != 0)
            continue;
        if (face->style_name && std::strcmp(face->style_name, name) == 0)
            styleMatch = static_cast<int>(i);
        else if (familyMatch < 0 && face->family_name && std::strcmp(face->family_name, name) == 0)
            familyMatch = static_cast<int>(i);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // With three faces all styled Regular and families F1, F2 and F3, the name F2 gives 1, while
    // the name Regular gives 0.
    return styleMatch >= 0 ? styleMatch : familyMatch;
}
