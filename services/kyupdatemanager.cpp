/*
 * Runs an update check as a chain of callbacks: a version reply leads either to an emptied update
 * folder or to a download, and a downloaded file that passes its checks is announced. m_checking
 * is set at the start of the chain and must be cleared on every way out, or later checks would do
 * nothing. The digest and signature of the current offer stay in members after the download,
 * because the installer is checked against the digest again when the user starts it. Starting is a
 * separate step that relies on the path announced earlier in the same run.
 */
#include "kyupdatemanager.h"

#include "kyaccountgate.h"
#include "kyinstallerverifier.h"
#include "kymupdfmanager.h"
#include "kynetworkmanager.h"
#include "kyplatform_update.h"
#include "kyserviceconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVersionNumber>

Q_LOGGING_CATEGORY(lcUpdate, "quillo.update")

namespace {
const QLatin1String kPartSuffix(".part");
const QLatin1String kSignatureSuffix(".sig");

// "1.1.0" -> "110", the form the service compares.
QString versionDigits()
{
    return QCoreApplication::applicationVersion().remove(QLatin1Char('.'));
}

// Turns each digit into one version part, so "110" shows as 1.1.0. This serves the log; the
// decision in onVersionReply compares plain numbers.
QVersionNumber shownVersion(const QString &digits)
{
    QList<int> parts;
    for (const QChar c : digits)
        parts << c.digitValue();
    return QVersionNumber(parts);
}

bool insideFolder(const QString &path, const QString &folder)
{
    // Cleaning the path first resolves "..", so "update/../x" cannot pass as a child. The added
    // slash keeps a sibling such as "update2" from matching, and the second test refuses files in
    // subfolders.
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))
        && QFileInfo(clean).absolutePath() == QDir::cleanPath(folder);
}
} // namespace

KyUpdateManager::KyUpdateManager(QObject *parent)
    : QObject(parent)
    , m_access(new QNetworkAccessManager(this))
    , m_quitCheck([] { return KyMupdfManager::instance()->checkAllDoc(); })
    , m_quit([] { QCoreApplication::exit(0); })
{
    // Redirects from https to http are not followed. Those that are followed get their final
    // address checked in onDownloadFinished.
    m_access->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

KyUpdateManager::~KyUpdateManager() = default;

void KyUpdateManager::setContent(const QString &content)
{
    // Setting the same text again emits nothing, which keeps bindings from being re-evaluated
    // without a change.
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

// Either function may be empty: without a quit check startUpdater refuses to go on, and without a
// quit function the program keeps running after the installer has started.
void KyUpdateManager::setQuitHandlers(const std::function<bool()> &quitCheck, const std::function<void()> &quit)
{
    m_quitCheck = quitCheck;
    m_quit = quit;
}

QString KyUpdateManager::updateFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("update"));
}

QString KyUpdateManager::installerFileName(const QUrl &address, const QString &version)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // Decoding comes before the reduction, so "My%20App.exe" becomes "MyApp.exe" and not
    // "My20App.exe".
    QString name = address.fileName(QUrl::FullyDecoded);
    name.remove(unsafe);
    name = name.left(120);
    // This test follows the cut to 120 characters, since the cut could itself produce one of these
    // endings. Names ending in ".part" or ".sig" are replaced because those suffixes mark the
    // files kept beside an installer.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.endsWith(kPartSuffix) || name.endsWith(kSignatureSuffix))
        name = QStringLiteral("update_%1.bin").arg(version);
    return name;
}

QByteArray KyUpdateManager::installerScriptText(const QString &installerPath)
{
    QString path = installerPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Three pings go out about a second apart, which makes the two-second wait. The empty quotes
    // after "start" are the window title; without them the quoted path would be taken as the
    // title.
    return QStringLiteral("\n@echo off\n"
                          ":: Wait for 2 seconds\n"
                          "ping 127.0.0.1 -n 3 > nul\n"
                          ":: Start the installer\n"
                          "start \"\" \"%1\"\n"
                          ":: Exit this batch file\n"
                          "exit\n")
        .arg(path)
        .toUtf8();
}

void KyUpdateManager::checkForUpdates()
{
    if (m_checking)
        return;
    // Returning before m_checking is set lets a later call try again once a service is configured.
    // No signal is emitted in this case.
    if (!KyAccountGate::serviceConfigured()) {
        qCDebug(lcUpdate) << "未配置服务: no update check";
        return;
    }
    m_checking = true;
    // The reply may come after this manager is gone: it then reaches nobody.
    const QPointer<KyUpdateManager> receiver(this);
    KyNetworkManager::instance()->getVersion(
        versionDigits(), KyPlatform::updateOsCode(), KyPlatform::updateArchCode(),
        [receiver](bool success, int code, const QString &msg, const QJsonObject &data) {
            if (receiver)
                receiver->onVersionReply(success, code, msg, data);
        });
}

