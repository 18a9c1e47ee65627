/*
 * Requests a timestamp over plain HTTP with a hand-built request and parses the answer itself.
 * getTSAResult checks its arguments, connects, sends the headers and the DER from
 * ky_tsa_build_request, collects the reply in a bounded buffer and copies out the body; it returns
 * the body's length, or 0 on failure. headerEnd, contentLength and statusCode interpret the reply.
 * The stored settings are process-wide, but getTSAResult does not read them: host, port and path
 * come from its caller.
 */
#include "kytsaclient.h"

#include "kyplatform_socket.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcTsa, "quillo.signing.tsa")

ky_tsa_settings tsa_settings;

// DER of the TimeStampReq; the hashed message (bytes 24..55) is filled per request.
unsigned char tsa_request_template[KY_TSA_REQUEST_SIZE] = {
    0x30, 0x39,                         // TimeStampReq, 57 bytes
    0x02, 0x01, 0x01,                   // version 1
    0x30, 0x31,                         // messageImprint, 49 bytes
    0x30, 0x0d,                         // hashAlgorithm, 13 bytes
    0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, // sha256
    0x05, 0x00,                         // no parameters
    0x04, 0x20,                         // hashedMessage, 32 bytes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x01, 0x01, 0xff,                   // certReq TRUE
};

namespace {

constexpr int kReadTimeoutMs = 3000;
constexpr int kExchangeDeadlineMs = 10000;
constexpr int kReceiveChunk = 1024;

// Clears the field first, so text that does not fit leaves it empty rather than cut short or
// stale. A field of 8 bytes takes at most 7 characters and the closing zero.
bool storeText(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    if (std::strlen(text) >= size)
        return false;
    std::memcpy(field, text, std::strlen(text));
    return true;
}

// Where the header block ends (the first empty line), or -1 when it has not ended.
int headerEnd(const QByteArray &data)
{
    // Accepts both line endings and takes whichever empty line comes first: "A\r\n\r\nB" gives 1 +
    // 4 = 5 and "A\n\nB" gives 1 + 2 = 3, the index of B.
    const int crlf = data.indexOf("\r\n\r\n");
    const int lf = data.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

// The Content-Length of a header block, or -1 when it is absent or not a number.
long long contentLength(const QByteArray &header)
{
    const QByteArray lower = header.toLower();
    // The leading newline ties the name to the start of a line, so X-Content-Length is not taken
    // for it. Lower-casing keeps the length, so the index fits header as well.
    const int at = lower.indexOf("\ncontent-length:");
    if (at < 0)
        return -1;
    int i = at + int(sizeof("\ncontent-length:")) - 1;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t'))
        ++i;
    long long value = 0;
    int digits = 0;
    while (i < header.size() && header[i] >= '0' && header[i] <= '9') {
        // Ten digits at most keep value far from overflow; an eleventh makes the length unusable.
        if (++digits > 10)
            return -1;
        value = value * 10 + (header[i] - '0');
        ++i;
    }
    return digits ? value : -1;
}

int statusCode(const QByteArray &header)
{
    // "HTTP/1.1 200 OK"
    if (!header.startsWith("HTTP/"))
        return -1;
    const int space = header.indexOf(' ');
    // In "HTTP/1.1 200 OK" the space is at 8, so at least 12 bytes must be there for the digits at
    // 9 to 11.
    if (space < 0 || space + 4 > header.size())
        return -1;
    bool ok = false;
    const int code = header.mid(space + 1, 3).toInt(&ok);
    return ok ? code : -1;
}

// Host names and paths go into the request line and a header: no blanks or
// control characters, which would change what the request says.
bool plainText(const char *text)
{
    // Read as unsigned, so that bytes from 0x80 up are not negative where char is signed and do
    // not count as control characters.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p <= ' ' || *p == 0x7f)
            return false;
    }
    return true;
}

} // namespace

// Updates just the parts that are given: a null host or path and a port of 0 leave the stored
// value. A host that is too long ends up empty, yet path and port are still stored.
extern "C" int ky_tsa_store_settings(const char *host, int port, const char *path)
{
    int result = 0;
    if (host && !storeText(tsa_settings.host, sizeof tsa_settings.host, host)) {
        qCWarning(lcTsa) << "timestamp authority host name too long; no timestamp will be requested";
        result = -1;
    }
    if (path && !storeText(tsa_settings.path, sizeof tsa_settings.path, path)) {
        qCWarning(lcTsa) << "timestamp authority path too long; no timestamp will be requested";
        result = -1;
    }
    if (port != 0)
        tsa_settings.port = port;
    return result;
}

extern "C" void ky_tsa_build_request(const unsigned char hash[KY_TSA_HASH_SIZE], unsigned char out[KY_TSA_REQUEST_SIZE])
{
    // Fills the caller's buffer and leaves the shared template alone, so one request does not
    // affect the next.
    std::memcpy(out, tsa_request_template, KY_TSA_REQUEST_SIZE);
    std::memcpy(out + KY_TSA_HASH_OFFSET, hash, KY_TSA_HASH_SIZE);
}

