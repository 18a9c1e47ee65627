/*
 * Makes one timestamp exchange over a random sample and turns the outcome into a result the user
 * can be shown. The hash goes out through getTSAResult, the reply and the same hash go to
 * ky_timestamp_token_from_reply, and the token that comes back is parsed with OpenSSL for the
 * authority's name and the time. A stage that yields nothing leaves ok false and puts its reason
 * in error.
 */
#include "kytsaprobe.h"

#include "kytimestamptoken.h"
#include "kytsaclient.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace {

// A body of more than 8000 bytes does not fit, so getTSAResult returns 0 for it and the probe
// reports no usable reply, although the client itself may receive up to 10240 bytes.
constexpr size_t kReplySize = 8000;

// Tries the common name first and the organization second. The first entry that converts to UTF-8
// is returned; the result is empty when neither does.
QString nameText(const X509_NAME *name)
{
    for (int nid : { NID_commonName, NID_organizationName }) {
        const int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0)
            continue;
        unsigned char *utf8 = nullptr;
        const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
        if (len < 0)
            continue;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), len);
        // The conversion allocated this buffer and the QString holds its own copy. A negative
        // length allocates nothing, so the skip above has nothing to free.
        OPENSSL_free(utf8);
        return text;
    }
    return QString();
}

// The authority's name: the token's own tsa field when it is a directory
// name, else the subject of the certificate that signed the token.
QString authorityName(PKCS7 *token, TS_TST_INFO *info)
{
    const GENERAL_NAME *tsa = TS_TST_INFO_get_tsa(info);
    if (tsa && tsa->type == GEN_DIRNAME) {
        const QString name = nameText(tsa->d.directoryName);
        if (!name.isEmpty())
            return name;
    }
    // Signer and certificate are borrowed from the token and must not be freed here. A token
    // without signers, or one that does not carry the signer's certificate, gives an empty name.
    STACK_OF(PKCS7_SIGNER_INFO) *signers = PKCS7_get_signer_info(token);
    PKCS7_SIGNER_INFO *si = sk_PKCS7_SIGNER_INFO_num(signers) > 0 ? sk_PKCS7_SIGNER_INFO_value(signers, 0) : nullptr;
    STACK_OF(X509) *certificates = token->d.sign ? token->d.sign->cert : nullptr;
    X509 *signer = si ? X509_find_by_issuer_and_serial(certificates, si->issuer_and_serial->issuer,
                                                       si->issuer_and_serial->serial)
                      : nullptr;
    return signer ? nameText(X509_get_subject_name(signer)) : QString();
}

QDateTime tokenTime(TS_TST_INFO *info)
{
    struct tm tm = {};
    const ASN1_GENERALIZEDTIME *time = TS_TST_INFO_get_time(info);
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QDateTime();
    // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

KyTsaProbe KyTsaProbe::run(const QString &host, int port, const QString &path)
{
    KyTsaProbe probe;
    if (host.isEmpty()) {
        probe.error = QStringLiteral("未设置时间戳服务器");
        return probe;
    }
    // What is stamped is a hash of random bytes, as a signature's value would be.
    unsigned char sample[32];
    unsigned char hash[KY_TSA_HASH_SIZE];
    RAND_bytes(sample, sizeof sample);
    SHA256(sample, sizeof sample, hash);

    std::unique_ptr<unsigned char, decltype(&std::free)> reply(static_cast<unsigned char *>(std::calloc(kReplySize, 1)),
                                                               &std::free);
    const QByteArray hostText = host.toUtf8();
    const QByteArray pathText = path.toUtf8();
    const int replyLen = reply ? getTSAResult(hostText.constData(), port, pathText.constData(), hash, reply.get(),
                                              kReplySize)
                               : 0;
    if (replyLen <= 0) {
        probe.error = QStringLiteral("时间戳服务器没有应答，或应答无法使用");
        return probe;
    }
    size_t tokenLen = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> token(
        ky_timestamp_token_from_reply(reply.get(), size_t(replyLen), hash, &tokenLen), &std::free);
    if (!token) {
        probe.error = QStringLiteral("时间戳服务器的应答不是有效的时间戳");
        return probe;
    }
    // d2i_PKCS7 moves the pointer it is given, so it gets a copy and token keeps the address to
    // free.
    const unsigned char *in = token.get();
    PKCS7 *p7 = d2i_PKCS7(nullptr, &in, long(tokenLen));
    TS_TST_INFO *info = p7 ? PKCS7_to_TS_TST_INFO(p7) : nullptr;
    if (info) {
        probe.ok = true;
        probe.authority = authorityName(p7, info);
        probe.time = tokenTime(info);
    } else {
        probe.error = QStringLiteral("时间戳服务器的应答不是有效的时间戳");
    }
    // info is an object separate from p7, so both are freed; either may be null.
    TS_TST_INFO_free(info);
    PKCS7_free(p7);
    // A failed parse leaves entries in this thread's OpenSSL error queue, where later calls would
    // find them.
    ERR_clear_error();
    return probe;
}
