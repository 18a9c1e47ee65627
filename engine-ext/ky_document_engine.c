#include "ky_document_engine.h"
#include "ky_encrypt_dict.h"
#include "ky_engine_memory.h"
#include "ky_password_probe.h"
#include "ky_object_cache.h"
#include "ky_page_objects.h"
#include "ky_xref.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "ky_save_dates.h"
#include "ky_stray_numbers.h"
#include "rv_stamp_remove.h"
#include "rv_stamp_scan.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void copy_error(fz_context *ctx, char *error, size_t error_size)
{
    if (!error || error_size == 0)
        return;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
}

static pdf_document *pdf_of(fz_context *ctx, fz_document *doc);

static void merge_xref_subsections(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    if (pdf)
        ky_xref_merge_subsections(ctx, pdf);
}

// A file the engine reads as it needs it, through a descriptor kept open:
// a save replaces the file by renaming a new one over it, and the descriptor
// still reads the file as it was opened. Reads use pread, so every document
// and thread reading the file keeps its own position. Shared across contexts
// that share no locks, so its count of references is atomic.
typedef struct
{
    int refs;
    int fd;
    int64_t len;
} ky_document_file;

struct ky_document_bytes
{
    // The bytes in memory, or null when they are read from file.
    fz_buffer *buf;
    // The bytes in memory with the numbers of objects numbered far beyond
    // what the file holds moved under KY_STRAY_LIMIT, for the engine's repair
    // to read; null for most files.
    fz_buffer *moved;
    // No object that moved holds a string or a stream: the copy reads the same
    // under an encryption whose keys come from each object's number.
    int moved_keyless;
    ky_document_file *file;
    // The most memory the table of objects of a document opened from them
    // spent on object numbers that hold nothing.
    size_t table_waste;
};

// The highest object number the engine's repair may size its table by: the
// table then takes at most KY_TABLE_WASTE_LIMIT.
#define KY_STRAY_LIMIT ((int)(KY_TABLE_WASTE_LIMIT / sizeof(pdf_xref_entry)))

// Looks for objects numbered far beyond what the file holds, once, as its
// bytes come into memory; a file too large for memory may well need its
// large numbers.
static void move_stray_numbers(fz_context *ctx, ky_document_bytes *bytes)
{
    bytes->moved = ky_stray_numbers_move(ctx, bytes->buf->data, bytes->buf->len, KY_STRAY_LIMIT, &bytes->moved_keyless);
}

static ky_document_file *keep_file(ky_document_file *file)
{
    if (file)
        __atomic_add_fetch(&file->refs, 1, __ATOMIC_RELAXED);
    return file;
}

static void drop_file(ky_document_file *file)
{
    if (!file || __atomic_sub_fetch(&file->refs, 1, __ATOMIC_ACQ_REL) > 0)
        return;
    close(file->fd);
    free(file);
}

enum { FILE_STREAM_CHUNK = 16384 };

typedef struct
{
    ky_document_file *file;
    // The file offset of buffer[0]; the buffer holds the bytes up to wp.
    int64_t start;
    unsigned char buffer[FILE_STREAM_CHUNK];
} file_stream_state;

static int next_file_chunk(fz_context *ctx, fz_stream *stm, size_t max)
{
    file_stream_state *state = stm->state;
    const int64_t at = stm->pos;
    size_t want = sizeof(state->buffer);
    ssize_t n;
    (void)max;
    if (at >= state->file->len)
        return EOF;
    if ((int64_t)want > state->file->len - at)
        want = (size_t)(state->file->len - at);
    do
        n = pread(state->file->fd, state->buffer, want, (off_t)at);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error in the document's file: %s", strerror(errno));
    // Another program cut the file short underneath the open document.
    if (n == 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "the document's file is shorter than when it was opened");
    state->start = at;
    stm->rp = state->buffer;
    stm->wp = state->buffer + n;
    stm->pos = at + n;
    return *stm->rp++;
}

static void seek_file_chunk(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    file_stream_state *state = stm->state;
    const int64_t held = stm->wp - state->buffer;
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END)
        to = state->file->len + offset;
    if (to < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the document's file");
    if (to > state->file->len)
        to = state->file->len;
    // Within the bytes already read, only the read position moves.
    if (held > 0 && to >= state->start && to < state->start + held) {
        stm->rp = state->buffer + (to - state->start);
        return;
    }
    stm->pos = to;
    stm->rp = state->buffer;
    stm->wp = state->buffer;
}

static void drop_file_stream(fz_context *ctx, void *opaque)
{
    file_stream_state *state = opaque;
    drop_file(state->file);
    fz_free(ctx, state);
}

