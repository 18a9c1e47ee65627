#ifndef KY_DOCUMENT_OUTLINE_H
#define KY_DOCUMENT_OUTLINE_H

// The outline (bookmarks) of a document as a flat list in reading order: each
// entry follows its parent, with its depth. The caller holds the document's
// engine lock.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

// Outlines nested deeper or holding more entries than this are not read: no
// real document comes near, and the engine's reader recurses once per level.
enum { KY_OUTLINE_MAX_DEPTH = 100, KY_OUTLINE_MAX_ITEMS = 250000 };

typedef struct ky_outline_entry
{
    int depth;      // 0 for top-level entries
    char *title;    // UTF-8, never null
    char *uri;      // UTF-8, never null
    int page;       // 0-based page, -1 when the entry leads nowhere in the document
    float x, y;     // target position on the page, in points
    int is_open;
} ky_outline_entry;

// Reads the outline into a new array stored in *entries; returns the number of
// entries, 0 when the document has none, -1 on an engine error or an outline
// beyond the limits above. Entries deeper than the limit are left out.
int ky_document_load_outline(fz_context *ctx, fz_document *doc, ky_outline_entry **entries);
void ky_document_free_outline(ky_outline_entry *entries, int count);

#ifdef __cplusplus
}
#endif

#endif
