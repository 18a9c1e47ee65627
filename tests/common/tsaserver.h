#ifndef TSASERVER_H
#define TSASERVER_H

#include <QProcess>
#include <QString>

// A timestamp authority on 127.0.0.1 for one test (tests/common/tsa_server.py),
// answering with `openssl ts -reply` and the test PKI's TSA certificate, or
// misbehaving in the way its mode names. Stopped when destroyed.
class TsaServer
{
public:
    // mode: ok, capture, status500, truncated, wrongimprint, hugelength, nolength,
    // rejected, hold, silent. capturePath receives the raw request in capture mode.
    TsaServer(const QString &mode, const QString &pkiDir, const QString &capturePath = QString());
    ~TsaServer();

    // The port it listens on, 0 when it did not start.
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closedLoopbackPort();

#endif
