/*
 * Draws a picture file, an engine image or an existing image object on one PDF page. rv_add_image
 * drives the work: it loads the page, obtains an image object, names it in the page's XObject
 * resources and inserts a small content stream that paints that name under a matrix. New pictures
 * first go through rv_image_split_alpha, which parts colour from alpha. The static helpers raise
 * engine errors, and rv_add_image catches them, prints a report and returns -1.
 */
#include "rv_content.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"

#include <math.h>
#include <string.h>

// The picture without an alpha channel. With keepAlpha the alpha values become a
// one-channel soft mask of the colour image; without, the picture is laid on
// white, as it would look on a blank page. Pictures without alpha come back
// unchanged (a new reference).
fz_image *rv_image_split_alpha(fz_context *ctx, fz_image *image, int keepAlpha)
{
    fz_pixmap *pixmap = NULL;
    fz_pixmap *alpha = NULL;
    fz_pixmap *colour = NULL;
    fz_image *mask = NULL;
    fz_image *result = NULL;

    // An error leaves fz_try by a long jump, so locals assigned inside it are marked here;
    // otherwise the clean-up below could see stale values.
    fz_var(pixmap);
    fz_var(alpha);
    fz_var(colour);
    fz_var(mask);
    fz_var(result);
    fz_try(ctx)
    {
        int x, y, c;
        int w, h, n, colourants;
        fz_compressed_buffer *compressed = fz_compressed_image_buffer(ctx, image);
        if (compressed && (compressed->params.type == FZ_IMAGE_JPEG))
            pixmap = NULL; // no alpha channel to split; keep the compressed data
        else
            pixmap = fz_get_pixmap_from_image(ctx, image, NULL, NULL, NULL, NULL);
        if (!pixmap || !fz_pixmap_alpha(ctx, pixmap)) {
            result = fz_keep_image(ctx, image);
        } else {
            w = fz_pixmap_width(ctx, pixmap);
            h = fz_pixmap_height(ctx, pixmap);
            n = fz_pixmap_components(ctx, pixmap);
            // Alpha is the last component of a pixel, so an RGB picture with alpha has n = 4 and
            // its alpha at src[3].
            colourants = n - 1;
            if (keepAlpha)
                alpha = fz_new_pixmap(ctx, fz_device_gray(ctx), w, h, NULL, 0);
            colour = fz_new_pixmap(ctx, fz_pixmap_colorspace(ctx, pixmap), w, h, NULL, 0);
            for (y = 0; y < h; ++y) {
                const unsigned char *src = fz_pixmap_samples(ctx, pixmap) + (size_t)y * fz_pixmap_stride(ctx, pixmap);
                unsigned char *dst = fz_pixmap_samples(ctx, colour) + (size_t)y * fz_pixmap_stride(ctx, colour);
                unsigned char *a = alpha ? fz_pixmap_samples(ctx, alpha) + (size_t)y * fz_pixmap_stride(ctx, alpha) : NULL;
                for (x = 0; x < w; ++x) {
                    unsigned value = src[colourants];
                    // The engine's samples are premultiplied by alpha.
                    for (c = 0; c < colourants; ++c) {
                        // With alpha 128 and a stored sample of 64, keepAlpha gives (64 * 255 +
                        // 64) / 128 = 128, the colour before premultiplying, where value / 2
                        // rounds to nearest. Without it the result is 64 + 255 - 128 = 191, the
                        // same pixel over white. Alpha 0 leaves no colour to recover and would
                        // divide by zero, so it gives 0.
                        if (keepAlpha)
                            dst[c] = value ? (unsigned char)fz_mini(255, (src[c] * 255 + value / 2) / value) : 0;
                        else
                            dst[c] = (unsigned char)fz_mini(255, src[c] + 255 - value);
                    }
                    if (a)
                        a[x] = (unsigned char)value;
                    src += n;
                    dst += colourants;
                }
            }
            if (alpha)
                mask = fz_new_image_from_pixmap(ctx, alpha, NULL);
            result = fz_new_image_from_pixmap(ctx, colour, mask);
        }
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, mask);
        fz_drop_pixmap(ctx, colour);
        fz_drop_pixmap(ctx, alpha);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx)
    {
        fz_drop_image(ctx, result);
        fz_rethrow(ctx);
    }
    return result;
}

// The image object of an existing number; refused when it is no image, since
// drawing another object as a picture breaks the page.
static pdf_obj *rv_existing_image(fz_context *ctx, pdf_document *doc, int number)
{
    pdf_obj *ref;
    int w, h;
    if (number >= pdf_xref_len(ctx, doc))
        fz_throw(ctx, FZ_ERROR_GENERIC, "image object %d does not exist", number);
    ref = pdf_new_indirect(ctx, doc, number, 0);
    w = pdf_to_int(ctx, pdf_dict_geta(ctx, ref, PDF_NAME(Width), PDF_NAME(W)));
    h = pdf_to_int(ctx, pdf_dict_geta(ctx, ref, PDF_NAME(Height), PDF_NAME(H)));
    if (w + h == 0 || !pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Subtype)), PDF_NAME(Image))) {
        // fz_throw leaves the function at once and no fz_always stands around it, so the reference
        // is dropped first.
        pdf_drop_obj(ctx, ref);
        fz_warn(ctx, "xref is no image.");
        fz_throw(ctx, FZ_ERROR_GENERIC, "object %d is no image", number);
    }
    return ref;
}

