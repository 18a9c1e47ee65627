// KyNetworkManager: downloading a picture to a local file. Not a service
// request: no base address and no token. GUI thread only.
#include "kynetworkmanager.h"

#include "kyfilehelper.h"
#include "kypicturefile.h"
#include "kyserviceconfig.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {
const QString kDownloadFailed = QStringLiteral("下载图片失败:");
}

// Checks the address, starts the transfer and returns; the outcome reaches callback later, through
// failLater or finishImageDownload.
void KyNetworkManager::downloadImage(const QString &url, const QString &savePath, const NetworkCallback &callback)
{
    const QUrl address(url, QUrl::TolerantMode);
    if (!KyServiceConfig::isAllowedAddress(address)) {
        qCWarning(lcNetwork).noquote() << "picture address refused (not https):"
                                       << address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        failLater(callback, QJSValue(), kDownloadFailed + QStringLiteral("地址无效"));
        return;
    }

    // A plain access manager: the service's token is never sent with a picture.
    auto *access = new QNetworkAccessManager(this);
    // A redirect may lead to another host but not from https down to http. The address finally
    // reached is checked again in finishImageDownload.
    access->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(address);
    request.setTransferTimeout(KyServiceConfig::timeoutMs());
    QNetworkReply *reply = access->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // Stops early on the announced size or, where that is unknown and total is -1, on the
        // bytes received so far. The aborted reply still finishes, with an error, so the callback
        // hears of it.
        if (received > kMaxImageBytes || total > kMaxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, access, savePath, callback] {
        finishImageDownload(reply, savePath, callback);
        // Deferred, because the reply is a child of this manager and its signal is still being
        // handled.
        access->deleteLater();
    });
}

void KyNetworkManager::finishImageDownload(QNetworkReply *reply, const QString &savePath,
                                           const NetworkCallback &callback)
{
    // Takes effect only back in the event loop, so the reply stays readable throughout this
    // method.
    reply->deleteLater();
    bool success = false;
    QString message;
    if (reply->error() != QNetworkReply::NoError) {
        message = kDownloadFailed + reply->errorString();
    } else if (!KyServiceConfig::isAllowedAddress(reply->url())) {
        message = kDownloadFailed + QStringLiteral("地址无效");
    } else {
        // One byte past the limit tells a picture that is too large from one that just fits:
        // 20971520 bytes are decoded, while 20971521 leave a null image and are reported as not a
        // picture.
        const QByteArray bytes = reply->read(kMaxImageBytes + 1);
        const QImage image = bytes.size() > kMaxImageBytes ? QImage() : KyPictureFile::decode(bytes);
        const QString localPath = KyFileHelper::instance()->getLocalPath(savePath);
        if (image.isNull())
            message = kDownloadFailed + QStringLiteral("不是图片");
        else if (!KyPictureFile::writePng(image, localPath))
            message = QStringLiteral("无法下载图片");
        else
            success = true;
    }
    if (success) {
        message = QStringLiteral("图片下载成功");
        qCDebug(lcNetwork).noquote() << message << savePath;
    } else {
        qCWarning(lcNetwork).noquote() << message << savePath;
    }
    // The callback gets savePath as the caller gave it, not the local path derived from it.
    if (callback)
        callback(success, success ? 0 : -1, message,
                 success ? QJsonObject{ { QStringLiteral("savePath"), savePath } } : QJsonObject());
}
