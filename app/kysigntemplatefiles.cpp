#include "kysigntemplatefiles.h"

#include "kyfilehelper.h"
#include "kyserviceconfig.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSignTmpl, "quillo.signtmpl")

namespace {
const QString kDownloadFailed = QStringLiteral("下载图片失败:");

// The picture of the bytes, or a null image. The size is checked before the
// pixels are decoded, so a small file cannot claim gigabytes.
QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return QImage();
    return reader.read();
}

// Writes the picture as a PNG file through a temporary file beside it.
bool writePng(const QImage &image, const QString &localPath)
{
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
} // namespace

KySignTemplateFiles::KySignTemplateFiles(QObject *parent)
    : QObject(parent)
    , m_access(new QNetworkAccessManager(this))
{
    // A redirect may not go from https to plain http.
    m_access->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

KySignTemplateFiles *KySignTemplateFiles::instance()
{
    static KySignTemplateFiles *object = new KySignTemplateFiles;
    return object;
}

void KySignTemplateFiles::saveSignTmpl(const QString &imgUrl, const QString &tmplId, const Callback &callback)
{
    if (imgUrl.isEmpty())
        return;
    KyFileHelper *files = KyFileHelper::instance();
    const QString savePath = files->getSignTmplPath(tmplId);
    const QString localPath = files->getLocalPath(savePath);
    if (QFileInfo(localPath).isFile()) {
        if (callback)
            callback(true, 0, QString(), QJsonObject{ { QStringLiteral("savePath"), savePath } });
        return;
    }

    const QUrl url(imgUrl, QUrl::StrictMode);
    if (!url.isValid() || !KyServiceConfig::isAllowedAddress(url)) {
        qCWarning(lcSignTmpl) << "template address refused (not https):" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        if (callback) {
            // Reported from the event loop, as a download failure would be.
            QTimer::singleShot(0, this, [callback] {
                callback(false, -1, kDownloadFailed + QStringLiteral("地址无效"), QJsonObject());
            });
        }
        return;
    }

    auto waiting = m_pending.find(localPath);
    if (waiting != m_pending.end()) {
        waiting->append(callback);
        return;
    }
    m_pending.insert(localPath, { callback });

    QNetworkRequest request(url);
    request.setTransferTimeout(KyServiceConfig::timeoutMs());
    QNetworkReply *reply = m_access->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, localPath, savePath] { finishDownload(reply, localPath, savePath); });
}

void KySignTemplateFiles::finishDownload(QNetworkReply *reply, const QString &localPath, const QString &savePath)
{
    reply->deleteLater();
    bool success = false;
    QString message;
    if (reply->error() != QNetworkReply::NoError) {
        message = kDownloadFailed + reply->errorString();
    } else if (!KyServiceConfig::isAllowedAddress(reply->url())) {
        message = kDownloadFailed + QStringLiteral("地址无效");
    } else {
        const QByteArray bytes = reply->read(kMaxDownloadBytes + 1);
        const QImage image = bytes.size() > kMaxDownloadBytes ? QImage() : decodePicture(bytes);
        if (image.isNull())
            message = kDownloadFailed + QStringLiteral("不是图片");
        else if (!writePng(image, localPath))
            message = QStringLiteral("无法下载图片");
        else
            success = true;
    }
    if (success)
        message = QStringLiteral("图片下载成功");
    else
        qCWarning(lcSignTmpl).noquote() << message;

    const QList<Callback> callbacks = m_pending.take(localPath);
    const QJsonObject data = success ? QJsonObject{ { QStringLiteral("savePath"), savePath } } : QJsonObject();
    for (const Callback &callback : callbacks) {
        if (callback)
            callback(success, success ? 0 : -1, message, data);
    }
}

QString KySignTemplateFiles::saveTempSignTmpl(const QString &base64Data)
{
    if (base64Data.isEmpty())
        return QString();
    QString text = base64Data;
    if (text.startsWith(QLatin1String("data:image/"))) {
        const int comma = text.indexOf(QLatin1Char(','));
        if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64")))
            text = text.mid(comma + 1);
    }
    const QImage image = decodePicture(QByteArray::fromBase64(text.toUtf8()));
    if (image.isNull()) {
        qCWarning(lcSignTmpl) << "Failed to decode base64 image data";
        return QString();
    }

    // A new name for every signature: an older file is never handed out again.
    KyFileHelper *files = KyFileHelper::instance();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString url = files->getSignTmplTempPath();
        const QString localPath = files->getLocalPath(url);
        if (QFileInfo::exists(localPath))
            continue;
        if (writePng(image, localPath))
            return url;
        qCWarning(lcSignTmpl).noquote() << "Failed to save image to path:" << url;
        return QString();
    }
    return QString();
}
