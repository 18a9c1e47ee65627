#ifndef KY_OBJECT_CACHE_H
#define KY_OBJECT_CACHE_H

// The engine keeps every object of a PDF file it has parsed for as long as the
// document is open: drawing the pages of a long document one after another
// leaves all of their objects in memory. These calls let the objects that
// nothing uses any more go, to be parsed again from the file's bytes when next
// needed. The caller holds the document's engine lock.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

// Drops the parsed objects read from the file that nothing but the engine's
// object table holds: objects a page, an annotation, a cached font or any
// caller still keeps stay, and so does every object changed or made since the
// document was opened (they live only in memory), and every object of an
// object stream that holds a changed one (the stream is then never parsed
// again beside the changed object). Does nothing while the
// document is encrypted, cannot take changes in a section of their own, is
// being saved or repaired, or records its changes for undoing. The number of objects dropped;
// 0 for other documents and on an engine error.
// Never call it while a borrowed object pointer of this document is still in use.
int ky_document_release_objects(fz_context *ctx, fz_document *doc);

// The same once more than KY_PARSED_OBJECTS_KEPT objects of the file are held
// parsed, else nothing: what a few pages read stays for the pages after them,
// which mostly share it, and a long document is still never held whole.
enum { KY_PARSED_OBJECTS_KEPT = 4096 };
int ky_document_release_objects_if_many(fz_context *ctx, fz_document *doc);

// The number of objects of the document's file held parsed in memory (for
// tests and diagnostics); -1 for other documents.
int ky_document_parsed_objects(fz_context *ctx, fz_document *doc);

#ifdef __cplusplus
}
#endif

#endif
