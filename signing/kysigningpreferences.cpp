/*
 * Backs a settings page with cached certificate details and a timestamp address read from its
 * store on request. Changes of identity go through KySigningIdentity and then refresh(), which
 * rereads the certificate and emits identityChanged. Addresses are split by parseTsaAddress before
 * KyTsaSettings stores them. testTsa runs a probe on a pool thread, one at a time, and reports on
 * this object's thread through tsaTestFinished.
 */
#include "kysigningpreferences.h"

#include "kyfileurl.h"
#include "kysigningcertificate.h"
#include "kysigningidentity.h"
#include "kytsaclient.h"
#include "kytsaprobe.h"
#include "kytsasettings.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcSigningPreferences, "quillo.signing.preferences")

namespace {

QString localDate(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString addressText(const QString &host, int port, const QString &path)
{
    if (host.isEmpty())
        return QString();
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("http://%1:%2%3").arg(shownHost).arg(port).arg(path);
}

} // namespace

KySigningPreferences::KySigningPreferences(QObject *parent)
    : QObject(parent)
{
    refresh();
}

KySigningPreferences::~KySigningPreferences() = default;

void KySigningPreferences::refresh()
{
    m_identityFile = KySigningIdentity::configuredFile();
    m_generated = m_identityFile.isEmpty();
    m_identityError.clear();
    QString error;
    const QString path = KySigningIdentity::path(&error);
    KySigningCertificate certificate;
    if (path.isEmpty() || !KySigningCertificate::read(path, KySigningIdentity::password(), &certificate, &error)) {
        m_identityError = error;
        // Drops whatever a failed read may have filled in, so that the error does not appear next
        // to half a certificate.
        certificate = KySigningCertificate();
    }
    m_commonName = certificate.commonName;
    m_organisation = certificate.organisation;
    m_issuer = certificate.issuer;
    m_validFrom = localDate(certificate.validFrom);
    m_validTo = localDate(certificate.validTo);
    emit identityChanged();
}

QString KySigningPreferences::tsaAddress() const
{
    return addressText(KyTsaSettings::host(), KyTsaSettings::port(), KyTsaSettings::path());
}

QString KySigningPreferences::useIdentityFile(const QString &file, const QString &password)
{
    const QString path = QFileInfo(KyFileUrl::toLocalPath(file)).absoluteFilePath();
    if (file.isEmpty() || !QFileInfo(path).isFile())
        return QStringLiteral("请选择证书文件");
    QString error;
    // Read with no certificate to fill, purely as a test of file and password; nothing is stored
    // until it passes.
    if (!KySigningCertificate::read(path, password, nullptr, &error))
        return error;
    if (!KySigningIdentity::useFile(path, password))
        return QStringLiteral("无法保存证书密码，证书未更换");
    qCInfo(lcSigningPreferences) << "signing identity set to" << path;
    refresh();
    return QString();
}

void KySigningPreferences::useGeneratedIdentity()
{
    KySigningIdentity::useGenerated();
    qCInfo(lcSigningPreferences) << "signing with the generated identity";
    refresh();
}

bool KySigningPreferences::parseTsaAddress(const QString &address, QString *host, int *port, QString *path,
                                           QString *error)
{
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString text = address.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return refuse(QStringLiteral("地址格式应为 http://主机[:端口]/路径"));
    if (url.scheme() != QLatin1String("http"))
        return refuse(QStringLiteral("时间戳服务器只支持 http:// 地址"));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("地址中不能含有用户名、查询参数或“#”"));
    const QString urlPath = url.path(QUrl::FullyEncoded);
    const QString finalPath = urlPath.isEmpty() ? QStringLiteral("/") : urlPath;
    const QByteArray hostBytes = url.host(QUrl::FullyEncoded).toUtf8();
    // Text exactly as long as the limit is refused too, which leaves room for a closing zero byte.
    // Both parts are measured in the encoded form that is handed out.
    if (hostBytes.size() >= KY_TSA_HOST_SIZE || finalPath.toUtf8().size() >= KY_TSA_PATH_SIZE)
        return refuse(QStringLiteral("地址太长"));
    if (host)
        *host = url.host(QUrl::FullyEncoded);
    if (port)
        *port = url.port(80);
    if (path)
        *path = finalPath;
    return true;
}

QString KySigningPreferences::setTsaAddress(const QString &address)
{
    if (address.trimmed().isEmpty()) {
        KyTsaSettings::store(QString(), 0, QString());
        emit tsaAddressChanged();
        return QString();
    }
    QString host, path, error;
    int port = 0;
    if (!parseTsaAddress(address, &host, &port, &path, &error))
        return error;
    KyTsaSettings::store(host, port, path);
    emit tsaAddressChanged();
    return QString();
}

void KySigningPreferences::setTesting(bool testing)
{
    if (m_testing == testing)
        return;
    m_testing = testing;
    emit testingChanged();
}

void KySigningPreferences::testTsa(const QString &address)
{
    if (m_testing)
        return;
    // Starts from the stored authority; an address that parses replaces host, port and path
    // together.
    QString host = KyTsaSettings::host(), path = KyTsaSettings::path(), error;
    int port = KyTsaSettings::port();
    if (!address.trimmed().isEmpty() && !parseTsaAddress(address, &host, &port, &path, &error)) {
        emit tsaTestFinished(false, error);
        return;
    }
    if (host.isEmpty()) {
        emit tsaTestFinished(false, QStringLiteral("未设置时间戳服务器"));
        return;
    }
    setTesting(true);
    auto *watcher = new QFutureWatcher<KyTsaProbe>(this);
    // Connected before setFuture, so the end of a quick probe is not missed. The worker holds
    // copies of host, port and path and needs nothing from this object; if this object is
    // destroyed first, the watcher goes with it and this handler does not run.
    connect(watcher, &QFutureWatcher<KyTsaProbe>::finished, this, [this, watcher]() {
        const KyTsaProbe probe = watcher->result();
        watcher->deleteLater();
        // Cleared first, so that a handler of tsaTestFinished can start the next test at once.
        setTesting(false);
        if (!probe.ok) {
            emit tsaTestFinished(false, probe.error);
            return;
        }
        const QString name = probe.authority.isEmpty() ? QStringLiteral("（未给出名称）") : probe.authority;
        const QString time = probe.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The two-argument arg() replaces both markers in one pass, so a "%2" within the
        // authority's name stays as text.
        emit tsaTestFinished(true, QStringLiteral("时间戳服务器可用：%1，时间 %2").arg(name, time));
    });
    watcher->setFuture(QtConcurrent::run([host, port, path]() { return KyTsaProbe::run(host, port, path); }));
}
