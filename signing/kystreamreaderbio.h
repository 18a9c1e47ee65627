#ifndef KYSTREAMREADERBIO_H
#define KYSTREAMREADERBIO_H

// An OpenSSL BIO that reads an engine stream ("segment reader"), so that the
// signer can hash the byte ranges of a saved file straight from the engine's
// range-restricted stream. Reading is done on the thread that saves.

#include <openssl/bio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_stream fz_stream;

// A BIO reading `stream` with `ctx`; the stream stays owned by the caller and must
// outlive the BIO (free it with BIO_free). Reads give -1 when the engine raises
// an error; BIO_seek moves to an offset from the stream's start. Null when the
// BIO method or the BIO cannot be made. The method is made once per process.
BIO *bio_new_stream_reader(fz_context *ctx, fz_stream *stream);

#ifdef __cplusplus
}
#endif

#endif