// A path wins over `given`. The caller owns the returned reference; the file buffer and both
// images are released here on success and failure alike.
static pdf_obj *rv_new_image_object(fz_context *ctx, pdf_document *doc, const char *imagePath,
                                    fz_image *given, int keepAlpha)
{
    fz_buffer *file = NULL;
    fz_image *decoded = NULL;
    fz_image *placed = NULL;
    pdf_obj *ref = NULL;

    fz_var(file);
    fz_var(decoded);
    fz_var(placed);
    fz_try(ctx)
    {
        if (imagePath) {
            file = fz_read_file(ctx, imagePath);
            decoded = fz_new_image_from_buffer(ctx, file);
        } else {
            decoded = fz_keep_image(ctx, given);
        }
        placed = rv_image_split_alpha(ctx, decoded, keepAlpha);
        ref = pdf_add_image(ctx, doc, placed);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, placed);
        fz_drop_image(ctx, decoded);
        fz_drop_buffer(ctx, file);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return ref;
}

// Scale into the rectangle, turn with the page, move to the rectangle's lower-left
// corner as displayed, then rotate about the rectangle's centre.
static fz_matrix rv_image_matrix(fz_context *ctx, pdf_page *page, fz_rect rect, float rotation)
{
    fz_matrix toPdf = rv_content_page_to_pdf(ctx, page);
    int pageRotation = rv_content_page_rotation(ctx, page->obj);
    // Page-space y runs down, so (x0, y1) is the displayed lower-left corner. On an unrotated page
    // 842 points high with its origin at 0, the rectangle (100, 100, 300, 200) has its corner at
    // (100, 642) and its centre at (200, 692).
    fz_point corner = fz_transform_point(fz_make_point(rect.x0, rect.y1), toPdf);
    fz_point c = fz_transform_point(fz_make_point((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2), toPdf);
    double alpha = rotation / 180.0 * 3.141592653589793;
    float cs = (float)cos(alpha), sn = (float)sin(alpha);
    fz_matrix m = fz_scale(rect.x1 - rect.x0, rect.y1 - rect.y0);
    fz_matrix turn;
    // Turning by the page's own rotation makes the picture upright as displayed; taking off 360
    // leaves the angle the same. The turn is about the origin, so it has to come before the move
    // to the corner.
    m = fz_concat(m, fz_rotate((float)pageRotation - 360.0f));
    m = fz_concat(m, fz_translate(corner.x, corner.y));
    turn.a = cs;
    turn.b = sn;
    turn.c = -sn;
    turn.d = cs;
    // These offsets hold the centre in place. For 90 degrees and the centre (200, 692), e is 892
    // and f is 492, so the centre maps to (-692 + 892, 200 + 492), which is itself.
    turn.e = c.x - (c.x * cs - c.y * sn);
    turn.f = c.y - (c.x * sn + c.y * cs);
    return fz_concat(m, turn);
}

// An existingImage above 0 wins over imagePath, and imagePath over image; keepAlpha has no effect
// on an existing object.
int rv_add_image(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                 float rotation, const char *imagePath, fz_image *image, int existingImage,
                 int overlay)
{
    pdf_page *loaded = NULL;
    pdf_obj *imageObj = NULL;
    fz_buffer *buffer = NULL;
    int number = -1;

    if (!ctx || !doc || (existingImage <= 0 && !imagePath && !image))
        return -1;

    fz_var(loaded);
    fz_var(imageObj);
    fz_var(buffer);
    fz_var(number);
    fz_try(ctx)
    {
        pdf_obj *resources, *xobjects;
        fz_matrix m;
        char name[RV_RESOURCE_NAME_SIZE];
        // Checked before the page is loaded, so a NaN or infinity is refused before anything is
        // added to the document.
        if (!rv_content_finite_rect(rect) || !rv_content_finite(rotation))
            rv_content_refuse_geometry(ctx, "rv_add_image");
        loaded = pdf_load_page(ctx, doc, page);
        if (existingImage > 0)
            imageObj = rv_existing_image(ctx, doc, existingImage);
        else
            imageObj = rv_new_image_object(ctx, doc, imagePath, image, keepAlpha);

        resources = rv_content_page_resources(ctx, doc, loaded->obj);
        xobjects = rv_content_resource_dict(ctx, doc, resources, PDF_NAME(XObject));
        // Object 12 asks for the name Img12 but may get a later number, so the stream below has to
        // use the name handed back.
        rv_content_enter_resource(ctx, xobjects, "Img", pdf_to_num(ctx, imageObj), imageObj, name);

        m = rv_content_clean_matrix(rv_image_matrix(ctx, loaded, rect, rotation));
        buffer = fz_new_buffer(ctx, 1024);
        // The q and Q pair confines the matrix to this picture.
        fz_append_printf(ctx, buffer, "\nq\n%.2f %.2f %.2f %.2f %.2f %.2f cm\n/%s Do\nQ", m.a, m.b, m.c,
                         m.d, m.e, m.f, name);
        // Wrapping comes first so that it applies to the earlier content and not to the stream
        // inserted next.
        rv_content_wrap(ctx, doc, loaded->obj);
        rv_content_insert(ctx, doc, loaded->obj, buffer, overlay, 0);
        number = pdf_to_num(ctx, imageObj);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, imageObj);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_image", 1840);
        number = -1;
    }
    return number;
}

int rv_insert_image(fz_context *ctx, pdf_document *doc, fz_rect rect, int page, int keepAlpha,
                    float rotation, const char *imagePath, int existingImage, int overlay)
{
    return rv_add_image(ctx, doc, rect, page, keepAlpha, rotation, imagePath, NULL, existingImage,
                        overlay);
}