static fz_stream *open_file_stream(fz_context *ctx, ky_document_file *file)
{
    file_stream_state *state = fz_malloc_struct(ctx, file_stream_state);
    fz_stream *stm;
    state->file = keep_file(file);
    // On failure the engine drops the state itself, and with it the file.
    stm = fz_new_stream(ctx, state, next_file_chunk, drop_file_stream);
    stm->seek = seek_file_chunk;
    return stm;
}

void ky_document_bytes_source(const ky_document_bytes *bytes, const unsigned char **data, int *fd, size_t *len)
{
    *data = NULL;
    *fd = -1;
    *len = 0;
    if (!bytes)
        return;
    if (bytes->buf) {
        *data = bytes->buf->data;
        *len = bytes->buf->len;
    } else if (bytes->file) {
        *fd = bytes->file->fd;
        *len = (size_t)bytes->file->len;
    }
}

ky_document_bytes *ky_document_new_bytes(fz_context *ctx, const unsigned char *data, size_t len)
{
    ky_document_bytes *bytes = NULL;
    if (!ctx)
        return NULL;
    fz_var(bytes);
    fz_try(ctx)
    {
        bytes = fz_malloc_struct(ctx, ky_document_bytes);
        bytes->buf = fz_new_buffer_from_copied_data(ctx, data, len);
        move_stray_numbers(ctx, bytes);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, bytes);
        bytes = NULL;
    }
    return bytes;
}

ky_document_bytes *ky_document_read_bytes(fz_context *ctx, size_t len, ky_document_reader read, void *opaque)
{
    unsigned char *data = NULL;
    ky_document_bytes *bytes = NULL;
    long long got;
    if (!ctx || !read)
        return NULL;
    fz_var(data);
    fz_var(bytes);
    fz_try(ctx)
        data = fz_malloc(ctx, len ? len : 1);
    fz_catch(ctx)
        return NULL;
    got = read(opaque, data, len);
    if (got < 0) {
        fz_free(ctx, data);
        return NULL;
    }
    fz_try(ctx)
    {
        bytes = fz_malloc_struct(ctx, ky_document_bytes);
        bytes->buf = fz_new_buffer_from_data(ctx, data, (size_t)got);
        data = NULL;
        move_stray_numbers(ctx, bytes);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, data);
        fz_free(ctx, bytes);
        bytes = NULL;
    }
    return bytes;
}

