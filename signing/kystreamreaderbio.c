/*
 * Wraps a MuPDF stream in a custom OpenSSL BIO for reading and seeking. bio_new_stream_reader has
 * the method table built once under pthread_once, creates a BIO from it and fills the
 * segment_reader that segment_create attached. From then on OpenSSL calls segment_read and
 * segment_ctrl, which forward to the stream and turn engine exceptions into return values.
 */
#include "kystreamreaderbio.h"

#include <mupdf/fitz.h>

#include <pthread.h>
#include <stdlib.h>

// What each BIO of the method holds.
typedef struct
{
    fz_context *ctx;
    fz_stream *stream;
} segment_reader;

static int segment_read(BIO *bio, char *out, int count)
{
    segment_reader *reader = (segment_reader *)BIO_get_data(bio);
    size_t n = 0;
    if (!reader || !reader->ctx || !reader->stream || !out || count <= 0)
        return count == 0 ? 0 : -1;
    // The engine raises errors by long jump, so they are caught here and become -1 instead of
    // jumping across OpenSSL's frames.
    fz_try(reader->ctx)
        n = fz_read(reader->ctx, reader->stream, (unsigned char *)out, (size_t)count);
    fz_catch(reader->ctx)
    {
        fz_warn(reader->ctx, "reading the signed byte ranges failed: %s", fz_caught_message(reader->ctx));
        return -1;
    }
    // The engine takes a failed read for the end of the stream and marks it.
    if (n == 0 && reader->stream->error)
        return -1;
    return (int)n;
}

static long segment_ctrl(BIO *bio, int command, long offset, void *ptr)
{
    segment_reader *reader = (segment_reader *)BIO_get_data(bio);
    int64_t position = -1;
    (void)ptr;
    // Commands other than a seek, a flush for instance, just get 1 and leave the stream alone.
    if (command != BIO_C_FILE_SEEK)
        return 1;
    if (!reader || !reader->ctx || !reader->stream)
        return -1;
    fz_try(reader->ctx)
    {
        fz_seek(reader->ctx, reader->stream, (int64_t)offset, SEEK_SET);
        position = fz_tell(reader->ctx, reader->stream);
    }
    fz_catch(reader->ctx)
        position = -1;
    return (long)position;
}

static int segment_create(BIO *bio)
{
    // Zeroed, so until ctx and stream are filled in, a seek or a read of one or more bytes gives
    // -1.
    segment_reader *reader = calloc(1, sizeof *reader);
    if (!reader)
        return 0;
    BIO_set_data(bio, reader);
    // Without this mark OpenSSL refuses to read from the BIO.
    BIO_set_init(bio, 1);
    BIO_clear_flags(bio, ~0);
    return 1;
}

static int segment_destroy(BIO *bio)
{
    if (!bio)
        return 0;
    // Frees the small record alone; context and stream belong to the caller.
    free(BIO_get_data(bio));
    BIO_set_data(bio, NULL);
    BIO_set_init(bio, 0);
    BIO_clear_flags(bio, ~0);
    return 1;
}

static long segment_callback_ctrl(BIO *bio, int command, BIO_info_cb *callback)
{
    (void)bio;
    (void)command;
    (void)callback;
    return 1;
}

static BIO_METHOD *segment_reader_method;
static pthread_once_t segment_reader_once = PTHREAD_ONCE_INIT;

static void segment_make_method(void)
{
    BIO_METHOD *method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "segment reader");
    if (!method || !BIO_meth_set_read(method, segment_read) || !BIO_meth_set_ctrl(method, segment_ctrl)
        || !BIO_meth_set_create(method, segment_create) || !BIO_meth_set_destroy(method, segment_destroy)
        || !BIO_meth_set_callback_ctrl(method, segment_callback_ctrl)) {
        // pthread_once does not run this again, so a failure leaves the method null for the rest
        // of the process.
        BIO_meth_free(method);
        method = NULL;
    }
    segment_reader_method = method;
}

// The method, made once and kept for the life of the process.
static BIO_METHOD *segment_method(void)
{
    pthread_once(&segment_reader_once, segment_make_method);
    return segment_reader_method;
}

BIO *bio_new_stream_reader(fz_context *ctx, fz_stream *stream)
{
    BIO_METHOD *method = segment_method();
    BIO *bio;
    segment_reader *reader;
    if (!method)
        return NULL;
    bio = BIO_new(method);
    if (!bio)
        return NULL;
    // BIO_new has run segment_create, which fails without a record, so the data is not null here.
    reader = (segment_reader *)BIO_get_data(bio);
    reader->ctx = ctx;
    reader->stream = stream;
    return bio;
}
