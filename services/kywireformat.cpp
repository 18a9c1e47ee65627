/*
 * Turns JSON parameters into percent-encoded text, finished replies into a Result, and JSON
 * objects into log text with sensitive strings withheld. The three paths share no state, so calls
 * need no order. Encoding first gives each value a text form and then escapes name and value
 * separately, so the joining "=" and "&" stay unescaped. Redaction walks the whole object through
 * two functions that call each other, carrying the key along to judge each string.
 */
#include "kywireformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Works on UTF-8 bytes, not characters: "é" is the two bytes C3 A9 and becomes "%C3%A9", and a
// space becomes "%20".
QByteArray encodeComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // In the worst case each byte grows to three characters, so the buffer need not grow again.
    out.reserve(utf8.size() * 3);
    for (int i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (isUnreserved(c)) {
            // Both digits must be present: "%2B" is copied whole, while the "%" of "100%" becomes
            // "%25". The index then skips the two digits already copied.
            out.append(c);
        } else if (c == '%' && i + 2 < utf8.size() && isHex(utf8.at(i + 1)) && isHex(utf8.at(i + 2))) {
            out.append(utf8.mid(i, 3));
            i += 2;
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and its shift would index
            // outside the digit table.
            const auto byte = static_cast<unsigned char>(c);
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 0xf]);
        }
    }
    return out;
}

// Keys whose values never reach the log.
bool isSecretKey(const QString &key)
{
    static const QStringList keys = { QStringLiteral("token"),        QStringLiteral("state"),
                                      QStringLiteral("authToken"),    QStringLiteral("sign2Image"),
                                      QStringLiteral("imgBase64"),    QStringLiteral("base64"),
                                      QStringLiteral("qrCodeBase64"), QStringLiteral("svgContent"),
                                      QStringLiteral("textSign"),     QStringLiteral("password") };
    return keys.contains(key, Qt::CaseInsensitive);
}

// Finds payloads by their shape, for keys the list does not name. The minimum of 256 characters
// leaves short identifiers and words readable, and "%" is accepted so that percent-escaped base64
// matches too.
bool looksLikePayload(const QString &text)
{
    if (text.startsWith(QLatin1String("data:")))
        return true;
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=%\\r\\n]{256,}$"));
    return base64.match(text).hasMatch();
}

// Declared ahead because objects and values redact each other recursively.
QJsonValue redactValue(const QString &key, const QJsonValue &value);

QJsonObject redactObject(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), redactValue(it.key(), it.value()));
    return out;
}

QJsonValue redactValue(const QString &key, const QJsonValue &value)
{
    if (value.isObject())
        return redactObject(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        // Items inherit the key of their array, so strings in a "token" array are withheld as
        // well.
        for (const QJsonValue &item : value.toArray())
            out.append(redactValue(key, item));
        return out;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if ((isSecretKey(key) && !text.isEmpty()) || looksLikePayload(text))
            return QStringLiteral("<%1 characters withheld>").arg(text.size());
    }
    return value;
}
} // namespace

QString KyWireFormat::valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing: 5.0 gives
        // "5", not "5.0".
        if (std::floor(number) == number && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        // Seventeen significant digits are enough to read the same double back.
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        // Null and undefined become empty text, so the parameter is still sent, as "name=".
        return QString();
    }
}

QByteArray KyWireFormat::encodeParams(const QJsonObject &params)
{
    // QJsonObject keeps its keys sorted, so walking it visits them in ascending order.
    QByteArray out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeComponent(it.key())).append('=').append(encodeComponent(valueText(it.value())));
    }
    return out;
}

KyWireFormat::Result KyWireFormat::reduceReply(bool failed, const QString &errorText, const QByteArray &body,
                                               bool verbose)
{
    Result result;
    if (failed) {
        if (verbose)
            result.msg = QStringLiteral("Reply error: ") + errorText;
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        result.msg = QStringLiteral("Failed to parse JSON response");
        return result;
    }
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QLatin1String("code"));
    const double number = code.toDouble(0.0);
    // The range is tested before the cast, because converting an out-of-range double to int is
    // undefined.
    const bool wholeInt = code.isDouble() && std::floor(number) == number
        && number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max();
    result.code = wholeInt ? static_cast<int>(number) : 0;
    result.msg = object.value(QLatin1String("msg")).toString();
    if (result.code == 0) {
        // A "data" that is no object gives an empty one; with a nonzero code such as 401, data
        // stays empty and success false.
        result.data = object.value(QLatin1String("data")).toObject();
        result.success = true;
    }
    return result;
}

QString KyWireFormat::redacted(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(redactObject(object)).toJson(QJsonDocument::Indented));
}

QString KyWireFormat::clipped(const QString &text)
{
    if (text.size() <= 1000)
        return text;
    // A text of 2000 characters comes out as 1005: two halves of 500 and the five-character
    // separator.
    return text.left(500) + QStringLiteral("\n...\n") + text.right(500);
}
