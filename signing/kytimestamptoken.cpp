/*
 * Decodes a timestamp reply with OpenSSL, checks that it matches the hash, and encodes its token
 * alone as DER. checkReply returns the reason for a refusal or null; ky_timestamp_token_from_reply
 * logs that reason and gives back either a malloc'ed buffer with its length or null.
 */
#include "kytimestamptoken.h"

#include <QLoggingCategory>

#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcTimestampToken, "quillo.signing.timestamp")

namespace {

// Why the reply is refused, or null when its token answers the request.
const char *checkReply(TS_RESP *response, const unsigned char hash[32])
{
    const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response)));
    if (status != TS_STATUS_GRANTED && status != TS_STATUS_GRANTED_WITH_MODS)
        return "the authority did not grant the timestamp";
    PKCS7 *token = TS_RESP_get_token(response);
    if (!token || !PKCS7_type_is_signed(token))
        return "时间戳响应错误";
    TS_TST_INFO *info = TS_RESP_get_tst_info(response);
    if (!info)
        return "the token carries no timestamp information";
    TS_MSG_IMPRINT *imprint = TS_TST_INFO_get_msg_imprint(info);
    const X509_ALGOR *algorithm = TS_MSG_IMPRINT_get_algo(imprint);
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    // The algorithm is checked as well as the digest, since another hash function can also yield
    // 32 bytes.
    if (OBJ_obj2nid(oid) != NID_sha256)
        return "the token's imprint is not SHA-256";
    const ASN1_OCTET_STRING *digest = TS_MSG_IMPRINT_get_msg(imprint);
    // Length is tested first so that memcmp does not read past a shorter digest.
    if (ASN1_STRING_length(digest) != 32 || std::memcmp(ASN1_STRING_get0_data(digest), hash, 32) != 0)
        return "the token's imprint is not the hash that was sent";
    return nullptr;
}

} // namespace

extern "C" unsigned char *ky_timestamp_token_from_reply(const unsigned char *reply, size_t len,
                                                        const unsigned char hash[32], size_t *token_len)
{
    if (token_len)
        *token_len = 0;
    // The upper bound keeps the cast to long positive even where long has 32 bits. *token_len is
    // zero already, so a null result comes with length 0.
    if (!reply || len == 0 || len > 0x7fffffff)
        return nullptr;

    const unsigned char *p = reply;
    TS_RESP *response = d2i_TS_RESP(nullptr, &p, long(len));
    if (!response) {
        qCWarning(lcTimestampToken) << "the timestamp reply is not a TimeStampResp";
        return nullptr;
    }
    const char *refusal = checkReply(response, hash);
    unsigned char *der = nullptr;
    int derLen = 0;
    if (!refusal) {
        // This first call only measures; the second writes and moves out forward, so der keeps the
        // start of the buffer.
        derLen = i2d_PKCS7(TS_RESP_get_token(response), nullptr);
        if (derLen > 0 && (der = static_cast<unsigned char *>(std::malloc(size_t(derLen))))) {
            unsigned char *out = der;
            if (i2d_PKCS7(TS_RESP_get_token(response), &out) != derLen) {
                std::free(der);
                der = nullptr;
            }
        }
        if (!der)
            refusal = "the token could not be encoded";
    }
    // The token belongs to the response, so it had to be encoded before this; refusal points to a
    // literal and stays valid.
    TS_RESP_free(response);
    if (refusal) {
        qCWarning(lcTimestampToken).noquote() << "timestamp not embedded:" << refusal;
        return nullptr;
    }
    if (token_len)
        *token_len = size_t(derLen);
    return der;
}
