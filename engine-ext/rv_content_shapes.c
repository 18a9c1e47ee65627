/*
 * Draws ellipses, rectangles and engine paths on a page by writing PDF operators into a buffer
 * that becomes a new content stream. The writers fill an rv_shape_style and pass it with an
 * emitter to rv_draw_shape, which loads the page, writes the state, runs the emitter and places
 * the stream. Rectangles and ellipses arrive in page space and are converted while being emitted;
 * paths must already be in PDF space and are written as they stand. The rv_path_ builders do that
 * conversion point by point, so a path has to be built against the page it will be drawn on,
 * before it is handed to a writer.
 */
#include "rv_content_shapes.h"
#include "rv_content.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"

// Bezier control distance of a quarter ellipse, as a fraction of the half-axis.
#define RV_KAPPA 0.5522848f

// What a shape writer draws: its own path operators appended after the state.
typedef void(rv_shape_emit)(fz_context *ctx, pdf_page *page, fz_buffer *buffer, const void *data);

typedef struct
{
    const char *function; // for the diagnostic
    int number;
    // When set, only the colour reaches the stream; line width and opacity are still checked for
    // being finite but are not written.
    int fill; // fill colour instead of a stroke
    int color;
    float lineWidth;
    // A value outside 0..1 is not an error for a stroke: the graphics state is left out and the
    // shape is still drawn.
    float opacity;
} rv_shape_style;

// Loads the page, writes the state and the shape's operators into a new stream
// and draws it above the content. Returns the stream's object number, or -1.
static int rv_draw_shape(fz_context *ctx, pdf_document *doc, int page, const rv_shape_style *style,
                         rv_shape_emit *emit, const void *data)
{
    pdf_page *loaded = NULL;
    fz_buffer *buffer = NULL;
    int number = -1;
    if (!ctx || !doc)
        return -1;

    // These are assigned inside fz_try and read after a possible longjmp, so without fz_var the
    // cleanup could see stale values and leak or drop the wrong pointer.
    fz_var(loaded);
    fz_var(buffer);
    fz_var(number);
    fz_try(ctx)
    {
        // Checked inside the try block because the refusal is raised as an engine error and must
        // land in the fz_catch below.
        if (!rv_content_finite(style->lineWidth) || !rv_content_finite(style->opacity))
            rv_content_refuse_geometry(ctx, style->function);
        loaded = pdf_load_page(ctx, doc, page);
        buffer = fz_new_buffer(ctx, 1024);
        if (style->fill)
            fz_append_printf(ctx, buffer, "0.0 G\n%.3f %.3f %.3f rg\n/RelativeColorimetric ri\n0 i\n",
                             RV_RED(style->color), RV_GREEN(style->color), RV_BLUE(style->color));
        else
            rv_content_stroke_state(ctx, loaded, buffer, style->color, style->lineWidth, style->opacity);
        // The operators are complete before the page's content is touched, so an emitter that
        // raises leaves the content streams as they were. A stroke may by then have entered its
        // opacity state in the page's resources.
        emit(ctx, loaded, buffer, data);
        number = rv_content_draw_above(ctx, doc, loaded, buffer);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        fz_drop_page(ctx, (fz_page *)loaded);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, style->function, style->number);
        number = -1;
    }
    return number;
}

// The page-space rectangle in PDF space (the bounding box when the page is turned).
static fz_rect rv_pdf_rect(fz_context *ctx, pdf_page *page, const fz_rect *rect)
{
    // On a page turned by 90 degrees the width and height trade places. The result has x0 <= x1
    // and y0 <= y1 in PDF space, where y1 is the upper edge.
    return fz_transform_rect(*rect, rv_content_page_to_pdf(ctx, page));
}

static void rv_emit_oval(fz_context *ctx, pdf_page *page, fz_buffer *buffer, const void *data)
{
    fz_rect r = rv_pdf_rect(ctx, page, (const fz_rect *)data);
    float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    float rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
    // For a box from (0, 0) to (200, 100) the centre is (100, 50), kx is about 55.228 and ky about
    // 27.614. The first arc then leaves (0, 50) through (0, 77.614) and (44.772, 100) and ends at
    // (100, 100); the others go on by the right and bottom back to the left.
    float kx = RV_KAPPA * rx, ky = RV_KAPPA * ry;
    fz_append_printf(ctx, buffer, "%.3f %.3f m\n", r.x0, cy);
    fz_append_printf(ctx, buffer, "%.3f %.3f %.3f %.3f %.3f %.3f c \n", r.x0, cy + ky, cx - kx, r.y1, cx, r.y1);
    fz_append_printf(ctx, buffer, "%.3f %.3f %.3f %.3f %.3f %.3f c \n", cx + kx, r.y1, r.x1, cy + ky, r.x1, cy);
    fz_append_printf(ctx, buffer, "%.3f %.3f %.3f %.3f %.3f %.3f c \n", r.x1, cy - ky, cx + kx, r.y0, cx, r.y0);
    fz_append_printf(ctx, buffer, "%.3f %.3f %.3f %.3f %.3f %.3f c \n", cx - kx, r.y0, r.x0, cy - ky, r.x0, cy);
    // The lower-case s closes the subpath before stroking, so the start and end meet in a line
    // join instead of two caps.
    fz_append_string(ctx, buffer, "s\n");
}