void KyUpdateManager::onVersionReply(bool success, int code, const QString &msg, const QJsonObject &data)
{
    // A failed reply leaves the update folder and the announced installer as they were, and emits
    // no signal.
    if (!success) {
        qCDebug(lcUpdate).noquote() << "失败，code:" << code << ", msg:" << msg;
        endCheck();
        return;
    }
    qCDebug(lcUpdate) << "获取成功!";
    // The service sends the version as a JSON number, and going through qint64 gives plain digits
    // without a fraction or exponent. A missing or non-numeric value becomes 0, which is never
    // newer.
    const QString version = QString::number(qint64(data.value(QLatin1String("version")).toDouble(0)));
    const QString installUrl = data.value(QLatin1String("installUrl")).toString();
    qCDebug(lcUpdate).noquote() << "当前版本:" << shownVersion(versionDigits()).toString()
                                << "最新版本:" << shownVersion(version).toString();

    // An installer that is not newer than the running program is never taken.
    const bool newer = version.toLongLong() > versionDigits().toLongLong();
    // With version 1.1.0 running, the local number is 110: an offer of 120 goes on to the
    // download, while 110 or 100 ends here.
    if (installUrl.isEmpty() || !newer) {
        clearUpdateFolder();
        endCheck();
        emit updateCheckFinished();
        return;
    }
    qCDebug(lcUpdate) << "开始下载";
    // The notes are set before the download starts, so they are in place when updateReady is
    // emitted.
    setContent(data.value(QLatin1String("content")).toString());
    downloadUpdate(QUrl(installUrl, QUrl::TolerantMode), version,
                   data.value(QLatin1String("md5")).toString().toUtf8(),
                   QByteArray::fromBase64(data.value(QLatin1String("signature")).toString().toLatin1()));
}

void KyUpdateManager::downloadUpdate(const QUrl &address, const QString &version, const QByteArray &md5,
                                     const QByteArray &signature)
{
    // The query and user part are dropped because they can carry credentials that do not belong in
    // a log.
    qCDebug(lcUpdate).noquote() << "开始下载:" << address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (!KyServiceConfig::isAllowedAddress(address)) {
        qCWarning(lcUpdate) << "installer address refused (not https)";
        endCheck();
        return;
    }
    const QString folder = updateFolder();
    const QString path = QDir(folder).filePath(installerFileName(address, version));
    // The name has already been reduced to plain characters; this confirms that the joined path
    // lies directly in the update folder. mkpath also succeeds when the folder exists.
    if (!insideFolder(path, folder) || !QDir().mkpath(folder)) {
        qCDebug(lcUpdate).noquote() << "无法创建目录:" << folder;
        endCheck();
        return;
    }
    // Both must be stored before the reuse test below, because announce writes m_signature to disk
    // and verifyInstaller reads m_md5.
    m_md5 = md5;
    m_signature = signature;

    // An installer left by an earlier check is reused without a download, yet still goes through
    // the signature check in announce.
    if (KyInstallerVerifier::md5Matches(path, md5)) {
        qCDebug(lcUpdate).noquote() << "文件已存在且校验和正确:" << path;
        announce(path, version);
        return;
    }

    // The download goes to a file of its own and replaces the installer only
    // once it has passed its checks.
    auto *file = new QFile(path + kPartSuffix, this);
    // Truncating discards what an interrupted download left behind. On failure the file can be
    // deleted at once, since no reply refers to it yet.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcUpdate).noquote() << "无法保存更新文件:" << path;
        delete file;
        endCheck();
        return;
    }
    QNetworkRequest request(address);
    // The timeout runs while no data moves, so it does not limit the length of the whole download.
    request.setTransferTimeout(KyServiceConfig::timeoutMs());
    QNetworkReply *reply = m_access->get(request);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file] {
        // Counts the bytes written plus those waiting, so the limit holds even when the server
        // announces no length. Aborting makes the reply finish with an error, which leaves the
        // cleanup to onDownloadFinished.
        if (file->size() + reply->bytesAvailable() > kMaxInstallerBytes || file->write(reply->readAll()) < 0)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        qCDebug(lcUpdate) << "下载进度:" << received << "/" << total;
        // An announced length above the limit stops the download early. The total is -1 when
        // unknown, and then the limit in the readyRead handler decides.
        if (total > kMaxInstallerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, file, path, version] { onDownloadFinished(reply, file, path, version); });
}