extern "C" void rv_set_tsa_digest(const unsigned char digest[KY_TSA_HASH_SIZE])
{
    if (digest)
        std::memcpy(tsa_request_template + KY_TSA_HASH_OFFSET, digest, KY_TSA_HASH_SIZE);
}

extern "C" int getTSAResult(const char *host, int port, const char *path, const unsigned char *hash,
                            unsigned char *reply, size_t reply_cap)
{
    if (!host || !*host || !path || !*path || !hash || !reply) {
        qCWarning(lcTsa) << "no timestamp authority configured";
        return 0;
    }
    if (!plainText(host) || !plainText(path)) {
        qCWarning(lcTsa) << "timestamp authority address contains blanks or control characters";
        return 0;
    }
    if (port <= 0) {
        qCWarning(lcTsa) << "timestamp authority port not set";
        return 0;
    }

    // Fixed once and passed to connect, send and each receive, so a slow step leaves less time for
    // the next.
    const int64_t deadline = ky_socket_now_ms() + kExchangeDeadlineMs;
    const char *error = nullptr;
    const int fd = ky_socket_connect(host, port, deadline, &error);
    if (fd < 0) {
        qCWarning(lcTsa).noquote() << "-=-=--=-=-=-=-=connect error-=-=-=-=-=-=-" << error;
        return 0;
    }

    // The authority expects exactly these lines, each ended by a single line feed,
    // the DER request and one more line feed that Content-Length does not count.
    unsigned char der[KY_TSA_REQUEST_SIZE];
    ky_tsa_build_request(hash, der);
    QByteArray request;
    request += "POST " + QByteArray(path) + " HTTP/1.1\n";
    request += "Host: " + QByteArray(host) + "\n";
    request += "Content-Type: application/timestamp-query\n";
    request += "Content-Length: " + QByteArray::number(KY_TSA_REQUEST_SIZE) + "\n";
    request += "Character-Encoding: binary\n";
    request += "Connection: close\n\n";
    // Appended with its length, since the DER holds zero bytes that would end a C string.
    request.append(reinterpret_cast<const char *>(der), KY_TSA_REQUEST_SIZE);
    request += '\n';

    if (ky_socket_send_all(fd, request.constData(), size_t(request.size()), deadline) != 0) {
        // Logged before the socket is closed, which could change errno.
        qCWarning(lcTsa) << "result error, error code:" << errno;
        ky_socket_close(fd);
        return 0;
    }

    QByteArray received;
    char chunk[kReceiveChunk];
    int end = -1;
    long long length = -1;
    for (;;) {
        const long n = ky_socket_recv(fd, chunk, sizeof chunk, kReadTimeoutMs, deadline);
        if (n == -2) {
            qCDebug(lcTsa) << "recv timeout";
            break;
        }
        if (n < 0) {
            qCWarning(lcTsa) << "reading the timestamp reply failed";
            break;
        }
        if (n == 0)
            break;
        // With 100 bytes of room and 1024 received, 100 are kept and the loop ends, so the buffer
        // stays within the limit.
        const long room = KY_TSA_RECEIVE_LIMIT - received.size();
        received.append(chunk, int(n < room ? n : room));
        if (n > room) {
            qCWarning(lcTsa) << "timestamp reply larger than" << KY_TSA_RECEIVE_LIMIT << "bytes";
            break;
        }
        // Parsed once, when the header is complete. Without a usable length the loop reads on
        // until the peer closes, a wait fails or the limit is passed, and the reply is refused
        // below.
        if (end < 0 && (end = headerEnd(received)) >= 0)
            length = contentLength(received.left(end));
        // Stop as soon as the announced body is complete rather than waiting for the
        // authority to close the connection.
        if (end >= 0 && length >= 0 && received.size() >= end + length)
            break;
    }
    ky_socket_close(fd);
    qCDebug(lcTsa) << "服务器返回长度:" << received.size();

    if (end < 0) {
        qCWarning(lcTsa) << "timestamp reply has no complete HTTP header";
        return 0;
    }
    const QByteArray header = received.left(end);
    const int status = statusCode(header);
    if (status != 200) {
        qCWarning(lcTsa) << "timestamp authority answered with HTTP status" << status;
        return 0;
    }
    if (length < 0) {
        qCWarning(lcTsa) << "Can't find string 'Content-Length:' in HTTP response!";
        return 0;
    }
    // An empty body is refused because 0 means failure to the caller. The other tests guard the
    // copy: the body must fit into reply and have arrived in full. Bytes beyond length are
    // ignored.
    if (length == 0 || length > (long long)reply_cap || received.size() - end < length) {
        qCWarning(lcTsa) << "timestamp reply body of" << length << "bytes unusable; received"
                         << (received.size() - end) << "bytes, room for" << reply_cap;
        return 0;
    }
    std::memcpy(reply, received.constData() + end, size_t(length));
    return int(length);
}
