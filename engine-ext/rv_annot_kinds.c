/*
 * Adds replies, filled polygons, applied redactions and embedded sound clips to PDF pages through
 * the engine. The writers first have the page's annotation list made sound, then create the
 * annotation, and turn an engine error into a diagnostic and a failure value. The polygon and
 * sound writers load the page themselves and take a half-made annotation off it again before
 * letting the page go. Redaction goes further: it records the page's text and raw content streams
 * beforehand, compares the text afterwards, and writes the old streams back when anything outside
 * the area changed. The sound writer starts from an ordinary sound annotation, for its icon, and
 * rewrites its dictionary into a rich-media one at the end.
 */
#include "rv_annot_kinds.h"
#include "ky_render.h"
#include "rv_annot.h"
#include "rv_content_internal.h"
#include "rv_content_resources.h"
#include "rv_form_script.h"
#include "rv_page_annots.h"

#include <string.h>
#include <time.h>

// The engine appends new annotations to the page's /Annots; a damaged entry is
// made sound first, as every other writer of annotations does.
static void rv_require_annots_array(fz_context *ctx, pdf_page *page)
{
    rv_page_annots_make_sound(ctx, page);
}

// The page stays the caller's: it is neither loaded nor dropped here. The list is repaired in a
// try of its own because rv_add_text_annot_on_page catches its own errors and reports them by
// returning null.
int rv_add_reply_annot_on_page(fz_context *ctx, pdf_document *doc, pdf_page *page, int inReplyTo,
                               const char *contents, const char *author)
{
    pdf_annot *reply;
    int result;
    if (!ctx || !doc || !page)
        return -1;
    fz_try(ctx)
        rv_require_annots_array(ctx, page);
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_reply_annot_on_page", 0);
        return -1;
    }
    // The point (0, 0) is only a placeholder: rv_set_annot_irt_xref moves the note onto the corner
    // of the annotation it answers.
    reply = rv_add_text_annot_on_page(ctx, doc, page, contents, fz_make_point(0, 0), author);
    if (!reply)
        return -1;
    result = rv_set_annot_irt_xref(ctx, reply, inReplyTo);
    // Gives up only this function's reference; the note itself stays on the page.
    pdf_drop_annot(ctx, reply);
    return result;
}

// The page is dropped before returning, so the caller gets an annotation whose page may stay
// loaded only through the document's cache. On failure outNumber is left unwritten, since it is
// set as the last step of the try.
pdf_annot *rv_add_polygon_annot(fz_context *ctx, pdf_document *doc, int page, const char *contents,
                                const fz_point *vertices, int count, float borderWidth, int color,
                                const char *author, int *outNumber)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    int failed = 0;
    if (!ctx || !doc || !vertices || count <= 0)
        return NULL;

    // Both are assigned inside the try and read after it; without fz_var their values could be
    // lost when an error jumps to the catch.
    fz_var(loaded);
    fz_var(annot);
    fz_try(ctx)
    {
        float rgb[3] = { RV_RED(color), RV_GREEN(color), RV_BLUE(color) };
        int i;
        // Width and vertices are checked before the page is loaded, so refused geometry leaves the
        // document untouched.
        if (!rv_content_finite(borderWidth))
            rv_content_refuse_geometry(ctx, "rv_add_polygon_annot");
        for (i = 0; i < count; ++i)
            if (!rv_content_finite_point(vertices[i]))
                rv_content_refuse_geometry(ctx, "rv_add_polygon_annot");
        loaded = pdf_load_page(ctx, doc, page);
        rv_require_annots_array(ctx, loaded);
        annot = pdf_create_annot(ctx, loaded, PDF_ANNOT_POLYGON);
        pdf_set_annot_vertices(ctx, annot, count, vertices);
        pdf_set_annot_border(ctx, annot, borderWidth);
        pdf_set_annot_color(ctx, annot, 3, rgb);
        pdf_set_annot_interior_color(ctx, annot, 3, rgb);
        if (contents)
            pdf_set_annot_contents(ctx, annot, contents);
        if (author)
            pdf_set_annot_author(ctx, annot, author);
        pdf_update_annot(ctx, annot);
        if (outNumber)
            *outNumber = pdf_to_num(ctx, pdf_annot_obj(ctx, annot));
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_polygon_annot", 0);
        failed = 1;
    }
    if (failed) {
        // Has to come before the page is dropped, because the annotation is taken off that page.
        // If loading failed, annot is still null and nothing is done.
        rv_discard_annot(ctx, loaded, annot);
        annot = NULL;
    }
    fz_drop_page(ctx, (fz_page *)loaded);
    return annot;
}