static void rv_emit_rectangle(fz_context *ctx, pdf_page *page, fz_buffer *buffer, const void *data)
{
    fz_rect r = rv_pdf_rect(ctx, page, (const fz_rect *)data);
    fz_append_printf(ctx, buffer, "%.3f %.3f m\n", r.x0, r.y0);
    fz_append_printf(ctx, buffer, "%.3f %.3f l\n", r.x1, r.y0);
    fz_append_printf(ctx, buffer, "%.3f %.3f l\n", r.x1, r.y1);
    fz_append_printf(ctx, buffer, "%.3f %.3f l\n", r.x0, r.y1);
    fz_append_printf(ctx, buffer, "%.3f %.3f l\n", r.x0, r.y0);
    fz_append_string(ctx, buffer, "s\n");
}

int rv_addOval(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float lineWidth, int color,
               float opacity)
{
    rv_shape_style style = { "rv_addOval", 2737, 0, color, lineWidth, opacity };
    if (!rv_content_finite_rect(rect))
        return -1;
    // The emitter reads the rectangle through this pointer to the parameter, which stays valid
    // because rv_draw_shape finishes with it before returning.
    return rv_draw_shape(ctx, doc, page, &style, rv_emit_oval, &rect);
}

int rv_addRectangle(fz_context *ctx, pdf_document *doc, int page, fz_rect rect, float lineWidth, int color,
                    float opacity)
{
    rv_shape_style style = { "rv_addRectangle", 2660, 0, color, lineWidth, opacity };
    if (!rv_content_finite_rect(rect))
        return -1;
    // The stream's object number is folded into 0 here, unlike rv_addOval, which hands it back.
    return rv_draw_shape(ctx, doc, page, &style, rv_emit_rectangle, &rect) < 0 ? -1 : 0;
}

// Path elements as content operators. Every element is written, lines and
// closings included, so that the shape drawn is the path's own.
static void rv_walk_moveto(fz_context *ctx, void *arg, float x, float y)
{
    fz_append_printf(ctx, (fz_buffer *)arg, "%.3f %.3f m\n", x, y);
}

static void rv_walk_lineto(fz_context *ctx, void *arg, float x, float y)
{
    fz_append_printf(ctx, (fz_buffer *)arg, "%.3f %.3f l\n", x, y);
}

static void rv_walk_curveto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    fz_append_printf(ctx, (fz_buffer *)arg, "%.3f %.3f %.3f %.3f %.3f %.3f c\n", x1, y1, x2, y2, x3, y3);
}

// A quadratic piece as a cubic whose two control points are the quadratic's one.
static void rv_walk_quadto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2)
{
    rv_walk_curveto(ctx, arg, x1, y1, x1, y1, x2, y2);
}

static void rv_walk_closepath(fz_context *ctx, void *arg)
{
    fz_append_string(ctx, (fz_buffer *)arg, "h\n");
}

// The three empty slots are the optional shorthand curves and rectangles; for those fz_walk_path
// falls back to the curve, move, line and close callbacks, so no element is lost.
static const fz_path_walker rv_path_writer = {
    rv_walk_moveto, rv_walk_lineto, rv_walk_curveto, rv_walk_closepath, rv_walk_quadto, NULL, NULL, NULL,
};

static void rv_emit_stroked_path(fz_context *ctx, pdf_page *page, fz_buffer *buffer, const void *data)
{
    (void)page;
    // Round caps have to be set before the first path operator, since PDF allows no graphics state
    // operators between building a path and painting it.
    fz_append_printf(ctx, buffer, "%d J\n", 1);
    fz_walk_path(ctx, (const fz_path *)data, &rv_path_writer, buffer);
    // The capital S strokes without closing, so an open subpath stays open and gets its caps;
    // closed ones already carry their h.
    fz_append_string(ctx, buffer, "S\n");
}

static void rv_emit_filled_path(fz_context *ctx, pdf_page *page, fz_buffer *buffer, const void *data)
{
    (void)page;
    fz_walk_path(ctx, (const fz_path *)data, &rv_path_writer, buffer);
    // Filling closes open subpaths implicitly, so the path needs no closing element of its own.
    fz_append_string(ctx, buffer, "f\n");
}

