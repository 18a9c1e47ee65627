#ifndef KYNETWORKMANAGER_H
#define KYNETWORKMANAGER_H

#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What a web-service operation reports: success, the service's code (-1 for a
// failure in the network), its message and, on success, its data object.
using NetworkCallback = std::function<void(bool success, int code, const QString &msg, const QJsonObject &data)>;

// The asynchronous client of the web service. Requests go out form-encoded with
// the signed-in user's token; every reply is reduced to (success, code, msg,
// data) and handed to the caller's callbacks on the GUI thread. GUI thread only.
class KyNetworkManager : public QObject
{
    Q_OBJECT
    // The addresses come from the settings (KyServiceConfig); QML reads them only.
    Q_PROPERTY(int isTest READ isTest NOTIFY isTestChanged FINAL)
    Q_PROPERTY(QString testBaseUrl READ testBaseUrl NOTIFY testBaseUrlChanged FINAL)
    Q_PROPERTY(QString productBaseUrl READ productBaseUrl NOTIFY productBaseUrlChanged FINAL)
    Q_PROPERTY(QString testBaseOssUrl READ testBaseOssUrl NOTIFY testBaseOssUrlChanged FINAL)
    Q_PROPERTY(QString productBaseOssUrl READ productBaseOssUrl NOTIFY productBaseOssUrlChanged FINAL)
public:
    enum RequestType { Get = 0, Post = 1, Put = 2, Del = 3 };
    Q_ENUM(RequestType)

    static KyNetworkManager *instance();

    int isTest() const { return m_isTest; }
    QString testBaseUrl() const { return m_testBaseUrl; }
    QString productBaseUrl() const { return m_productBaseUrl; }
    QString testBaseOssUrl() const { return m_testBaseOssUrl; }
    QString productBaseOssUrl() const { return m_productBaseOssUrl; }

    // Program-side writers (QML cannot reach them); each emits only on a change.
    void setIsTest(int isTest);
    void setTestBaseUrl(const QString &url);
    void setProductBaseUrl(const QString &url);
    void setTestBaseOssUrl(const QString &url);
    void setProductBaseOssUrl(const QString &url);
    // Reads all five again from the settings and the environment.
    void reloadConfig();

    // Starts a request to the API base address + path and returns at once. The
    // reply reaches callback, then jsCallback when it is a function.
    void sendRequest(RequestType method, const QString &path, const QJsonObject &params, const QJSValue &jsCallback,
                     const NetworkCallback &callback);

    // The API base address in use and the static-page base address of the
    // same system: the test system's when isTest is 1, else production's. The
    // requests and the login page follow this one rule.
    Q_INVOKABLE QString apiBaseUrl() const;
    Q_INVOKABLE QString staticBaseUrl() const;

    // --- Service operations: each sends one request and returns at once. ---

    // Sign-in by the browser page: POST "/wechat/login" with the attempt's state.
    Q_INVOKABLE void getWechatLoginInfo(const QString &state, const QJSValue &callback);
    // Whether the attempt has signed in: POST "/wechat/code/scan" with state.
    Q_INVOKABLE void getWechatLoginResult(const QString &state, const QJSValue &callback);
    // The signed-in user's profile: GET "/userInfo".
    Q_INVOKABLE void getUserInfo(const NetworkCallback &callback);
    // Removes the account on the service: POST "/logout".
    Q_INVOKABLE void deleteAccount(const QJSValue &callback);
    // The newest version for this system: GET "/version" with the running
    // version's digits, the operating-system code and the architecture code.
    void getVersion(const QString &version, int os, int arch, const NetworkCallback &callback);
    // A typed signature drawn in style type (1 to 4): POST "/text/signTmpl".
    Q_INVOKABLE void previewSignTmpl(const QString &text, int type, const QJSValue &callback);
    // Keeps a signature as a template: POST "/signTmpl"; signTmplsChanged(0) on success.
    Q_INVOKABLE void insertSignTmpl(const QString &signPaths, const QString &sign2Image, const QString &tmplId,
                                    const QJSValue &callback);
    // The user's templates: GET "/signTmpl".
    Q_INVOKABLE void getSignTmpl(const QJSValue &callback);
    // Removes templates: DELETE "/signTmpl" with tmplIds (a text, or a list
    // whose items are joined by ","); signTmplsChanged(1) on success.
    Q_INVOKABLE void deleteSignTmpl(const QVariant &tmplIds, const QJSValue &callback);
    // Moves a template ("false" up, "true" down) or resizes it: PUT "/signTmpl";
    // signTmplsChanged(2) on success.
    Q_INVOKABLE void modifySignTmpl(const QString &tmplId, const QString &tmplSize, const QString &up,
                                    const QJSValue &callback);
    // An uploaded signature with its background removed: POST "/bgRemoveImg".
    Q_INVOKABLE void bgRemoveImgSignTmpl(const QString &imgBase64, const QJSValue &callback);
    // A scan code that pairs a phone: GET "/scancode".
    Q_INVOKABLE void getSignScanCode(const QJSValue &callback);
    // What the paired phone sent: GET "/scancode/message/<scanid>". An id that
    // is not letters, digits, "_" and "-" is refused without a request, so a
    // reply's value can never change the path.
    Q_INVOKABLE void getSignScanMessage(const QString &scanid, const QJSValue &callback);

    // Fetches a picture (https, or http to a loopback host; at most
    // kMaxImageBytes) and stores it as a PNG at savePath (a local path or a
    // file URL) through a temporary file. Bytes that are not a picture store
    // nothing. No token is sent. The callback gets data {savePath} on success.
    void downloadImage(const QString &url, const QString &savePath, const NetworkCallback &callback);
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

    // --- Helpers of the login view. ---

    // A fresh login state: 32 characters from the system's cryptographic
    // random generator (190 bits).
    Q_INVOKABLE QString newLoginState() const;
    // The address of the browser sign-in page on the configured static host,
    // built from the login-info reply (app_id, scope, redirect_url, expireMin)
    // with every value percent-encoded; empty when no static host is
    // configured or it is not an https (or loopback) address.
    Q_INVOKABLE QString loginPageAddress(const QString &state, const QVariantMap &info) const;

    // True for an id a reply may hand back for a path or file: 1 to 128
    // letters, digits, "_" or "-".
    static bool isPlainId(const QString &id);

signals:
    // The template list changed on the service: 0 added, 1 deleted, 2 modified.
    void signTmplsChanged(int type);
    void isTestChanged();
    void testBaseUrlChanged();
    void productBaseUrlChanged();
    void testBaseOssUrlChanged();
    void productBaseOssUrlChanged();

private:
    explicit KyNetworkManager(QObject *parent = nullptr);

    void handleReply(QNetworkReply *reply, const NetworkCallback &callback, const QJSValue &jsCallback);
    void finishImageDownload(QNetworkReply *reply, const QString &savePath, const NetworkCallback &callback);
    // Reports a refusal from the event loop, as a reply would arrive.
    void failLater(const NetworkCallback &callback, const QJSValue &jsCallback, const QString &msg);
    // The NetworkCallback of an operation that changes the template list.
    NetworkCallback announceTemplateChange(int type);
    void deliver(const NetworkCallback &callback, QJSValue jsCallback, bool success, int code, const QString &msg,
                 const QJsonObject &data);

    int m_isTest = 0;
    QString m_testBaseUrl;
    QString m_productBaseUrl;
    QString m_testBaseOssUrl;
    QString m_productBaseOssUrl;
    // One access manager serves every request, so connections are reused.
    QNetworkAccessManager *m_access = nullptr;
};

#endif
