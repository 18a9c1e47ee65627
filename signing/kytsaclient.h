#ifndef KYTSACLIENT_H
#define KYTSACLIENT_H

// The timestamp authority's client: sends an RFC 3161 TimeStampReq for a SHA-256
// hash over plain HTTP/1.1 and hands back the reply body (a TimeStampResp). It is
// called from inside the engine's save when a signature is completed, so it is
// callable from C, blocks the calling thread, and never raises an engine error.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KY_TSA_HOST_SIZE 128
#define KY_TSA_PATH_SIZE 256
#define KY_TSA_REQUEST_SIZE 59
#define KY_TSA_HASH_SIZE 32
// Where the hash lies in the request.
#define KY_TSA_HASH_OFFSET 24
// Received data of one exchange is limited to this many bytes.
#define KY_TSA_RECEIVE_LIMIT 10240

// Where the timestamp authority is: filled by the signing routine and read when a
// signature is completed during the save. One process-wide record; signings never
// run in parallel.
typedef struct ky_tsa_settings
{
    char host[KY_TSA_HOST_SIZE];
    int port;
    char path[KY_TSA_PATH_SIZE];
} ky_tsa_settings;

extern ky_tsa_settings tsa_settings;

// Stores the authority's address. A null host or path, or port 0, leaves that
// field as it was. A text too long for its field empties the field (so no request
// goes to a truncated address) and the result is -1; otherwise 0.
int ky_tsa_store_settings(const char *host, int port, const char *path);

// The process-wide DER of a TimeStampReq: version 1, a SHA-256 message imprint
// whose hash is bytes 24..55, certReq true.
extern unsigned char tsa_request_template[KY_TSA_REQUEST_SIZE];

// Copies the 32 bytes of a SHA-256 hash into the request template. Requests are
// built per exchange by ky_tsa_build_request, whose bytes outside the hash are
// the template's.
void rv_set_tsa_digest(const unsigned char digest[KY_TSA_HASH_SIZE]);

// The 59 DER bytes of the TimeStampReq for a SHA-256 hash: version 1, the message
// imprint, certReq true; no policy, nonce or extension.
void ky_tsa_build_request(const unsigned char hash[KY_TSA_HASH_SIZE], unsigned char out[KY_TSA_REQUEST_SIZE]);

// Posts the request for hash to http://host:port/path and copies the reply body
// into reply (at most reply_cap bytes). Returns the body length, or 0 when there is
// no usable reply: no address, a failed connection, an HTTP status other than 200,
// a missing or unusable Content-Length, a body that did not arrive whole or does
// not fit. Each read waits at most 3 s and the whole exchange at most 10 s.
int getTSAResult(const char *host, int port, const char *path, const unsigned char *hash,
                 unsigned char *reply, size_t reply_cap);

#ifdef __cplusplus
}
#endif

#endif