int rv_add_markPath(fz_context *ctx, pdf_document *doc, const fz_path *path, int page, int color, float opacity,
                    float lineWidth)
{
    rv_shape_style style = { "rv_add_markPath", 3655, 0, color, lineWidth, opacity };
    if (!path)
        return -1;
    return rv_draw_shape(ctx, doc, page, &style, rv_emit_stroked_path, path) < 0 ? -1 : 0;
}

int rv_add_path(fz_context *ctx, pdf_document *doc, const fz_path *path, int page, int color)
{
    // The zero width and full opacity are placeholders that pass the finite check; the fill branch
    // writes neither.
    rv_shape_style style = { "rv_add_path", 2028, 1, color, 0.0f, 1.0f };
    if (!path)
        return -1;
    return rv_draw_shape(ctx, doc, page, &style, rv_emit_filled_path, path) < 0 ? -1 : 0;
}

// Points measured from the bottom edge of the page as displayed, in PDF space.
// Raises engine errors.
static void rv_path_points(fz_context *ctx, pdf_page *page, float *xy, int count)
{
    fz_rect bounds = pdf_bound_page(ctx, page);
    fz_matrix toPdf = rv_content_page_to_pdf(ctx, page);
    float height = bounds.y1 - bounds.y0;
    int i;
    for (i = 0; i < count; ++i) {
        // Flips y from the bottom edge to the top-left origin that the matrix expects: on a page
        // 800 high, y = 100 becomes 700. The height is that of the page as displayed, so rotation
        // is already accounted for.
        fz_point p = fz_make_point(xy[2 * i], height - xy[2 * i + 1]);
        if (!rv_content_finite_point(p))
            rv_content_refuse_geometry(ctx, "rv_path");
        p = fz_transform_point(p, toPdf);
        xy[2 * i] = p.x;
        xy[2 * i + 1] = p.y;
    }
}

// Adds one element of `count` points (1 move or line, 2 quadratic, 3 cubic).
static int rv_path_add(fz_context *ctx, pdf_page *page, fz_path *path, int kind, float *xy, int count)
{
    int result = 0;
    if (!ctx || !page || !path)
        return -1;
    fz_try(ctx)
    {
        // Converts the whole element in place before the path is touched, so one non-finite
        // coordinate refuses the element and adds nothing. The array is the builder's own local
        // copy, so a half-converted one does no harm.
        rv_path_points(ctx, page, xy, count);
        switch (kind) {
        case 'm':
            fz_moveto(ctx, path, xy[0], xy[1]);
            break;
        case 'l':
            fz_lineto(ctx, path, xy[0], xy[1]);
            break;
        case 'q':
            fz_quadto(ctx, path, xy[0], xy[1], xy[2], xy[3]);
            break;
        // Reached by 'c', and by any other kind, so the array must hold six floats here.
        default:
            fz_curveto(ctx, path, xy[0], xy[1], xy[2], xy[3], xy[4], xy[5]);
            break;
        }
    }
    fz_catch(ctx)
    {
        rv_content_report_error(ctx, "rv_path");
        result = -1;
    }
    return result;
}

int rv_path_moveto(fz_context *ctx, pdf_page *page, fz_path *path, float x, float y)
{
    float xy[2] = { x, y };
    return rv_path_add(ctx, page, path, 'm', xy, 1);
}

int rv_path_lineto(fz_context *ctx, pdf_page *page, fz_path *path, float x, float y)
{
    float xy[2] = { x, y };
    return rv_path_add(ctx, page, path, 'l', xy, 1);
}

int rv_path_curveto(fz_context *ctx, pdf_page *page, fz_path *path, float x1, float y1, float x2, float y2,
                    float x3, float y3)
{
    float xy[6] = { x1, y1, x2, y2, x3, y3 };
    return rv_path_add(ctx, page, path, 'c', xy, 3);
}

int rv_path_quadto(fz_context *ctx, pdf_page *page, fz_path *path, float x1, float y1, float x2, float y2)
{
    float xy[4] = { x1, y1, x2, y2 };
    return rv_path_add(ctx, page, path, 'q', xy, 2);
}

int rv_add_opacity_gstate_checked(fz_context *ctx, pdf_page *page, fz_buffer *buffer, float opacity)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0 here
    // instead of the -1 that rv_add_opacity_gstate returns for it.
    if (!(opacity >= 0.0f && opacity <= 1.0f))
        return 0;
    return rv_add_opacity_gstate(ctx, page, buffer, opacity);
}