static long long read_descriptor(void *opaque, unsigned char *data, size_t len)
{
    const int fd = *(const int *)opaque;
    size_t done = 0;
    while (done < len) {
        const ssize_t n = pread(fd, data + done, len - done, (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (long long)done;
}

ky_document_bytes *ky_document_file_bytes(fz_context *ctx, int fd, size_t len, size_t memory_limit)
{
    ky_document_bytes *bytes = NULL;
    ky_document_file *file = NULL;
    if (fd < 0)
        return NULL;
    if (!ctx) {
        close(fd);
        return NULL;
    }
    if (len <= memory_limit) {
        bytes = ky_document_read_bytes(ctx, len, read_descriptor, &fd);
        close(fd);
        return bytes;
    }
    file = malloc(sizeof *file);
    if (!file) {
        close(fd);
        return NULL;
    }
    file->refs = 1;
    file->fd = fd;
    file->len = (int64_t)len;
    fz_try(ctx)
    {
        bytes = fz_malloc_struct(ctx, ky_document_bytes);
        bytes->file = file;
    }
    fz_catch(ctx)
    {
        drop_file(file);
        return NULL;
    }
    return bytes;
}

void ky_document_drop_bytes(fz_context *ctx, ky_document_bytes *bytes)
{
    if (!ctx || !bytes)
        return;
    fz_drop_buffer(ctx, bytes->buf);
    fz_drop_buffer(ctx, bytes->moved);
    drop_file(bytes->file);
    fz_free(ctx, bytes);
}

ky_document_bytes *ky_document_share_bytes(fz_context *ctx, ky_document_bytes *bytes)
{
    ky_document_bytes *shared = NULL;
    if (!ctx || !bytes)
        return NULL;
    fz_try(ctx)
    {
        shared = fz_malloc_struct(ctx, ky_document_bytes);
        shared->buf = fz_keep_buffer(ctx, bytes->buf);
        shared->moved = fz_keep_buffer(ctx, bytes->moved);
        shared->moved_keyless = bytes->moved_keyless;
        shared->file = keep_file(bytes->file);
    }
    fz_catch(ctx)
        return NULL;
    return shared;
}

// The memory of the document's table of objects spent on numbers that hold no
// object. A damaged file's repair sizes the table by the largest object number
// it finds anywhere in the file, whatever the objects there are.
static size_t table_waste(pdf_document *pdf)
{
    int64_t empty = 0;
    int i;
    for (i = 0; i < pdf->num_xref_sections; i++)
    {
        pdf_xref_subsec *sub;
        for (sub = pdf->xref_sections[i].subsec; sub; sub = sub->next)
        {
            int k;
            for (k = 0; k < sub->len; k++)
                empty += sub->table[k].type == 0 || sub->table[k].type == 'f';
        }
    }
    return (size_t)empty * sizeof(pdf_xref_entry);
}


// A damaged file whose repair found an object numbered in the millions gets a
// table of that many entries, a quarter of a gigabyte for 12 KB of file, and
// every change (a new table of the same size), save and reading of it again
// pays for it anew. A file in memory has its stray numbers moved before the
// repair reads it (see ky_stray_numbers.h); one read from its file, or whose
// numbers could not be moved, is written once with its objects renumbered,
// and what is shown is read from that, encrypted as the file was (the writer
// encrypts each object again with its new number's key). One whose password
// is not known yet cannot be written: it is renumbered once the password that
// opened it is (`authenticated` is that password's result, 0 at the open).
// The copy must open as the file did: with no password, or with the same
// result for the same password, and with as many pages; else, or when the
// writing fails, the document is kept as it is.
static fz_document *renumber_sparse(fz_context *ctx, fz_document *doc, size_t waste, const char *password,
                                    int authenticated)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    fz_buffer *buf = NULL;
    fz_output *out = NULL;
    fz_stream *stream = NULL;
    fz_document *renumbered = NULL;
    pdf_write_options options = pdf_default_write_options;
    if (!pdf || !pdf_was_repaired(ctx, pdf) || waste <= KY_TABLE_WASTE_LIMIT)
        return doc;
    if (!password && pdf_needs_password(ctx, pdf))
        return doc;
    options.do_garbage = 2;
    fz_var(buf);
    fz_var(out);
    fz_var(stream);
    fz_var(renumbered);
    fz_try(ctx)
    {
        int opens;
        buf = fz_new_buffer(ctx, 64 << 10);
        out = fz_new_output_with_buffer(ctx, buf);
        ky_encrypt_dict_restore(ctx, pdf);
        pdf_write_document(ctx, pdf, out, &options);
        fz_close_output(ctx, out);
        stream = fz_open_buffer(ctx, buf);
        renumbered = fz_open_document_with_stream(ctx, "application/pdf", stream);
        opens = password ? fz_authenticate_password(ctx, renumbered, password) == authenticated
                         : !fz_needs_password(ctx, renumbered);
        if (!opens || fz_count_pages(ctx, renumbered) != fz_count_pages(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the renumbered copy does not open as the file did");
        merge_xref_subsections(ctx, renumbered);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        fz_drop_output(ctx, out);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        fz_warn(ctx, "damaged file kept with its sparse table of objects: %s", fz_caught_message(ctx));
        fz_drop_document(ctx, renumbered);
        return doc;
    }
    fz_drop_document(ctx, doc);
    return renumbered;
}

// What reading a file in memory whose copy with its numbers moved could not
// be read may take: what any sound file of its size takes, and not the table
// its stray numbers would size.
static size_t moved_fallback_budget(size_t len)
{
    const size_t least = (size_t)64 << 20;
    return len < least / 16 ? least : len * 16;
}

// Opens the bytes with the stray numbers moved, when the engine has to
// repair the file to read it: a file whose table of objects is sound finds its
// objects by the offsets in the table, and is read as it is (null). So is a
// file encrypted with keys made from each object's number (before AES-256),
// unless no object that moved holds anything encrypted (keyless): a moved
// string or stream would be read with another key.
// A document whose table of objects reads sound is repaired only when an
// object of it cannot be read: repair_from, when not 0, is the number of the
// first such object; it and those after it are read at once, up to the one
// whose reading repairs the copy as it would repair the file.
static fz_document *open_moved(fz_context *ctx, fz_buffer *moved, int keyless, int borrowed, const char *magic,
                               char *failure, size_t failure_size, int repair_from)
{
    fz_stream *stream = NULL;
    fz_document *doc = NULL;
    pdf_document *pdf;
    fz_var(stream);
    fz_var(doc);
    fz_try(ctx)
    {
        stream = borrowed ? fz_open_memory(ctx, moved->data, moved->len) : fz_open_buffer(ctx, moved);
        doc = fz_open_document_with_stream(ctx, magic, stream);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
    {
        fz_warn(ctx, "the file with its object numbers moved cannot be read: %s", fz_caught_message(ctx));
        fz_strlcpy(failure, fz_caught_message(ctx), failure_size);
        return NULL;
    }
    pdf = pdf_of(ctx, doc);
    if (pdf && repair_from > 0)
    {
        // Not every object that cannot be read has the engine repair the file.
        int num;
        for (num = repair_from; num < pdf_xref_len(ctx, pdf) && !pdf_was_repaired(ctx, pdf); num++)
        {
            fz_try(ctx)
                pdf_drop_obj(ctx, pdf_load_object(ctx, pdf, num));
            fz_catch(ctx)
                ;
        }
    }
    if (!pdf || !pdf_was_repaired(ctx, pdf) || (pdf->crypt && pdf_crypt_version(ctx, pdf->crypt) < 5 && !keyless))
    {
        ky_document_drop(ctx, doc);
        return NULL;
    }
    return doc;
}

// The first object of a document read through its table of objects that
// cannot be read, or 0. Reading it in use would have the engine repair the
// document there and then; here the engine is kept from it.
static int first_unreadable_object(fz_context *ctx, pdf_document *pdf)
{
    const int attempted = pdf->repair_attempted;
    int num, count = pdf_xref_len(ctx, pdf), bad = 0;
    pdf->repair_attempted = 1;
    for (num = 1; num < count && !bad; num++)
    {
        fz_try(ctx)
            pdf_drop_obj(ctx, pdf_load_object(ctx, pdf, num));
        fz_catch(ctx)
            bad = num;
    }
    pdf->repair_attempted = attempted;
    return bad;
}

// A file whose table of objects reads sound is read through it, and the
// engine repairs it only once an object turns out unreadable, as pages are
// shown or the document is saved. Its repair reads the file itself: a file
// with objects numbered in the millions then gets a table of that many
// entries in the middle of the work (and every change and save pays for it
// again, a whole rewrite writes them all). Such a file is read from the copy
// with its numbers moved, repaired at once, when one of its objects cannot be
// read; *empty is then the copy's waste.
static fz_document *repair_ahead(fz_context *ctx, fz_document *doc, const ky_document_bytes *bytes, int borrowed,
                                 const char *magic, size_t *empty)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    fz_document *repaired;
    char failure[256] = "";
    int bad;
    if (!pdf || pdf_was_repaired(ctx, pdf))
        return doc;
    bad = first_unreadable_object(ctx, pdf);
    if (!bad)
        return doc;
    repaired = open_moved(ctx, bytes->moved, bytes->moved_keyless, borrowed, magic, failure, sizeof failure, bad);
    if (!repaired)
        return doc;
    fz_try(ctx)
        merge_xref_subsections(ctx, repaired);
    fz_catch(ctx)
    {
        ky_document_drop(ctx, repaired);
        return doc;
    }
    ky_document_drop(ctx, doc);
    *empty = table_waste(pdf_of(ctx, repaired));
    return repaired;
}

// Opens the bytes through a stream of the buffer itself (which keeps it) or,
// when borrowed, through one over its memory alone.
// The memory of the table of objects it spent on numbers that hold nothing
// goes to waste (when given).
static fz_document *open_bytes(fz_context *ctx, const ky_document_bytes *bytes, int borrowed, const char *magic,
                               char *error, size_t error_size, size_t *waste)
{
    fz_stream *stream = NULL;
    fz_document *doc = NULL;
    size_t empty = 0;
    char moved_failure[256] = "";
    int moved_failed;
    ky_engine_drawing bound = {0};
    if (!ctx || !bytes)
        return NULL;
    if (!magic)
        magic = "application/pdf";
    if (bytes->moved)
        doc = open_moved(ctx, bytes->moved, bytes->moved_keyless, borrowed, magic, moved_failure,
                         sizeof moved_failure, 0);
    moved_failed = moved_failure[0] != 0;
    // The copy differs from the file only in the numbers it moved: a file
    // whose copy cannot be read is almost always as damaged itself, and its
    // repair would first size a table by the stray numbers (hundreds of
    // megabytes and seconds for a few kilobytes) to end in the same error.
    // It is read within a budget that holds any sound file of its size; past
    // that, the copy's error is the file's.
    if (moved_failed)
        bound = ky_engine_begin_drawing(moved_fallback_budget(bytes->buf->len));
    fz_var(stream);
    fz_var(doc);
    fz_var(empty);
    fz_try(ctx)
    {
        if (!doc)
        {
            if (bytes->file)
                stream = open_file_stream(ctx, bytes->file);
            else
                stream = borrowed ? fz_open_memory(ctx, bytes->buf->data, bytes->buf->len)
                                  : fz_open_buffer(ctx, bytes->buf);
            doc = fz_open_document_with_stream(ctx, magic, stream);
        }
        merge_xref_subsections(ctx, doc);
        if (pdf_of(ctx, doc))
            empty = table_waste(pdf_of(ctx, doc));
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        if (moved_failed)
            ky_engine_end_drawing(bound);
    }
    fz_catch(ctx)
    {
        if (moved_failed && fz_caught(ctx) == FZ_ERROR_MEMORY && error && error_size)
            fz_strlcpy(error, moved_failure, error_size);
        else
            copy_error(ctx, error, error_size);
        fz_drop_document(ctx, doc);
        doc = NULL;
    }
    if (doc && bytes->moved && !moved_failed)
        doc = repair_ahead(ctx, doc, bytes, borrowed, magic, &empty);
    if (waste)
        *waste = empty;
    if (doc)
        doc = renumber_sparse(ctx, doc, empty, NULL, 0);
    return doc;
}

fz_document *ky_document_open_bytes(fz_context *ctx, ky_document_bytes *bytes, const char *magic, char *error,
                                    size_t error_size)
{
    size_t waste = 0;
    fz_document *doc = open_bytes(ctx, bytes, 0, magic, error, error_size, &waste);
    if (doc)
    {
        size_t known = __atomic_load_n(&bytes->table_waste, __ATOMIC_RELAXED);
        while (waste > known && !__atomic_compare_exchange_n(&bytes->table_waste, &known, waste, 0,
                                                             __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            ;
    }
    return doc;
}

size_t ky_document_bytes_table_waste(const ky_document_bytes *bytes)
{
    return bytes ? __atomic_load_n(&bytes->table_waste, __ATOMIC_RELAXED) : 0;
}

fz_document *ky_document_open_borrowed_bytes(fz_context *ctx, const ky_document_bytes *bytes, const char *magic)
{
    return open_bytes(ctx, bytes, 1, magic, NULL, 0, NULL);
}

void ky_document_drop(fz_context *ctx, fz_document *doc)
{
    if (!ctx || !doc)
        return;
    fz_try(ctx)
        fz_drop_document(ctx, doc);
    fz_catch(ctx)
        fz_warn(ctx, "closing the document failed: %s", fz_caught_message(ctx));
}

int ky_document_needs_password(fz_context *ctx, fz_document *doc)
{
    int needs = 0;
    if (!ctx || !doc)
        return 0;
    fz_var(needs);
    fz_try(ctx)
        needs = fz_needs_password(ctx, doc);
    fz_catch(ctx)
        needs = 0;
    return needs;
}

int ky_document_authenticate(fz_context *ctx, fz_document *doc, const char *password)
{
    int result = -1;
    if (!ctx || !doc)
        return -1;
    fz_var(result);
    fz_try(ctx)
        result = fz_authenticate_password(ctx, doc, password ? password : "");
    fz_catch(ctx)
        result = -1;
    return result;
}

int ky_document_authenticate_renumbered(fz_context *ctx, fz_document **doc, const char *password)
{
    int result;
    if (!ctx || !doc || !*doc)
        return -1;
    result = ky_document_authenticate(ctx, *doc, password);
    if (result > 0 && pdf_of(ctx, *doc))
        *doc = renumber_sparse(ctx, *doc, table_waste(pdf_of(ctx, *doc)), password ? password : "", result);
    return result;
}

int ky_document_probe_password(fz_context *ctx, fz_document *doc, const char *password)
{
    pdf_document *pdf = ctx && doc ? pdf_of(ctx, doc) : NULL;
    int result = -1;
    if (!pdf)
        return -1;
    fz_var(result);
    fz_try(ctx)
        result = ky_password_code(ctx, pdf, password);
    fz_catch(ctx)
        result = -1;
    return result;
}

size_t ky_document_table_waste(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = ctx && doc ? pdf_of(ctx, doc) : NULL;
    return pdf ? table_waste(pdf) : 0;
}

int ky_document_test_password(fz_context *ctx, ky_document_bytes *bytes, const char *magic, const char *password)
{
    int result;
    fz_document *scratch = ky_document_open_bytes(ctx, bytes, magic, NULL, 0);
    if (!scratch)
        return -1;
    result = ky_document_authenticate(ctx, scratch, password);
    ky_document_drop(ctx, scratch);
    return result;
}

int ky_document_permissions(fz_context *ctx, fz_document *doc, int *permissions)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int result = -1;
    if (!pdf || !permissions)
        return -1;
    fz_var(result);
    fz_try(ctx)
    {
        if (pdf->crypt)
        {
            *permissions = pdf_crypt_permissions(ctx, pdf->crypt);
            result = 0;
        }
    }
    fz_catch(ctx)
        result = -1;
    return result;
}

int ky_document_count_pages(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int count = -1;
    if (!ctx || !doc)
        return -1;
    fz_var(count);
    fz_try(ctx)
        count = fz_count_pages(ctx, doc);
    fz_catch(ctx)
        count = -1;
    if (pdf && count > 0) {
        const int real = ky_walk_page_tree(ctx, pdf, count < KY_MAX_PAGES ? count : KY_MAX_PAGES, NULL, NULL);
        if (real >= 0 && real < count)
            count = real;
    }
    return count;
}

int ky_document_check_page_tree(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int sound = 0;
    int count;
    if (!pdf)
        return ky_document_count_pages(ctx, doc);
    count = ky_walk_page_tree(ctx, pdf, KY_MAX_PAGES, NULL, &sound);
    if (count <= 0 || sound)
        return count;
    // The engine looks a page up by stepping down the nodes' /Count: a tree
    // that lies about its pages, lists a node twice or loops sends every
    // look-up astray, or round it for as long as the lie allows. Every layer
    // asks the engine for pages, so the tree is made one flat, true list.
    fz_warn(ctx, "page tree is damaged; %d pages kept", count);
    return ky_flatten_page_tree(ctx, pdf, count);
}

int ky_document_walk_page_tree(fz_context *ctx, fz_document *doc, int *sound)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    *sound = 0;
    if (!pdf)
    {
        const int count = ky_document_count_pages(ctx, doc);
        *sound = count >= 0;
        return count;
    }
    return ky_walk_page_tree_letting_go(ctx, pdf, KY_MAX_PAGES, sound);
}

fz_page *ky_document_load_page(fz_context *ctx, fz_document *doc, int i, float *width, float *height)
{
    fz_page *page = NULL;
    fz_rect bounds;
    if (!ctx || !doc)
        return NULL;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, i);
        bounds = fz_bound_page(ctx, page);
        *width = bounds.x1 - bounds.x0;
        *height = bounds.y1 - bounds.y0;
    }
    fz_catch(ctx)
    {
        fz_drop_page(ctx, page);
        page = NULL;
    }
    return page;
}

// The bounds pdf_bound_page gives the loaded page, from the page object alone:
// the media box clipped by the crop box, turned by /Rotate and scaled by
// /UserUnit, all inherited through the page tree.
static int page_object_extent(fz_context *ctx, pdf_obj *pageobj, float *width, float *height)
{
    fz_rect mediabox;
    fz_matrix ctm;
    fz_rect bounds;
    int result = 0;
    fz_try(ctx)
    {
        pdf_page_obj_transform(ctx, pageobj, &mediabox, &ctm);
        bounds = fz_transform_rect(mediabox, ctm);
        *width = bounds.x1 - bounds.x0;
        *height = bounds.y1 - bounds.y0;
    }
    fz_catch(ctx)
        result = -1;
    return result;
}

static int pdf_page_object_extent(fz_context *ctx, pdf_document *pdf, int i, float *width, float *height)
{
    pdf_obj *pageobj = NULL;
    fz_try(ctx)
        pageobj = pdf_lookup_page_obj(ctx, pdf, i);
    fz_catch(ctx)
        return -1;
    return page_object_extent(ctx, pageobj, width, height);
}

static int loaded_page_extent(fz_context *ctx, fz_document *doc, int i, float *width, float *height)
{
    fz_page *page = ky_document_load_page(ctx, doc, i, width, height);
    if (!page)
        return -1;
    ky_document_drop_page(ctx, page);
    return 0;
}

int ky_document_page_extent(fz_context *ctx, fz_document *doc, int i, float *width, float *height)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    // A page object that cannot be read is loaded instead: loading repairs what
    // it can, and a page that still fails has no size.
    if (pdf && pdf_page_object_extent(ctx, pdf, i, width, height) == 0)
        return 0;
    return loaded_page_extent(ctx, doc, i, width, height);
}

int ky_document_claimed_page_count(fz_context *ctx, fz_document *doc, float *width, float *height)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int count = -1;
    if (!pdf)
        return -1;
    fz_var(count);
    fz_try(ctx)
    {
        const int claimed = pdf_count_pages(ctx, pdf);
        pdf_obj *first;
        if (claimed <= 0 || claimed > KY_MAX_PAGES || claimed >= pdf_xref_len(ctx, pdf))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page count out of bounds");
        // A sound tree's look-up steps down one path; a damaged one can send
        // the engine round for minutes, so the steps are bounded here and
        // the whole tree is checked instead when they run out.
        first = ky_lookup_page_bounded(ctx, pdf, 0, KY_PAGE_LOOKUP_STEPS, NULL);
        if (!pdf_is_dict(ctx, first) || ky_is_page_tree_node(ctx, first))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page tree ends are not pages");
        if (page_object_extent(ctx, first, width, height) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "first page has no extent");
        // The way to the last page lets go of what it steps over: the first
        // page is not read after it.
        if (!ky_page_found_bounded(ctx, pdf, claimed - 1, KY_PAGE_LOOKUP_STEPS))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page tree ends are not pages");
        count = claimed;
    }
    fz_catch(ctx)
        count = -1;
    return count;
}