// The characters of the page clear of `area`, each as its character and origin
// to a tenth of a point, in reading order. Raises engine errors.
static fz_buffer *rv_text_clear_of(fz_context *ctx, pdf_page *page, fz_rect area)
{
    fz_stext_page *text;
    fz_buffer *out = NULL;
    // Runs ahead of the text extraction and may raise; nothing has been allocated yet, so nothing
    // needs freeing.
    ky_render_check_content(ctx, (fz_page *)page);
    text = fz_new_stext_page_from_page(ctx, (fz_page *)page, NULL);
    fz_var(out);
    fz_try(ctx)
    {
        fz_stext_block *block;
        out = fz_new_buffer(ctx, 1024);
        for (block = text->first_block; block; block = block->next) {
            fz_stext_line *line;
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (line = block->u.t.first_line; line; line = line->next) {
                fz_stext_char *ch;
                // A character that overlaps the area even partly is left out, while one that
                // merely touches its edge is kept. An "A" with its origin at (72, 100.5) becomes
                // the line "65 72.0 100.5". Rounding to a tenth hides tiny shifts: 9.96 and 10.04
                // both give 10.0.
                for (ch = line->first_char; ch; ch = ch->next)
                    if (fz_is_empty_rect(fz_intersect_rect(fz_rect_from_quad(ch->quad), area)))
                        fz_append_printf(ctx, out, "%d %.1f %.1f\n", ch->c, ch->origin.x, ch->origin.y);
            }
        }
    }
    fz_always(ctx)
        fz_drop_stext_page(ctx, text);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// The page's content streams as they were: each stream's object, its stored
// bytes and its /Filter and /DecodeParms, so that a page the engine rewrote in
// place can be put back.
typedef struct
{
    // Number of filled slots in the four parallel arrays, which may be fewer than were allocated.
    // Slot i of each array belongs to the same stream.
    int count;
    pdf_obj **streams;
    fz_buffer **bytes;
    // A null entry here or in parms means that the stream had no such key.
    pdf_obj **filters;
    pdf_obj **parms;
} rv_content_snapshot;

// Also accepts a snapshot that was zeroed but never taken, or only partly taken, as count covers
// just the finished slots. The final memset makes a second drop harmless.
static void rv_drop_snapshot(fz_context *ctx, rv_content_snapshot *shot)
{
    int i;
    for (i = 0; i < shot->count; ++i) {
        pdf_drop_obj(ctx, shot->streams[i]);
        fz_drop_buffer(ctx, shot->bytes[i]);
        pdf_drop_obj(ctx, shot->filters[i]);
        pdf_drop_obj(ctx, shot->parms[i]);
    }
    fz_free(ctx, shot->streams);
    fz_free(ctx, shot->bytes);
    fz_free(ctx, shot->filters);
    fz_free(ctx, shot->parms);
    memset(shot, 0, sizeof *shot);
}

// Raises engine errors; the caller drops the snapshot in every case.
static void rv_take_snapshot(fz_context *ctx, pdf_obj *contents, rv_content_snapshot *shot)
{
    // A page's /Contents is either one stream or an array of them. With none at all n is 1, the
    // single entry fails the stream test below and count stays 0.
    int i, n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
    shot->streams = fz_calloc(ctx, (size_t)n, sizeof *shot->streams);
    shot->bytes = fz_calloc(ctx, (size_t)n, sizeof *shot->bytes);
    shot->filters = fz_calloc(ctx, (size_t)n, sizeof *shot->filters);
    shot->parms = fz_calloc(ctx, (size_t)n, sizeof *shot->parms);
    for (i = 0; i < n; ++i) {
        pdf_obj *stream = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
        // Entries that are not streams are skipped without using a slot: an array of stream, null,
        // stream gives n = 3 but count = 2.
        if (!pdf_is_stream(ctx, stream))
            continue;
        shot->bytes[shot->count] = pdf_load_raw_stream(ctx, stream);
        shot->streams[shot->count] = pdf_keep_obj(ctx, stream);
        shot->filters[shot->count] = pdf_keep_obj(ctx, pdf_dict_get(ctx, stream, PDF_NAME(Filter)));
        shot->parms[shot->count] = pdf_keep_obj(ctx, pdf_dict_get(ctx, stream, PDF_NAME(DecodeParms)));
        // Raised last, so that a slot counts only once all four of its parts are in place.
        shot->count++;
    }
}

// A null value deletes the key, so an entry that was absent before becomes absent again instead of
// keeping what the engine wrote.
static void rv_put_entry(fz_context *ctx, pdf_obj *dict, pdf_obj *key, pdf_obj *value)
{
    if (value)
        pdf_dict_put(ctx, dict, key, value);
    else
        pdf_dict_del(ctx, dict, key);
}

// Raises engine errors.
static void rv_restore_snapshot(fz_context *ctx, pdf_document *doc, const rv_content_snapshot *shot)
{
    int i;
    for (i = 0; i < shot->count; ++i) {
        // The bytes were loaded raw, still in their stored encoding. The 1 tells the engine so,
        // and the two entries put back next must describe that same encoding or the stream would
        // not decode.
        pdf_update_stream(ctx, doc, shot->streams[i], shot->bytes[i], 1);
        rv_put_entry(ctx, shot->streams[i], PDF_NAME(Filter), shot->filters[i]);
        rv_put_entry(ctx, shot->streams[i], PDF_NAME(DecodeParms), shot->parms[i]);
    }
}

static int rv_same_bytes(fz_context *ctx, fz_buffer *a, fz_buffer *b)
{
    unsigned char *da, *db;
    size_t na = fz_buffer_storage(ctx, a, &da), nb = fz_buffer_storage(ctx, b, &db);
    // The test for zero length keeps memcmp away from the pointers of empty buffers, which may be
    // null.
    return na == nb && (na == 0 || memcmp(da, db, na) == 0);
}

// The text check ignores a margin of 2 points around the rectangle. For a rectangle from (100,
// 100) to (200, 120) the area is (98, 98) to (202, 122): a glyph spanning x 201 to 206 on that
// line is not compared, while one starting at 203 is, and any visible shift of it undoes the whole
// redaction.
int rv_add_redaction(fz_context *ctx, pdf_document *doc, int page, fz_rect rect)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    pdf_obj *contents = NULL;
    pdf_obj *resources = NULL;
    fz_buffer *before = NULL;
    fz_buffer *after = NULL;
    rv_content_snapshot shot;
    int applied = 0;
    int result = 0;
    if (!ctx || !doc)
        return -1;

    memset(&shot, 0, sizeof shot);
    fz_var(applied);
    fz_var(loaded);
    fz_var(annot);
    fz_var(contents);
    fz_var(resources);
    fz_var(before);
    fz_var(after);
    fz_var(result);
    fz_try(ctx)
    {
        pdf_redact_options options;
        // Glyphs touching the edge may go or stay; they are left out of the check.
        fz_rect area = fz_expand_rect(rect, 2);
        // All-zero options select text removal without black boxes and leave images and line art
        // alone.
        memset(&options, 0, sizeof options);
        if (!rv_content_finite_rect(rect))
            rv_content_refuse_geometry(ctx, "rv_add_redaction");
        loaded = pdf_load_page(ctx, doc, page);
        ky_render_check_content(ctx, (fz_page *)loaded);
        rv_require_annots_array(ctx, loaded);
        // Own references are kept because the redaction may put other objects into the page's
        // dictionary, and these are needed to put the old ones back.
        contents = pdf_keep_obj(ctx, pdf_dict_get(ctx, loaded->obj, PDF_NAME(Contents)));
        resources = pdf_keep_obj(ctx, pdf_dict_get(ctx, loaded->obj, PDF_NAME(Resources)));
        // The snapshot and the first text listing must both be taken before the redaction, which
        // changes the content they record.
        rv_take_snapshot(ctx, contents, &shot);
        before = rv_text_clear_of(ctx, loaded, area);
        annot = pdf_create_annot(ctx, loaded, PDF_ANNOT_REDACT);
        pdf_set_annot_rect(ctx, annot, rect);
        pdf_update_annot(ctx, annot);
        pdf_redact_page(ctx, doc, loaded, &options);
        // From here on the streams may have been rewritten and the marks are gone from the page;
        // the recovery below chooses its steps by this flag.
        applied = 1;
        // The engine's filter can misplace text that follows a removed text
        // object; such a page is put back as it was rather than damaged.
        after = rv_text_clear_of(ctx, loaded, area);
        if (!rv_same_bytes(ctx, before, after))
            fz_throw(ctx, FZ_ERROR_GENERIC, "removing the text would move other text of the page");
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, after);
        fz_drop_buffer(ctx, before);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_redaction", 0);
        result = -1;
    }
    // Recovery runs in a second try, outside the catch, because it calls the engine again and can
    // itself fail; such a failure only warns, and the result stays -1.
    if (result < 0 && loaded && contents) {
        // Nothing of a failed redaction stays: the content and resources as
        // they were, and no redaction mark.
        fz_try(ctx)
        {
            if (applied)
                rv_restore_snapshot(ctx, doc, &shot);
            pdf_dict_put(ctx, loaded->obj, PDF_NAME(Contents), contents);
            // Looked up on the page itself, so null when the page inherits its resources; the
            // entry is then deleted and the inherited ones apply again.
            rv_put_entry(ctx, loaded->obj, PDF_NAME(Resources), resources);
            // Applying redactions already removes their marks, so the annotation is deleted only
            // when that step was not completed.
            if (annot && !applied)
                pdf_delete_annot(ctx, loaded, annot);
        }
        fz_catch(ctx)
            fz_warn(ctx, "rv_add_redaction: the page could not be put back as it was");
    }
    rv_drop_snapshot(ctx, &shot);
    pdf_drop_obj(ctx, resources);
    pdf_drop_obj(ctx, contents);
    pdf_drop_annot(ctx, annot);
    fz_drop_page(ctx, (fz_page *)loaded);
    return result;
}

