#ifndef KYWIREFORMAT_H
#define KYWIREFORMAT_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The web service's wire format: how parameters become a query or a form body,
// how a reply becomes (success, code, msg, data), and how requests and replies
// are written to the debug log without secrets.
class KyWireFormat
{
public:
    struct Result {
        bool success = false;
        int code = -1;
        QString msg;
        QJsonObject data;
    };

    // The parameters as name=value pairs joined by "&", names in ascending
    // order, percent-encoded as UTF-8. A "%" that already starts a valid escape
    // (such as "%2B") is kept, so a value prepared that way is not encoded twice;
    // a plain "+" is sent as "%2B", since a form decoder reads "+" as a space.
    static QByteArray encodeParams(const QJsonObject &params);
    // The text form of one parameter: text as is, whole numbers in decimal
    // digits, booleans as "true" or "false".
    static QString valueText(const QJsonValue &value);

    // Reduces a finished reply. A reply that failed in the network or with an
    // HTTP error status gives (false, -1, "" or the error text when verbose, {}).
    // Otherwise the body must be a JSON object: its "code" (0 when missing or
    // not a 32-bit whole number) and "msg"; code 0 is success, with "data" as
    // an object. A body that is no JSON object gives "Failed to parse JSON response".
    static Result reduceReply(bool failed, const QString &errorText, const QByteArray &body, bool verbose);

    // The object as indented JSON for the debug log, with tokens, login states
    // and image or base64 payloads replaced by their length.
    static QString redacted(const QJsonObject &object);
    // Texts over 1000 characters keep their first and last 500.
    static QString clipped(const QString &text);
};

#endif
