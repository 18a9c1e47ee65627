#ifndef KYENGINEDROP_H
#define KYENGINEDROP_H

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct ky_document_bytes ky_document_bytes;

// Drops closed engine documents on a thread of their own. Freeing the objects
// of a large file (thousands of pages, each stamped) takes the engine a tenth
// of a second and more: a tab closes without the window waiting for it.
namespace KyEngineDrop {

// Drops the document, then its bytes, then empties the engine's store of what
// it held. Nothing else may reach either any more. `ctx` is the context they
// were used with: they are dropped with it, at once, when no thread can be had
// (or after finish()).
void later(fz_context *ctx, fz_document *document, ky_document_bytes *bytes);

// Waits until everything handed over so far is dropped, and ends the thread;
// what comes later is dropped at once. Called before the engine goes.
void finish();

} // namespace KyEngineDrop

#endif
