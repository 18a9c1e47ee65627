/*
 * Turns a call into an HTTP request and its reply into one uniform callback. sendRequest picks the
 * base address, checks the full URL, adds parameters and token and starts the transfer;
 * handleReply reduces the answer, and deliver hands it to the C++ callback first and the script
 * callback second. Refusals reach deliver too, through failLater. The addresses and the test
 * switch are members filled from the settings, so a request already sent keeps its address when
 * reloadConfig runs.
 */
#include "kynetworkmanager.h"

#include "kyappsettings.h"
#include "kyserviceconfig.h"
#include "kystartup.h"
#include "kywireformat.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QTimer>

// Defined once, here; kyimagedownload.cpp only declares it and logs to the same category.
Q_LOGGING_CATEGORY(lcNetwork, "quillo.network")

namespace {
const char *verbName(KyNetworkManager::RequestType method)
{
    switch (method) {
    case KyNetworkManager::Get:
        return "GET";
    case KyNetworkManager::Post:
        return "POST";
    case KyNetworkManager::Put:
        return "PUT";
    case KyNetworkManager::Del:
        return "DELETE";
    }
    return "GET";
}

// The shared body of the setters. The member is written before the signal goes out, so a slot that
// reads the property back sees the new value.
template <typename T>
void assign(T &member, const T &value, KyNetworkManager *object, void (KyNetworkManager::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(object->*changed)();
}
} // namespace

KyNetworkManager::KyNetworkManager(QObject *parent)
    : QObject(parent)
    , m_access(new QNetworkAccessManager(this))
{
    // Redirects stay on the service's own host, so the token header never
    // follows one elsewhere.
    m_access->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    reloadConfig();
}

KyNetworkManager *KyNetworkManager::instance()
{
    // Held by pointer, so it is not destroyed at program exit, when the application object may
    // already be gone.
    static KyNetworkManager *object = new KyNetworkManager;
    return object;
}

void KyNetworkManager::reloadConfig()
{
    // Each setter emits on its own, so a slot that runs on an early signal may still read old
    // values of the later ones.
    setIsTest(KyServiceConfig::isTest());
    setTestBaseUrl(KyServiceConfig::testBaseUrl());
    setProductBaseUrl(KyServiceConfig::productBaseUrl());
    setTestBaseOssUrl(KyServiceConfig::testBaseOssUrl());
    setProductBaseOssUrl(KyServiceConfig::productBaseOssUrl());
}

void KyNetworkManager::setIsTest(int isTest)
{
    assign(m_isTest, isTest, this, &KyNetworkManager::isTestChanged);
}

void KyNetworkManager::setTestBaseUrl(const QString &url)
{
    assign(m_testBaseUrl, url, this, &KyNetworkManager::testBaseUrlChanged);
}

void KyNetworkManager::setProductBaseUrl(const QString &url)
{
    assign(m_productBaseUrl, url, this, &KyNetworkManager::productBaseUrlChanged);
}

void KyNetworkManager::setTestBaseOssUrl(const QString &url)
{
    assign(m_testBaseOssUrl, url, this, &KyNetworkManager::testBaseOssUrlChanged);
}

void KyNetworkManager::setProductBaseOssUrl(const QString &url)
{
    assign(m_productBaseOssUrl, url, this, &KyNetworkManager::productBaseOssUrlChanged);
}

void KyNetworkManager::sendRequest(RequestType method, const QString &path, const QJsonObject &params,
                                   const QJSValue &jsCallback, const NetworkCallback &callback)
{
    const QString base = apiBaseUrl();
    if (base.trimmed().isEmpty()) {
        // Nobody to talk to: nothing is sent.
        failLater(callback, jsCallback, QStringLiteral("未配置服务"));
        return;
    }
    const QUrl baseUrl(base, QUrl::TolerantMode);
    QUrl url(base + path, QUrl::TolerantMode);
    // Base and path are joined as plain text, so a path without a leading slash could lengthen the
    // host name: "api.test" and ".other" would parse as the host "api.test.other". Comparing the
    // hosts refuses that, and the token is not sent there.
    if (!KyServiceConfig::isAllowedAddress(url) || url.host() != baseUrl.host()) {
        qCWarning(lcNetwork).noquote() << "refusing a web-service request to a non-https address:"
                                       << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        failLater(callback, jsCallback, QStringLiteral("服务地址无效"));
        return;
    }

    const QByteArray encoded = KyWireFormat::encodeParams(params);
    // A GET carries its parameters in the query, the other verbs carry the same bytes as the body.
    // StrictMode leaves out the repairs TolerantMode would make to text that is already encoded.
    if (method == Get && !encoded.isEmpty())
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setTransferTimeout(KyServiceConfig::timeoutMs());
    // Read for each request, so a changed token applies from the next one; without a token the
    // header is left out.
    const QString token = KyAppSettings::instance()->user()->token();
    if (!token.isEmpty())
        request.setRawHeader("token", token.toUtf8());

    QNetworkReply *reply = nullptr;
    if (method == Get) {
        reply = m_access->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // DELETE goes out as a custom request because deleteResource() takes no body and the
        // parameters would be lost.
        if (method == Post)
            reply = m_access->post(request, encoded);
        else if (method == Put)
            reply = m_access->put(request, encoded);
        else
            reply = m_access->sendCustomRequest(request, "DELETE", encoded);
    }

    if (m_isTest != 0) {
        qCDebug(lcNetwork).noquote() << QStringLiteral("🟡 %1 请求: ").arg(QLatin1String(verbName(method)))
                                            + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        qCDebug(lcNetwork).noquote() << QStringLiteral("🟡 请求参数:\n")
                                            + KyWireFormat::clipped(KyWireFormat::redacted(params));
    }

    // The callbacks are captured by value, since the caller has returned long before the reply
    // finishes.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, callback, jsCallback] { handleReply(reply, callback, jsCallback); });
}

void KyNetworkManager::handleReply(QNetworkReply *reply, const NetworkCallback &callback, const QJSValue &jsCallback)
{
    const bool failed = reply->error() != QNetworkReply::NoError;
    // A failed transfer is reported from its error text; its body is not read.
    const QByteArray body = failed ? QByteArray() : reply->readAll();
    const KyWireFormat::Result result = KyWireFormat::reduceReply(failed, reply->errorString(), body, m_isTest != 0);
    reply->deleteLater();

    if (m_isTest != 0) {
        QString logged = result.msg;
        if (!failed) {
            // Parsed a second time for the log alone, so that the data passes through redacted().
            // A body that is not a JSON object is logged as empty text, not raw.
            const QJsonDocument document = QJsonDocument::fromJson(body);
            logged = document.isObject() ? KyWireFormat::clipped(KyWireFormat::redacted(document.object()))
                                         : QString();
        }
        qCDebug(lcNetwork).noquote() << QStringLiteral("🟢 响应结果:\n") + logged;
    }
    deliver(callback, jsCallback, result.success, result.code, result.msg, result.data);
}

void KyNetworkManager::deliver(const NetworkCallback &callback, QJSValue jsCallback, bool success, int code,
                               const QString &msg, const QJsonObject &data)
{
    if (callback)
        callback(success, code, msg, data);
    if (!jsCallback.isCallable())
        return;
    // An engine is needed to turn data into a script object. This object has one of its own only
    // once QML knows it, hence the fallback; with neither, the script callback is skipped although
    // the C++ one has run.
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        engine = KyStartup::qmlEngine();
    if (!engine)
        return;
    const QJSValue result = jsCallback.call(
        { QJSValue(success), QJSValue(code), QJSValue(msg), engine->toScriptValue(data.toVariantMap()) });
    // An exception thrown in the script comes back as an error value; it is logged and goes no
    // further.
    if (result.isError())
        qCWarning(lcNetwork).noquote() << "script callback failed:" << result.toString();
}

void KyNetworkManager::failLater(const NetworkCallback &callback, const QJSValue &jsCallback, const QString &msg)
{
    // A zero timer fires once control is back in the event loop, so the callback does not run
    // inside the refused call and the caller can finish its own set-up first.
    QTimer::singleShot(0, this, [this, callback, jsCallback, msg] {
        deliver(callback, jsCallback, false, -1, msg, QJsonObject());
    });
}

QString KyNetworkManager::apiBaseUrl() const
{
    // Only exactly 1 selects the test system, while logging asks for any non-zero value: an isTest
    // of 2 talks to production and still logs.
    return m_isTest == 1 ? m_testBaseUrl : m_productBaseUrl;
}

QString KyNetworkManager::staticBaseUrl() const
{
    return m_isTest == 1 ? m_testBaseOssUrl : m_productBaseOssUrl;
}