void KyUpdateManager::onDownloadFinished(QNetworkReply *reply, QFile *file, const QString &path,
                                         const QString &version)
{
    // Deletion is deferred because this runs inside the reply's own finished signal. Both objects
    // stay usable until control returns to the event loop.
    reply->deleteLater();
    file->deleteLater();
    // After redirects the reply's address is the one that delivered the data, so the address rule
    // is applied to it again.
    const bool failed = reply->error() != QNetworkReply::NoError || !KyServiceConfig::isAllowedAddress(reply->url());
    if (!failed)
        file->write(reply->readAll());
    // The checks below open the file by name, so buffered bytes must be on disk before they read
    // it.
    file->flush();
    file->close();
    // The check ends before the result is judged, so each failure below leaves the way open for
    // another attempt.
    endCheck();
    if (failed) {
        qCDebug(lcUpdate).noquote() << "下载失败:" << reply->errorString();
        file->remove();
        return;
    }
    if (!KyInstallerVerifier::md5Matches(file->fileName(), m_md5)) {
        qCDebug(lcUpdate).noquote() << "文件校验和不匹配:" << path;
        file->remove();
        return;
    }
    const QByteArray key = KyServiceConfig::updatePublicKey();
    // Without a configured key this test is skipped, and announce then reports the installer as
    // one that cannot be started.
    if (!key.isEmpty() && !KyInstallerVerifier::signatureValid(file->fileName(), m_signature, key)) {
        qCWarning(lcUpdate).noquote() << "installer signature does not verify:" << path;
        file->remove();
        return;
    }
    // QFile::rename does not overwrite an existing file, so an older installer of the same name
    // has to go first.
    QFile::remove(path);
    if (!file->rename(path)) {
        qCDebug(lcUpdate).noquote() << "无法保存更新文件:" << path;
        file->remove();
        return;
    }
    qCDebug(lcUpdate).noquote() << "下载完成且校验和正确，文件路径:" << path;
    announce(path, version);
}

void KyUpdateManager::announce(const QString &path, const QString &version)
{
    // Needed for a reused installer, which arrives with the check still marked as running. After a
    // download the flag is already clear and this changes nothing.
    endCheck();
    // The old signature goes even when the new offer has none, so that it cannot be paired with a
    // different installer.
    QFile::remove(path + kSignatureSuffix);
    if (!m_signature.isEmpty()) {
        // The file object closes at the end of this block, so the signature is completely written
        // before verifyInstaller reads it back.
        QFile signature(path + kSignatureSuffix);
        if (signature.open(QIODevice::WriteOnly))
            signature.write(m_signature);
    }
    const bool canInstall = verifyInstaller(path);
    // With no key configured the installer is still announced, with canInstall false. With a key,
    // a file that fails is deleted together with its signature.
    if (!canInstall && !KyServiceConfig::updatePublicKey().isEmpty()) {
        // A key is configured and this file is not signed with it.
        qCWarning(lcUpdate).noquote() << "installer signature does not verify:" << path;
        QFile::remove(path);
        QFile::remove(path + kSignatureSuffix);
        return;
    }
    if (m_filePath != path) {
        m_filePath = path;
        emit filePathChanged();
    }
    if (m_canInstall != canInstall) {
        m_canInstall = canInstall;
        emit canInstallChanged();
    }
    // Emitted last, so a listener that reads filePath or canInstall finds the new values.
    emit updateReady(version, path);
}

bool KyUpdateManager::verifyInstaller(const QString &path) const
{
    // The key is fetched anew for each verification, so a changed setting takes effect without a
    // restart. With no key the answer is false.
    const QByteArray key = KyServiceConfig::updatePublicKey();
    if (path.isEmpty() || key.isEmpty() || !KyInstallerVerifier::md5Matches(path, m_md5))
        return false;
    QFile signature(path + kSignatureSuffix);
    // The limit bounds what is read into memory. A missing signature file has size 0 and is caught
    // by the failed open.
    if (signature.size() > 64 * 1024 || !signature.open(QIODevice::ReadOnly))
        return false;
    return KyInstallerVerifier::signatureValid(path, signature.readAll(), key);
}

void KyUpdateManager::startUpdater()
{
    // One copy of the path serves the whole method, so both verifications and the start concern
    // the same file even if m_filePath changes during the quit check. Before the first
    // announcement the path is empty and verification refuses it.
    const QString path = m_filePath;
    if (!verifyInstaller(path)) {
        qCWarning(lcUpdate).noquote() << "installer not started: it is not signed with the configured key:" << path;
        return;
    }
    if (!m_quitCheck || !m_quitCheck())
        return; // the user keeps working; nothing is started
    // The file may have changed while the quit was being asked about.
    if (!verifyInstaller(path)) {
        qCWarning(lcUpdate).noquote() << "installer changed before its start:" << path;
        return;
    }
    // The program quits only after the installer has been started; if the start fails, it keeps
    // running.
    if (!KyPlatform::startInstaller(path)) {
        qCWarning(lcUpdate).noquote() << "installer could not be started:" << path;
        return;
    }
    if (m_quit)
        m_quit();
}

void KyUpdateManager::clearUpdateFolder()
{
    QDir folder(updateFolder());
    if (!folder.exists()) {
        qCDebug(lcUpdate).noquote() << "目录不存在:" << folder.path();
        return;
    }
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link, because deleting recursively through it would
        // empty a folder elsewhere. Results are not checked, so one entry that cannot be deleted
        // does not stop the others.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}