static int page_count_claim_holds(fz_context *ctx, fz_document *doc, int count)
{
    int claimed = -1;
    fz_var(claimed);
    fz_try(ctx)
        claimed = fz_count_pages(ctx, doc);
    fz_catch(ctx)
        claimed = -1;
    return claimed == count;
}

void ky_document_page_extents(fz_context *ctx, fz_document *doc, int count, float *widths, float *heights,
                              int *ok)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    pdf_obj **pages = NULL;
    int walked = 0;
    int i;
    if (!ctx || !doc || count <= 0)
        return;
    fz_var(pages);
    // Page objects are read straight from the tree only when the count the
    // file claims holds; otherwise every page is loaded through the engine.
    if (pdf && !page_count_claim_holds(ctx, doc, count))
        pdf = NULL;
    if (pdf)
    {
        // One walk of the tree instead of a walk from the root for every page.
        fz_var(walked);
        fz_try(ctx)
        {
            pages = fz_malloc_array(ctx, count, pdf_obj *);
            walked = ky_collect_page_objects(ctx, pdf, pages, count);
        }
        fz_catch(ctx)
            walked = 0;
    }
    for (i = 0; i < count; ++i)
    {
        widths[i] = 0;
        heights[i] = 0;
        if (walked && page_object_extent(ctx, pages[i], &widths[i], &heights[i]) == 0)
            ok[i] = 1;
        else if (pdf && pdf_page_object_extent(ctx, pdf, i, &widths[i], &heights[i]) == 0)
            ok[i] = 1;
        else
            ok[i] = loaded_page_extent(ctx, doc, i, &widths[i], &heights[i]) == 0;
    }
    fz_free(ctx, pages);
}

