// KyNetworkManager: the service's operations. Each builds its parameters and
// hands them to sendRequest; the wire format and the reply handling are the
// client's. GUI thread only.
#include "kynetworkmanager.h"

#include "kyserviceconfig.h"
#include "kyutil.h"

#include <QJSValue>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QLatin1String kPngDataPrefix("data:image/png;base64,");

// A picture's Base64 text as the service takes it: without the PNG data-address
// prefix, and with every "+" written "%2B", which the form encoding keeps.
QString imageText(const QString &text)
{
    // The prefix must match exactly; a data address of another image type keeps its prefix.
    QString out = text.startsWith(kPngDataPrefix) ? text.mid(kPngDataPrefix.size()) : text;
    // For example, "ab+/" becomes "ab%2B/". The other Base64 characters stay as they are.
    out.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    return out;
}

// "0" and "false" in any case are false; every other text is true.
bool upFlag(const QString &up)
{
    // Empty text would count as true here, so modifySignTmpl leaves the parameter out before
    // asking.
    return up != QLatin1String("0") && up.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// The ids of a script array (joined by ",") or the text of a single id.
QString idsText(const QVariant &given)
{
    QVariant ids = given;
    // An array passed from script can arrive wrapped in a QJSValue; unwrapping it first lets the
    // list test below recognise it.
    if (ids.metaType() == QMetaType::fromType<QJSValue>())
        ids = ids.value<QJSValue>().toVariant();
    // The script array [3, 7] becomes "3,7". An empty array gives empty text, which deleteSignTmpl
    // still sends.
    if (ids.metaType().id() == QMetaType::QVariantList || ids.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant &id : ids.toList())
            parts << id.toString();
        return parts.join(QLatin1Char(','));
    }
    return ids.toString();
}
} // namespace

// Accepts 1 to 128 ASCII letters, digits, "_" or "-". A slash, dot or percent sign fails, so an
// accepted id stays a single path segment when it is appended to an address.
bool KyNetworkManager::isPlainId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return plain.match(id).hasMatch();
}

// Builds the native callback that the template operations pass beside the script's own. The type
// tells listeners what happened: 0 for an insert, 1 for a delete, 2 for a change. A failed reply
// emits nothing, so views keep what they show.
NetworkCallback KyNetworkManager::announceTemplateChange(int type)
{
    return [this, type](bool success, int, const QString &, const QJsonObject &) {
        if (success)
            emit signTmplsChanged(type);
    };
}

// The script callback takes the reply, and the native callback slot stays empty. The state goes
// out under the same key in getWechatLoginResult.
void KyNetworkManager::getWechatLoginInfo(const QString &state, const QJSValue &callback)
{
    sendRequest(Post, QStringLiteral("/wechat/login"), { { QStringLiteral("state"), state } }, callback, {});
}

void KyNetworkManager::getWechatLoginResult(const QString &state, const QJSValue &callback)
{
    sendRequest(Post, QStringLiteral("/wechat/code/scan"), { { QStringLiteral("state"), state } }, callback, {});
}

// Made for C++ callers: an undefined QJSValue fills the script slot and the native callback takes
// the reply.
void KyNetworkManager::getUserInfo(const NetworkCallback &callback)
{
    sendRequest(Get, QStringLiteral("/userInfo"), QJsonObject(), QJSValue(), callback);
}

// The request goes to "/logout" and carries no parameters, so nothing in this call names the
// account.
void KyNetworkManager::deleteAccount(const QJSValue &callback)
{
    sendRequest(Post, QStringLiteral("/logout"), QJsonObject(), callback, {});
}

// KyUpdateManager passes the version without its dots, "110" for "1.1.0", together with the
// platform codes from KyPlatform.
void KyNetworkManager::getVersion(const QString &version, int os, int arch, const NetworkCallback &callback)
{
    const QJsonObject params{ { QStringLiteral("version"), version },
                              { QStringLiteral("os"), os },
                              { QStringLiteral("arch"), arch } };
    sendRequest(Get, QStringLiteral("/version"), params, QJSValue(), callback);
}

void KyNetworkManager::previewSignTmpl(const QString &text, int type, const QJSValue &callback)
{
    const QJsonObject params{ { QStringLiteral("text"), text }, { QStringLiteral("type"), type } };
    sendRequest(Post, QStringLiteral("/text/signTmpl"), params, callback, {});
}

// Empty arguments are left out of the request instead of being sent as empty text, so the service
// sees only what the caller supplied. With all three empty the parameter object is empty and the
// request still goes out.
void KyNetworkManager::insertSignTmpl(const QString &signPaths, const QString &sign2Image, const QString &tmplId,
                                      const QJSValue &callback)
{
    QJsonObject params;
    if (!signPaths.isEmpty())
        params.insert(QStringLiteral("signPaths"), signPaths);
    if (!sign2Image.isEmpty())
        params.insert(QStringLiteral("sign2Image"), imageText(sign2Image));
    if (!tmplId.isEmpty())
        params.insert(QStringLiteral("tmplId"), tmplId);
    sendRequest(Post, QStringLiteral("/signTmpl"), params, callback, announceTemplateChange(0));
}

