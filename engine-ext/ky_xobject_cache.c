/*
 * Keeps a counted record for a form in the engine's store, under the form object as key, so that
 * later loads meet the same counter while the store holds it.
 */
#include "ky_xobject_cache.h"

void ky_drop_xobject_imp(fz_context *ctx, fz_storable *storable)
{
    ky_xobject *xobject = (ky_xobject *)storable;
    pdf_drop_obj(ctx, xobject->obj);
    fz_free(ctx, xobject);
}

ky_xobject *ky_load_xobject(fz_context *ctx, pdf_obj *form)
{
    ky_xobject *xobject = pdf_find_item(ctx, ky_drop_xobject_imp, form);
    if (xobject)
        return xobject;

    xobject = fz_malloc_struct(ctx, ky_xobject);
    FZ_INIT_STORABLE(xobject, 1, ky_drop_xobject_imp);
    xobject->obj = pdf_keep_obj(ctx, form);
    xobject->iteration = 0;
    fz_try(ctx)
        pdf_store_item(ctx, form, xobject, sizeof(ky_xobject));
    fz_catch(ctx)
    {
        /* The store took no reference, so this drop is the last and frees the record with its hold
           on the form. */
        ky_drop_xobject(ctx, xobject);
        fz_rethrow(ctx);
    }
    return xobject;
}

void ky_drop_xobject(fz_context *ctx, ky_xobject *xobject)
{
    if (xobject)
        fz_drop_storable(ctx, &xobject->storable);
}

void ky_touch_xobject(fz_context *ctx, pdf_obj *form)
{
    ky_xobject *xobject = ky_load_xobject(ctx, form);
    xobject->iteration++;
    ky_drop_xobject(ctx, xobject);
}
