#include "ky_page_objects.h"

int ky_collect_page_objects(fz_context *ctx, pdf_document *pdf, pdf_obj **pages, int count)
{
    enum { max_depth = 64 };
    pdf_obj *nodes[max_depth];
    int next[max_depth];
    int depth = 0;
    int found = 0;
    int visits = 0;
    const int max_visits = 4 * count + 64;
    fz_var(found);
    fz_try(ctx)
    {
        nodes[0] = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        next[0] = 0;
        depth = nodes[0] ? 1 : 0;
        while (depth > 0 && found >= 0)
        {
            pdf_obj *node = nodes[depth - 1];
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            pdf_obj *kid;
            if (next[depth - 1] >= pdf_array_len(ctx, kids))
            {
                --depth;
                continue;
            }
            kid = pdf_array_get(ctx, kids, next[depth - 1]++);
            // Loops and absurd trees end the walk: the engine's look-up copes.
            if (++visits > max_visits)
                found = -1;
            else if (pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Pages))
                     || (!pdf_dict_get(ctx, kid, PDF_NAME(Type)) && pdf_is_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids)))))
            {
                if (depth == max_depth)
                    found = -1;
                else
                {
                    nodes[depth] = kid;
                    next[depth] = 0;
                    ++depth;
                }
            }
            else if (pdf_is_dict(ctx, kid))
            {
                if (found == count)
                    found = -1;
                else
                    pages[found++] = kid;
            }
        }
    }
    fz_catch(ctx)
        found = -1;
    return found == count;
}
