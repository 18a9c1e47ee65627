/*
 * A small HTTP server on the local machine that plays the web service for tests. Bytes from each
 * socket gather in a buffer until a request is complete; it is then recorded and answered, either
 * with a reply fixed for its path or, once serveRoutes was called, by route(), which keeps
 * templates and poll counts between requests. Scenarios set per route turn those routed answers
 * into failures or delays. It runs on the event loop, so a test has to keep the loop turning while
 * it waits.
 */
#include "fakewebservice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

FakeWebService::FakeWebService(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so all of them are
        // taken.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeWebService::~FakeWebService() = default;

bool FakeWebService::start()
{
    // Port 0 lets the system pick a free port, so url() gives a usable address only after this
    // succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString FakeWebService::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()) + path;
}

void FakeWebService::setReply(const QString &path, const Reply &reply)
{
    m_replies.insert(path, reply);
}

void FakeWebService::setReply(const QString &path, int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    m_replies.insert(path, reply);
}

bool FakeWebService::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor keeps handling events, which lets the server read and answer meanwhile. The count
    // is of all requests recorded, not of those that arrive during the wait.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

QMap<QString, QString> FakeWebService::decodeForm(const QByteArray &encoded)
{
    QMap<QString, QString> pairs;
    if (encoded.isEmpty())
        return pairs;
    for (QByteArray pair : encoded.split('&')) {
        // Done before the percent decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
        // b+c".
        pair.replace('+', ' ');
        // Split at the first equals sign only, so a value may contain more of them; a pair without
        // one gets an empty value.
        const int equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // When a name comes twice, the last value wins.
        pairs.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return pairs;
}

void FakeWebService::readFrom(QTcpSocket *socket)
{
    // A request may arrive in several pieces; each call adds to what the socket sent before and
    // parses from the start once the blank line after the headers is there.
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Names are stored in lower case, as HTTP does not distinguish case, so lookups by key
        // must use lower case too. Lines without a name before the colon are skipped.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Without a Content-Length header this is 0, and the request counts as complete right after
    // its headers.
    const int length = request.headers.value("content-length").toInt();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 20, the request is
    // complete at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still on its way
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    // Recorded before it is answered, so requests that are left hanging or answered late are
    // counted as well.
    m_requests.append(request);
    answer(socket, request);
}

void FakeWebService::answer(QTcpSocket *socket, const Request &request)
{
    // A reply set for the exact path wins over the routes; without routes, an unknown path gets a
    // default Reply.
    const Reply reply = m_replies.contains(request.path) || !m_routes ? m_replies.value(request.path, Reply())
                                                                      : route(request);
    // The socket stays open with nothing written, so the client has to run into its own timeout.
    if (reply.hang)
        return;
    // The client may hang up during a delay and the socket be deleted; the guarded pointer is then
    // null and nothing is sent.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, reply] {
        if (!target)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += reply.body;
        target->write(out);
        // Closes only after the pending bytes have been written, so the reply is not cut short.
        target->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

namespace {
FakeWebService::Reply json(const QJsonObject &object)
{
    FakeWebService::Reply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

FakeWebService::Reply ok(const QJsonObject &data = QJsonObject())
{
    return json({ { "code", 0 }, { "msg", "success" }, { "data", data } });
}

FakeWebService::Reply failure(int code, const QString &msg)
{
    return json({ { "code", code }, { "msg", msg } });
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString dataUrl(const QByteArray &png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A typed signature as the service draws it: the text in dark ink, slanted
// further with each style.
QByteArray typedSignature(const QString &text, int style)
{
    QImage image(360, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(56);
    // Even styles are italic and those from 3 up are bold: 1 is plain, 2 italic, 3 bold, 4 both.
    font.setItalic(style % 2 == 0);
    font.setBold(style >= 3);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 60));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    // Painting has to end before the image is encoded.
    painter.end();
    return pngOf(image);
}
} // namespace

QByteArray FakeWebService::picturePng(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the picture but stays at least 2 pixels wide: a height of 120 gives 8,
    // a height of 20 gives 2.
    painter.setPen(QPen(QColor(10, 10, 40), qMax(2, height / 15)));
    const int w = width, h = height;
    QPainterPath ink;
    ink.moveTo(w * 0.1, h * 0.7);
    ink.cubicTo(w * 0.25, h * 0.1, w * 0.35, h * 0.9, w * 0.5, h * 0.4);
    ink.cubicTo(w * 0.6, h * 0.15, w * 0.75, h * 0.85, w * 0.9, h * 0.3);
    painter.drawPath(ink);
    painter.end();
    return pngOf(image);
}

QString FakeWebService::pictureDataUrl(int width, int height)
{
    return dataUrl(picturePng(width, height));
}

void FakeWebService::serveRoutes(const QString &apiPrefix)
{
    m_routes = true;
    m_apiPrefix = apiPrefix;
}

void FakeWebService::setScenario(const QString &route, Scenario scenario)
{
    m_scenarios.insert(route, scenario);
}

void FakeWebService::setFile(const QString &path, const QByteArray &bytes, const QByteArray &contentType)
{
    Reply reply;
    reply.body = bytes;
    reply.contentType = contentType;
    m_files.insert(path, reply);
}

QList<FakeWebService::Request> FakeWebService::requestsTo(const QString &route) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        // The whole path must match, so a route that ends in an id is found only when the id is
        // given too.
        if (request.path == m_apiPrefix + route)
            found << request;
    }
    return found;
}

QJsonObject FakeWebService::templateList() const
{
    QJsonArray list;
    for (const Template &entry : templates) {
        list.append(QJsonObject{ { "tmplId", entry.tmplId },
                                 { "sort", entry.sort },
                                 { "imgUrl", url("/img/" + entry.tmplId + ".png") } });
    }
    return { { "signTmpls", list } };
}

FakeWebService::Reply FakeWebService::applyScenario(const QString &route, Reply reply) const
{
    // The route's own scenario comes first, then the one set for "*", then Normal.
    const Scenario scenario = m_scenarios.value(route, m_scenarios.value("*", Scenario::Normal));
    switch (scenario) {
    case Scenario::Normal:
        break;
    case Scenario::Http500:
        reply.status = 500;
        // The body still says code 0, so only the HTTP status tells the client of the failure.
        reply.body = "{\"code\":0,\"msg\":\"server error\"}";
        break;
    case Scenario::EmptyBody:
        reply.body.clear();
        break;
    case Scenario::ArrayBody:
        reply.body = "[{\"code\":0}]";
        break;
    case Scenario::MissingCode:
        reply.body = "{\"msg\":\"x\"}";
        break;
    case Scenario::Code1012:
        reply.body = "{\"code\":1012,\"msg\":\"登录已过期\"}";
        break;
    case Scenario::Slow:
        // Only the delay changes; status and body stay those of the normal reply.
        reply.delayMs = 1500;
        break;
    }
    return reply;
}

FakeWebService::Reply FakeWebService::route(const Request &request)
{
    // Files are matched by their full path before any route, without the API prefix, and that same
    // path is the name their scenario is set under.
    if (m_files.contains(request.path))
        return applyScenario(request.path, m_files.value(request.path));
    if (request.path.startsWith("/img/")) {
        // Drops "/img/" and ".png": "/img/t3.png" gives the id "t3".
        const QString id = request.path.mid(5).chopped(4);
        for (const Template &entry : templates) {
            if (entry.tmplId == id) {
                Reply reply;
                reply.body = entry.png;
                reply.contentType = "image/png";
                // All template pictures share the scenario name "/img", whatever their id.
                return applyScenario("/img", reply);
            }
        }
        return failure(404, "no such picture");
    }
    if (!request.path.startsWith(m_apiPrefix + "/"))
        return failure(404, "no such route");

    const QString path = request.path.mid(m_apiPrefix.size());
    // Parameters come from the query for GET and from the body for every other method, DELETE
    // included.
    const QMap<QString, QString> form = request.method == "GET" ? request.query() : request.form();
    // An empty loginToken means nobody is signed in; without that check a request lacking the
    // header could match it.
    const bool signedIn = !loginToken.isEmpty() && request.header("token") == loginToken.toUtf8();
    const QByteArray method = request.method;
    // The scan id is cut off, so one scenario covers the messages of all scans.
    const QString routeName = path.startsWith("/scancode/message/") ? QStringLiteral("/scancode/message") : path;
    // Looked up before the route runs, because the routes below change templates and poll counts.
    // A failing scenario returns here and leaves them as they were; Slow goes on, as its request
    // does succeed.
    const Scenario scenario = m_scenarios.value(routeName, m_scenarios.value("*", Scenario::Normal));
    if (scenario != Scenario::Normal && scenario != Scenario::Slow)
        return applyScenario(routeName, ok()); // a failing service changes nothing
    Reply reply;

    if (path == "/wechat/login" && method == "POST") {
        m_loginPolls = 0; // a new attempt
        QJsonObject info{ { "app_id", "wx-fake-app" },
                          { "scope", "snsapi_login" },
                          { "redirect_url", url("/callback") },
                          { "expireMin", loginExpireMin } };
        // The test's entries replace defaults of the same name and may add new ones.
        for (auto it = loginInfo.begin(); it != loginInfo.end(); ++it)
            info.insert(it.key(), it.value());
        reply = ok(info);
    } else if (path == "/wechat/code/scan" && method == "POST") {
        // With loginPollsBeforeToken at 2, the first two polls report no success and the third
        // brings the token. A new login request starts the count again.
        if (m_loginPolls++ < loginPollsBeforeToken)
            reply = ok({ { "success", false }, { "token", "" } });
        else
            reply = ok({ { "success", true }, { "token", loginToken } });
    } else if (path == "/userInfo" && method == "GET") {
        reply = signedIn ? ok({ { "username", "张三" }, { "uid", "u-1001" }, { "phone", "138****0000" },
                                { "email", "zhang@example.org" }, { "validCoins", 12 } })
                         : failure(401, "未登录");
    } else if (path == "/logout" && method == "POST") {
        reply = signedIn ? ok() : failure(401, "未登录");
    } else if (path == "/version" && method == "GET") {
        reply = ok(version);
    } else if (path == "/text/signTmpl" && method == "POST") {
        reply = ok({ { "textSign", dataUrl(typedSignature(form.value("text"), form.value("type").toInt())) } });
    } else if (path == "/signTmpl" && method == "GET") {
        reply = signedIn ? ok(templateList()) : failure(401, "未登录");
    } else if (path == "/signTmpl" && method == "POST") {
        Template entry;
        // The default is built even when the form names an id, so m_nextTemplate moves on with
        // every template added.
        entry.tmplId = form.value("tmplId", QStringLiteral("t%1").arg(m_nextTemplate++));
        // Ends above every existing sort, which puts the new template first in descending order:
        // after 1 and 4 it gets at least 5.
        for (const Template &other : templates)
            entry.sort = qMax(entry.sort, other.sort + 1);
        entry.png = QByteArray::fromBase64(form.value("sign2Image").toLatin1());
        templates.append(entry);
        reply = ok({ { "tmplId", entry.tmplId }, { "imgUrl", url("/img/" + entry.tmplId + ".png") } });
    } else if (path == "/signTmpl" && method == "DELETE") {
        const QStringList ids = form.value("tmplIds").split(',');
        // Takes several ids separated by commas; ids that match no template are ignored, and the
        // answer is still a success.
        templates.erase(std::remove_if(templates.begin(), templates.end(),
                                       [&](const Template &entry) { return ids.contains(entry.tmplId); }),
                        templates.end());
        reply = ok();
    } else if (path == "/signTmpl" && method == "PUT") {
        // Listed by descending sort: "up" false moves towards the top.
        std::sort(templates.begin(), templates.end(), [](const Template &a, const Template &b) { return a.sort > b.sort; });
        for (int i = 0; i < templates.size(); ++i) {
            if (templates[i].tmplId != form.value("tmplId"))
                continue;
            // Neighbours swap their sort values, not their places in the list. With sorts 5, 3, 1
            // and "up" true for the middle one, it gets 1 and the last gets 3. At either end there
            // is no neighbour, and nothing changes.
            const int other = form.value("up") == "true" ? i + 1 : i - 1;
            if (other >= 0 && other < templates.size())
                std::swap(templates[i].sort, templates[other].sort);
            break;
        }
        reply = ok();
    } else if (path == "/bgRemoveImg" && method == "POST") {
        // The picture comes back unchanged, with only the data URL prefix added.
        reply = ok({ { "base64", QStringLiteral("data:image/png;base64,") + form.value("imgBase64") } });
    } else if (path == "/scancode" && method == "GET") {
        // A new code starts a new scan, so the polls for it are counted from zero.
        m_scanPolls = 0;
        reply = ok({ { "qrCodeBase64", pictureDataUrl(160, 160) }, { "scanid", scanId } });
    } else if (path.startsWith("/scancode/message/") && method == "GET") {
        // Counts as the login polls do: with scanPollsBeforeSignature at 1, the first poll finds
        // nothing and the second brings the signature.
        if (m_scanPolls++ < scanPollsBeforeSignature) {
            reply = ok({ { "type", "0" } });
        } else {
            // The signature travels as JSON text inside a string field, so the client has to parse
            // svgContent a second time.
            const QJsonObject svg{ { "base64", pictureDataUrl(300, 120) } };
            reply = ok({ { "type", 2 },
                         { "svgContent", QString::fromUtf8(QJsonDocument(svg).toJson(QJsonDocument::Compact)) } });
        }
    } else {
        reply = failure(404, "no such route");
    }
    // Only Normal and Slow get this far, so at most a delay is added to the reply.
    return applyScenario(routeName, reply);
}