void ky_document_drop_page(fz_context *ctx, fz_page *page)
{
    if (!ctx || !page)
        return;
    fz_try(ctx)
        fz_drop_page(ctx, page);
    fz_catch(ctx)
        fz_warn(ctx, "releasing a page failed: %s", fz_caught_message(ctx));
}

void ky_document_empty_store(fz_context *ctx)
{
    if (ctx)
        fz_empty_store(ctx);
}

static pdf_document *pdf_of(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = NULL;
    if (!ctx || !doc)
        return NULL;
    fz_var(pdf);
    fz_try(ctx)
        pdf = pdf_specifics(ctx, doc);
    fz_catch(ctx)
        pdf = NULL;
    return pdf;
}

void ky_document_find_stamps(fz_context *ctx, fz_document *doc, int *watermark, int *header_footer)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    const int found = pdf ? rv_find_stamps(ctx, pdf) : 0;
    *watermark = (found & RV_STAMP_WATERMARK) != 0;
    *header_footer = (found & RV_STAMP_HEADER_FOOTER) != 0;
}

int ky_document_find_stamps_in(fz_context *ctx, fz_document *doc, int first, int n_pages, int wanted)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int found;
    if (!pdf || n_pages <= 0)
        return 0;
    found = rv_find_stamps_in(ctx, pdf, first, n_pages, wanted);
    // The probe reads every page in turn, a few at a time: what it parsed goes
    // before it adds up.
    ky_document_release_objects_if_many(ctx, doc);
    return found;
}

