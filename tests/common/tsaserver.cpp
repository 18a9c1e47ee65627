/*
 * Runs a Python server as a child process; the constructor blocks until its first output line, the
 * port number, arrives or the wait fails.
 */
#include "tsaserver.h"

#include <QTcpServer>

TsaServer::TsaServer(const QString &mode, const QString &pkiDir, const QString &capturePath)
{
    QStringList args = { QStringLiteral(QUILLO_TEST_DIR) + QStringLiteral("/common/tsa_server.py"), mode, pkiDir };
    if (!capturePath.isEmpty())
        args << capturePath;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000))
        return;
    // A read may bring part of a line, so this waits for a full one; without output the port
    // becomes 0.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    m_port = m_process.readLine().trimmed().toInt();
}

TsaServer::~TsaServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

int closedLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which nothing reserves after the close.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}
