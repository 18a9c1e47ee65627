#ifndef KYTIMESTAMPTOKEN_H
#define KYTIMESTAMPTOKEN_H

// Turns a timestamp authority's reply into a token that may be embedded in a
// signature, after checking that it answers our request.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Decodes reply as an RFC 3161 TimeStampResp and returns the DER of its token (a
// ContentInfo of signed data) in a buffer the caller frees with free(), its length
// in *token_len. Null, with a warning in the log, unless the status is granted or
// grantedWithMods, a signed-data token is present and its message imprint is the
// SHA-256 hash we sent.
unsigned char *ky_timestamp_token_from_reply(const unsigned char *reply, size_t len,
                                             const unsigned char hash[32], size_t *token_len);

#ifdef __cplusplus
}
#endif

#endif
