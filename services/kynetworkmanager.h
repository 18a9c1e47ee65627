#ifndef KYNETWORKMANAGER_H
#define KYNETWORKMANAGER_H

#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QString>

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

    // The signed-in user's profile: GET "/userInfo".
    Q_INVOKABLE void getUserInfo(const NetworkCallback &callback);

signals:
    void isTestChanged();
    void testBaseUrlChanged();
    void productBaseUrlChanged();
    void testBaseOssUrlChanged();
    void productBaseOssUrlChanged();

private:
    explicit KyNetworkManager(QObject *parent = nullptr);

    void handleReply(QNetworkReply *reply, const NetworkCallback &callback, const QJSValue &jsCallback);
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