_Static_assert(KY_STAMP_WATERMARK == RV_STAMP_WATERMARK && KY_STAMP_HEADER_FOOTER == RV_STAMP_HEADER_FOOTER,
               "the stamp kinds are passed through");

int ky_document_has_unsaved_changes(fz_context *ctx, fz_document *doc)
{
    int changed = 0;
    pdf_document *pdf = pdf_of(ctx, doc);
    if (!pdf)
        return 0;
    fz_var(changed);
    fz_try(ctx)
        changed = pdf_has_unsaved_changes(ctx, pdf);
    fz_catch(ctx)
        changed = 0;
    return changed;
}

int ky_document_write_pdf(fz_context *ctx, fz_document *doc, const char *path, int do_encrypt,
                          int permissions, const char *owner_password, const char *user_password,
                          char *error, size_t error_size)
{
    pdf_write_options opts;
    pdf_document *pdf = pdf_of(ctx, doc);
    int result = 0;
    if (!pdf || !path)
        return -1;
    if ((owner_password && strlen(owner_password) >= sizeof opts.opwd_utf8)
        || (user_password && strlen(user_password) >= sizeof opts.upwd_utf8))
        return -2;
    memset(&opts, 0, sizeof opts);
    opts.do_encrypt = do_encrypt;
    opts.permissions = permissions;
    if (owner_password)
        fz_strlcpy(opts.opwd_utf8, owner_password, sizeof opts.opwd_utf8);
    if (user_password)
        fz_strlcpy(opts.upwd_utf8, user_password, sizeof opts.upwd_utf8);
    /* Every save dates the document; a failure to date it does not stop it. */
    ky_save_stamp_dates(ctx, doc, (int64_t)time(NULL));
    ky_encrypt_dict_restore(ctx, pdf);
    fz_try(ctx)
        pdf_save_document(ctx, pdf, path, &opts);
    fz_catch(ctx)
    {
        copy_error(ctx, error, error_size);
        result = -1;
    }
    return result;
}

