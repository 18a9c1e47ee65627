#ifndef FAKEWEBSERVICE_H
#define FAKEWEBSERVICE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A stand-in for the web service on 127.0.0.1 with a free port, run by the test's
// own event loop. It keeps a log of every request, decodes query and form bodies
// the way a real server does ("+" is a space), and answers each path with the
// reply the test set (by default 200 with {"code":0}).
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

    // application/x-www-form-urlencoded decoding, as servers do it.
    static QMap<QString, QString> decodeForm(const QByteArray &encoded);

private:
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, Reply> m_replies;
    QList<Request> m_requests;
};

#endif