void KyNetworkManager::getSignTmpl(const QJSValue &callback)
{
    sendRequest(Get, QStringLiteral("/signTmpl"), QJsonObject(), callback, {});
}

// One request covers one or several templates, because idsText turns an array or a single id into
// one text. Listeners hear one change signal for the whole request.
void KyNetworkManager::deleteSignTmpl(const QVariant &tmplIds, const QJSValue &callback)
{
    sendRequest(Del, QStringLiteral("/signTmpl"), { { QStringLiteral("tmplIds"), idsText(tmplIds) } }, callback,
                announceTemplateChange(1));
}

void KyNetworkManager::modifySignTmpl(const QString &tmplId, const QString &tmplSize, const QString &up,
                                      const QJSValue &callback)
{
    // The id is sent even when empty, while size and flag are added only when given, so leaving
    // one out differs from setting it.
    QJsonObject params{ { QStringLiteral("tmplId"), tmplId } };
    if (!tmplSize.isEmpty())
        params.insert(QStringLiteral("tmplSize"), tmplSize);
    // The flag leaves as a JSON boolean: "0" or "False" gives false, "1" gives true.
    if (!up.isEmpty())
        params.insert(QStringLiteral("up"), upFlag(up));
    sendRequest(Put, QStringLiteral("/signTmpl"), params, callback, announceTemplateChange(2));
}

// Changes no template list, so no change signal is tied to it, unlike insertSignTmpl, which sends
// image text prepared the same way.
void KyNetworkManager::bgRemoveImgSignTmpl(const QString &imgBase64, const QJSValue &callback)
{
    QJsonObject params;
    if (!imgBase64.isEmpty())
        params.insert(QStringLiteral("imgBase64"), imageText(imgBase64));
    sendRequest(Post, QStringLiteral("/bgRemoveImg"), params, callback, {});
}

void KyNetworkManager::getSignScanCode(const QJSValue &callback)
{
    sendRequest(Get, QStringLiteral("/scancode"), QJsonObject(), callback, {});
}

void KyNetworkManager::getSignScanMessage(const QString &scanid, const QJSValue &callback)
{
    // The id becomes part of the request path, so an unsuitable one is reported through failLater
    // and no request is built.
    if (!isPlainId(scanid)) {
        failLater({}, callback, QStringLiteral("扫码标识无效"));
        return;
    }
    // The characters isPlainId accepts are left unchanged by percent encoding. The encoding still
    // keeps the id one segment if that rule is ever widened.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(scanid));
    sendRequest(Get, QStringLiteral("/scancode/message/") + segment, QJsonObject(), callback, {});
}

QString KyNetworkManager::newLoginState() const
{
    return KyUtil::instance()->getRandomString(32);
}

// Returns an empty string when no usable page address can be built, so callers must test the
// result before opening it. The info map supplies the values placed in the query; a missing entry
// becomes an empty parameter.
QString KyNetworkManager::loginPageAddress(const QString &state, const QVariantMap &info) const
{
    const QString base = staticBaseUrl().trimmed();
    // Strict parsing makes a malformed base invalid, which isAllowedAddress then refuses, instead
    // of repairing it silently.
    QUrl page(base, QUrl::StrictMode);
    // A base with its own query is refused because setQuery below would replace that query.
    if (base.isEmpty() || !KyServiceConfig::isAllowedAddress(page) || !page.query().isEmpty())
        return QString();
    // Removing the trailing slashes avoids a doubled one at the join: "/web//" becomes "/web",
    // then "/web/varnel/login/qrcode.html". A base without a path works too, as the appended part
    // begins with a slash.
    QString path = page.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    page.setPath(path + QStringLiteral("/varnel/login/qrcode.html"));

    // Every value is encoded in full, so no reply value can add a parameter.
    auto encoded = [](const QString &value) {
        // For example, "a&b=c" becomes "a%26b%3Dc" and remains one value.
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QUrlQuery query;
    // Some names differ between the two sides: "app_id" in the map becomes "appid" in the query,
    // and "redirect_url" becomes "redirect_uri".
    query.addQueryItem(QStringLiteral("appid"), encoded(info.value(QStringLiteral("app_id")).toString()));
    query.addQueryItem(QStringLiteral("scope"), encoded(info.value(QStringLiteral("scope")).toString()));
    query.addQueryItem(QStringLiteral("redirect_uri"), encoded(info.value(QStringLiteral("redirect_url")).toString()));
    query.addQueryItem(QStringLiteral("baseUrl"), encoded(apiBaseUrl()));
    query.addQueryItem(QStringLiteral("expireMin"), encoded(info.value(QStringLiteral("expireMin")).toString()));
    query.addQueryItem(QStringLiteral("state"), encoded(state));
    page.setQuery(query);
    // Fully encoded output keeps the escapes made above, so the page receives the parameters as
    // they were separated here.
    return page.toString(QUrl::FullyEncoded);
}