static int annotation_kinds(fz_context *ctx, pdf_obj *pageobj)
{
    pdf_obj *annots = pdf_dict_get(ctx, pageobj, PDF_NAME(Annots));
    int i, n = pdf_array_len(ctx, annots);
    int kinds = 0;
    for (i = 0; i < n && kinds != (KY_PAGE_MARKUP | KY_PAGE_WIDGETS); i++)
    {
        pdf_obj *subtype = pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Widget)))
            kinds |= KY_PAGE_WIDGETS;
        else if (!pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Popup)))
            kinds |= KY_PAGE_MARKUP;
    }
    return kinds;
}

int ky_document_annotated_pages(fz_context *ctx, fz_document *doc, int count, unsigned char *marks)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    pdf_obj **pages = NULL;
    int walked = 0;
    int i;
    if (!ctx || !pdf || count <= 0 || !marks || !page_count_claim_holds(ctx, doc, count))
        return -1;
    fz_var(pages);
    fz_var(walked);
    fz_try(ctx)
    {
        pages = fz_malloc_array(ctx, count, pdf_obj *);
        walked = ky_collect_page_objects(ctx, pdf, pages, count);
        for (i = 0; walked && i < count; ++i)
            marks[i] = (unsigned char)annotation_kinds(ctx, pages[i]);
    }
    fz_always(ctx)
        fz_free(ctx, pages);
    fz_catch(ctx)
        walked = 0;
    return walked ? 0 : -1;
}

