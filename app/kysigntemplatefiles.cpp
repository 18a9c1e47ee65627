/*
 * Turns a signature picture, given as an address or as Base64 text, into a local file. Downloads
 * are keyed by their local path in m_pending, so later calls for a path only add a callback to the
 * running one. Base64 text is decoded at once and written as PNG under an unused name.
 */
#include "kysigntemplatefiles.h"

#include "kyfilehelper.h"
#include "kynetworkmanager.h"
#include "kypicturefile.h"

#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSignTmpl, "quillo.signtmpl")

KySignTemplateFiles::KySignTemplateFiles(QObject *parent)
    : QObject(parent)
{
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

    auto waiting = m_pending.find(localPath);
    if (waiting != m_pending.end()) {
        waiting->append(callback);
        return;
    }
    // Entered before the download starts, so that a call for the same path finds it. An empty
    // callback is stored too and skipped at the end.
    m_pending.insert(localPath, { callback });
    // The download may end after this store is gone: it then reaches nobody.
    const QPointer<KySignTemplateFiles> receiver(this);
    KyNetworkManager::instance()->downloadImage(
        imgUrl, savePath, [receiver, localPath](bool success, int code, const QString &msg, const QJsonObject &data) {
            if (!receiver)
                return;
            // take() drops the entry before the callbacks run: one that asks for the same template
            // again starts a new download instead of joining a finished list.
            const QList<Callback> callbacks = receiver->m_pending.take(localPath);
            for (const Callback &waiting : callbacks) {
                if (waiting)
                    waiting(success, code, msg, data);
            }
        });
}

QString KySignTemplateFiles::saveTempSignTmpl(const QString &base64Data)
{
    if (base64Data.isEmpty())
        return QString();
    QString text = base64Data;
    if (text.startsWith(QLatin1String("data:image/"))) {
        const int comma = text.indexOf(QLatin1Char(','));
        // In "data:image/png;base64,iVBO" the comma is at index 21 and "iVBO" is kept. Without
        // ";base64" before the comma the text stays whole.
        if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64")))
            text = text.mid(comma + 1);
    }
    const QImage image = KyPictureFile::decode(QByteArray::fromBase64(text.toUtf8()));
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
        // Only a taken name leads to another attempt; a failed write ends the search.
        if (KyPictureFile::writePng(image, localPath))
            return url;
        qCWarning(lcSignTmpl).noquote() << "Failed to save image to path:" << url;
        return QString();
    }
    return QString();
}
