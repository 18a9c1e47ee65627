#ifndef KY_XOBJECT_CACHE_H
#define KY_XOBJECT_CACHE_H

// The cached-form record of a Form XObject in the engine's store: the form
// object and an iteration counter that is raised whenever the form's content is
// replaced, so that whatever was drawn from an earlier content is known to be
// stale. The caller holds the document's engine lock.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct
{
    fz_storable storable;
    pdf_obj *obj;
    int iteration;
} ky_xobject;

// The record of the form object, found in the store or made (iteration 0) and
// stored. A new reference, released with ky_drop_xobject. Raises engine errors.
ky_xobject *ky_load_xobject(fz_context *ctx, pdf_obj *form);

// Releases a reference to the record (null is allowed).
void ky_drop_xobject(fz_context *ctx, ky_xobject *xobject);

// The store's drop function of the record: frees it when its last reference goes.
void ky_drop_xobject_imp(fz_context *ctx, fz_storable *xobject);

// Raises the iteration counter of the form's record, making the record when
// there is none. Raises engine errors.
void ky_touch_xobject(fz_context *ctx, pdf_obj *form);

#ifdef __cplusplus
}
#endif

#endif