// Let go of what was parsed every so many pages read by number.
enum { NUMBERED_RELEASE_EVERY = 1024 };

void ky_document_numbered_extents(fz_context *ctx, fz_document *doc, const int *numbers, int count, float *widths,
                                  float *heights, int *measured)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int i;
    for (i = 0; i < count; ++i)
    {
        pdf_obj *page = NULL;
        widths[i] = 0;
        heights[i] = 0;
        measured[i] = 0;
        if (!pdf)
            continue;
        fz_var(page);
        fz_try(ctx)
        {
            page = pdf_load_object(ctx, pdf, numbers[i]);
            measured[i] = page_object_extent(ctx, page, &widths[i], &heights[i]) == 0;
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, page);
        fz_catch(ctx)
            measured[i] = 0;
        if ((i + 1) % NUMBERED_RELEASE_EVERY == 0)
            ky_document_release_objects_if_many(ctx, doc);
    }
}

int ky_document_numbered_marks(fz_context *ctx, fz_document *doc, const int *numbers, int count,
                               unsigned char *marks)
{
    pdf_document *pdf = pdf_of(ctx, doc);
    int result = 0;
    int i;
    if (!pdf)
        return -1;
    fz_var(result);
    for (i = 0; i < count && result == 0; ++i)
    {
        pdf_obj *page = NULL;
        fz_var(page);
        fz_try(ctx)
        {
            page = pdf_load_object(ctx, pdf, numbers[i]);
            marks[i] = (unsigned char)annotation_kinds(ctx, page);
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, page);
        fz_catch(ctx)
            result = -1;
        if ((i + 1) % NUMBERED_RELEASE_EVERY == 0)
            ky_document_release_objects_if_many(ctx, doc);
    }
    return result;
}
