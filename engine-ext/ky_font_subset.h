#ifndef KY_FONT_SUBSET_H
#define KY_FONT_SUBSET_H

// Cutting a font file down to the characters of one text, and picking a face of a
// font collection by name. The text writers embed only the glyphs they draw.
//
// Locking: a subset session takes no lock. Its user holds the engine's HarfBuzz lock
// (fz_hb_lock) from init to the end of the session, so subsetting never overlaps the
// engine's own HarfBuzz and FreeType work. find_font_face_index uses a private
// FreeType instance and needs no lock.

#include <stddef.h>

typedef struct hb_face_t hb_face_t;
typedef struct hb_subset_input_t hb_subset_input_t;
typedef struct hb_blob_t hb_blob_t;

#ifdef __cplusplus

// One subsetting of one font file. Create it empty, call init once, then one finish
// operation, then destroy it.
struct font_subset_session
{
    hb_face_t *sourceFace = nullptr; // the face being cut; released by the finish operation
    hb_subset_input_t *subsetInput = nullptr; // code points to keep; released by the finish operation
    bool subsetFailed = false; // set by the finish operation when HarfBuzz could not subset

    // Loads the face of the file and adds every character of the first `length`
    // bytes of the UTF-8 text to the set of code points to keep.
    void init(const char *fontPath, const char *text, size_t length, int faceIndex);

    // Builds the subset; returns the bytes of the new font file and stores their
    // count in outLength. The bytes stay valid until the session is destroyed.
    // Null, with outLength untouched, when the subset failed.
    const unsigned char *finish_to_memory(unsigned *outLength);

    // Builds the subset and writes it to the file; false when the subset failed.
    bool finish_to_file(const char *outputPath);

    ~font_subset_session();

private:
    hb_face_t *makeSubset();
    static void write_subset_file(hb_blob_t *blob, const char *outputPath);

    hb_blob_t *resultBlob = nullptr; // the serialised subset handed out by finish_to_memory
};

extern "C" {
#else
typedef struct font_subset_session font_subset_session;
#endif

// The session for C callers.
font_subset_session *ky_font_subset_new(void);
void ky_font_subset_init(font_subset_session *session, const char *fontPath, const char *text,
                         size_t length, int faceIndex);
const unsigned char *ky_font_subset_finish_to_memory(font_subset_session *session,
                                                     unsigned *outLength);
// 1 when the subset was built, 0 when it failed.
int ky_font_subset_finish_to_file(font_subset_session *session, const char *outputPath);
// Destroys the session and clears the caller's pointer.
void ky_font_subset_delete(font_subset_session **session);

// The index of the face of a font file (a collection or a single font) whose style
// name equals `name` byte for byte; failing that, the first face whose family name
// equals it. -1 when no face matches or the file cannot be opened.
int find_font_face_index(const char *fontPath, const char *name);

#ifdef __cplusplus
}
#endif

#endif