// The part of the path after its last "/" or "\".
static const char *rv_file_name_of(const char *path)
{
    // The result points into the path and is not a copy. "clips/a.mp3" gives "a.mp3", a path
    // without separators gives itself, and "clips/" gives an empty string, which
    // rv_add_sound_annot refuses.
    const char *name = path;
    const char *p;
    for (p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

static void rv_puts_name(fz_context *ctx, pdf_obj *dict, const char *key, const char *name)
{
    pdf_dict_puts_drop(ctx, dict, key, pdf_new_name(ctx, name));
}

static pdf_obj *rv_puts_array(fz_context *ctx, pdf_document *doc, pdf_obj *dict, const char *key)
{
    pdf_dict_puts_drop(ctx, dict, key, pdf_new_array(ctx, doc, 1));
    // A borrowed pointer: the dictionary owns the array, so callers must not drop it.
    return pdf_dict_gets(ctx, dict, key);
}

// The rich-media description of the embedded clip `file` named `name`: one
// sound configuration whose instance plays the clip in the background, activated
// by the user and deactivated explicitly.
static void rv_put_rich_media(fz_context *ctx, pdf_document *doc, pdf_obj *annot, const char *name, pdf_obj *file)
{
    // Made an object of its own because two places refer to it, the list of configurations and the
    // activation settings, and both must name the same one.
    pdf_obj *config = pdf_add_new_dict(ctx, doc, 2);
    fz_try(ctx)
    {
        pdf_obj *content, *assets, *names, *instance, *params, *settings, *activation, *presentation;
        pdf_obj *deactivation;
        // For a clip named "a.mp3" this is "source=a.mp3&autoPlay=true&volume=1.00". The inner try
        // exists to free the string whether or not building the instance succeeds.
        char *vars = fz_asprintf(ctx, "source=%s&autoPlay=true&volume=1.00", name);
        fz_try(ctx)
        {
            pdf_dict_put(ctx, config, PDF_NAME(Subtype), PDF_NAME(Sound));
            instance = pdf_array_push_dict(ctx, rv_puts_array(ctx, doc, config, "Instances"), 2);
            pdf_dict_puts(ctx, instance, "Asset", file);
            params = pdf_dict_put_dict(ctx, instance, PDF_NAME(Params), 2);
            rv_puts_name(ctx, params, "Binding", "Background");
            pdf_dict_puts_drop(ctx, params, "FlashVars", pdf_new_text_string(ctx, vars));
        }
        fz_always(ctx)
            fz_free(ctx, vars);
        fz_catch(ctx)
            fz_rethrow(ctx);

        pdf_dict_put_name(ctx, annot, PDF_NAME(Subtype), "RichMedia");
        content = pdf_dict_puts_dict(ctx, annot, "RichMediaContent", 2);
        assets = pdf_dict_puts_dict(ctx, content, "Assets", 1);
        names = pdf_dict_put_array(ctx, assets, PDF_NAME(Names), 2);
        // A name array holds pairs, each key followed by its value, so the name has to be pushed
        // right before the file. The same name appears as the source in the string above.
        pdf_array_push_text_string(ctx, names, name);
        pdf_array_push(ctx, names, file);
        pdf_array_push(ctx, rv_puts_array(ctx, doc, content, "Configurations"), config);

        settings = pdf_dict_puts_dict(ctx, annot, "RichMediaSettings", 2);
        activation = pdf_dict_puts_dict(ctx, settings, "Activation", 4);
        rv_puts_name(ctx, activation, "Condition", "XA");
        pdf_dict_puts(ctx, activation, "Configuration", config);
        pdf_dict_put_name(ctx, activation, PDF_NAME(Type), "RichMediaActivation");
        presentation = pdf_dict_puts_dict(ctx, activation, "Presentation", 5);
        pdf_dict_puts(ctx, presentation, "NavigationPane", PDF_FALSE);
        pdf_dict_puts(ctx, presentation, "PassContextClick", PDF_FALSE);
        rv_puts_name(ctx, presentation, "Style", "Embedded");
        pdf_dict_puts(ctx, presentation, "Toolbar", PDF_FALSE);
        pdf_dict_puts(ctx, presentation, "Transparent", PDF_FALSE);
        deactivation = pdf_dict_puts_dict(ctx, settings, "Deactivation", 2);
        rv_puts_name(ctx, deactivation, "Condition", "XD");
        pdf_dict_put_name(ctx, deactivation, PDF_NAME(Type), "RichMediaDeactivation");
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, config);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

int rv_add_sound_annot(fz_context *ctx, pdf_document *doc, int page, const char *soundPath, fz_point point)
{
    pdf_page *loaded = NULL;
    pdf_annot *annot = NULL;
    fz_buffer *clip = NULL;
    pdf_obj *file = NULL;
    int number = -1;
    // A path that ends in a separator has no file name to embed under and is refused here.
    if (!ctx || !doc || !soundPath || !*rv_file_name_of(soundPath))
        return -1;

    fz_var(loaded);
    fz_var(annot);
    fz_var(clip);
    fz_var(file);
    fz_var(number);
    fz_try(ctx)
    {
        const char *name = rv_file_name_of(soundPath);
        pdf_obj *obj;
        fz_rect rect;
        if (!rv_content_finite_point(point))
            rv_content_refuse_geometry(ctx, "rv_add_sound_annot");
        // Read before the page is loaded, so a missing or unreadable file changes nothing in the
        // document.
        clip = fz_read_file(ctx, soundPath);
        loaded = pdf_load_page(ctx, doc, page);
        rv_require_annots_array(ctx, loaded);
        annot = pdf_create_annot(ctx, loaded, PDF_ANNOT_SOUND);
        obj = pdf_annot_obj(ctx, annot);
        rect = pdf_annot_rect(ctx, annot);
        // Moves the engine's default box to the point and keeps its size: a box of 20 by 20 placed
        // at (100, 50) becomes (100, 50) to (120, 70).
        pdf_set_annot_rect(ctx, annot, fz_make_rect(point.x, point.y, point.x + (rect.x1 - rect.x0),
                                                    point.y + (rect.y1 - rect.y0)));
        pdf_set_annot_flags(ctx, annot, PDF_ANNOT_IS_PRINT | PDF_ANNOT_IS_READ_ONLY);
        file = pdf_add_embedded_file(ctx, doc, name, NULL, clip, (int64_t)time(NULL), (int64_t)time(NULL), 0);
        // The helper reports failure by its return value; throwing sends it down the same path as
        // engine errors, so the annotation is discarded.
        if (rv_add_annot_unique_id(ctx, annot, "RM") != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot name the annotation");
        // The speaker icon of a sound annotation stays its appearance: readers
        // show it until the clip is activated.
        pdf_update_annot(ctx, annot);
        // Must follow the update above, since it replaces the sound subtype from which the engine
        // chooses the icon.
        rv_put_rich_media(ctx, doc, obj, name, file);
        number = pdf_to_num(ctx, obj);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, file);
        fz_drop_buffer(ctx, clip);
    }
    fz_catch(ctx)
    {
        rv_content_report_failure(ctx, "rv_add_sound_annot", 0);
        number = -1;
    }
    // The number is set as the last step of the try, so a negative value means the annotation is
    // missing or unfinished and has to go; otherwise only the reference is released.
    if (number < 0)
        rv_discard_annot(ctx, loaded, annot);
    else
        pdf_drop_annot(ctx, annot);
    fz_drop_page(ctx, (fz_page *)loaded);
    return number;
}
