#ifndef FAKEWEBSERVICE_H
#define FAKEWEBSERVICE_H

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A stand-in for the web service on 127.0.0.1 with a free port, run by the test's
// own event loop. It keeps a log of every request, decodes query and form bodies
// the way a real server does ("+" is a space), and answers each path with the
// reply the test set (by default 200 with {"code":0}). With serveRoutes() it
// answers like the service itself below its API prefix: sign-in, profile,
// templates (kept in memory, pictures served from "/img/<id>.png"), typed
// previews, background removal, scan codes and the version; files set with
// setFile() are served as they are. Scenarios turn a route's answer into a
// failure of one kind.
class FakeWebService : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;           // without the query, percent-escapes kept
        QByteArray rawQuery;    // as sent, after the "?"
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QMap<QString, QString> form() const { return decodeForm(body); }
        QMap<QString, QString> query() const { return decodeForm(rawQuery); }
    };
    struct Reply {
        int status = 200;
        QByteArray body = "{\"code\":0}";
        int delayMs = 0;
        bool hang = false; // accept the request and never answer
        QByteArray contentType = "application/json";
    };
    enum class Scenario { Normal, Http500, EmptyBody, ArrayBody, MissingCode, Code1012, Slow };
    struct Template {
        QString tmplId;
        int sort = 0;
        QByteArray png;
    };

    explicit FakeWebService(QObject *parent = nullptr);
    ~FakeWebService() override;

    bool start();
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString &path = QString()) const;

    void setReply(const QString &path, const Reply &reply);
    void setReply(const QString &path, int status, const QByteArray &body);
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Answers like the service below apiPrefix (the path of the API base).
    void serveRoutes(const QString &apiPrefix = QStringLiteral("/api"));
    // A route's answer (route without the prefix, "*" for every route) fails
    // the way the scenario says; Normal restores it.
    void setScenario(const QString &route, Scenario scenario);
    void clearScenarios() { m_scenarios.clear(); }
    // Serves bytes at a path (below no prefix), such as an installer.
    void setFile(const QString &path, const QByteArray &bytes,
                 const QByteArray &contentType = "application/octet-stream");

    // Sign-in: the token handed out, and how many polls answer "not yet" first.
    QString loginToken = QStringLiteral("fake-token-7f3a");
    int loginPollsBeforeToken = 0;
    double loginExpireMin = 5;
    // The login-info reply's values (tests put characters to encode in them).
    QJsonObject loginInfo;
    // The templates the signed-in user has.
    QList<Template> templates;
    // The data of the version reply.
    QJsonObject version;
    // Scan-code pairing: polls that answer type 0 before the phone's signature.
    int scanPollsBeforeSignature = 1;
    QString scanId = QStringLiteral("scan-42");
    // A small picture with a dark mark on white, as PNG bytes and a data address.
    static QByteArray picturePng(int width = 120, int height = 60);
    static QString pictureDataUrl(int width = 120, int height = 60);
    // Requests whose path (without the prefix) is route.
    QList<Request> requestsTo(const QString &route) const;

    // application/x-www-form-urlencoded decoding, as servers do it.
    static QMap<QString, QString> decodeForm(const QByteArray &encoded);

private:
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    Reply route(const Request &request);
    Reply applyScenario(const QString &route, Reply reply) const;
    QJsonObject templateList() const;

    QString m_apiPrefix;
    bool m_routes = false;
    QHash<QString, Scenario> m_scenarios;
    QHash<QString, Reply> m_files;
    int m_loginPolls = 0;
    int m_scanPolls = 0;
    int m_nextTemplate = 1;

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, Reply> m_replies;
    QList<Request> m_requests;
};

#endif
