#include "kydocument.h"

#include "kyfileurl.h"
#include "kypictureplacement.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The check of a picture before the page view holds it for placing: the file
// is found through its URL (never by pasting text into a path), read and
// decoded here, so that the document is only ever given pictures that decode.

QVariantMap KyDocument::preparePicture(const QVariant &picture, double viewWidth, double viewHeight)
{
    const QString path = picture.metaType() == QMetaType::fromType<QUrl>()
                             ? KyFileUrl::toLocalPath(picture.toUrl())
                             : KyFileUrl::toLocalPath(picture.toString());
    QVariantMap result{{QStringLiteral("status"), 1}};
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        qCWarning(lcDocument) << "图片文件不可读:" << path;
        return result;
    }
    QSize size;
    if (!kyPictureDecodes(path, &size)) {
        qCWarning(lcDocument) << "无法解码图片:" << path << "字节数" << info.size();
        result.insert(QStringLiteral("status"), 2);
        return result;
    }
    const QRectF shown = kyPlacedPictureRect(QPointF(), size, QSizeF(viewWidth, viewHeight > 0 ? viewHeight : 1e9));
    result.insert(QStringLiteral("status"), 0);
    result.insert(QStringLiteral("url"), QUrl::fromLocalFile(path));
    result.insert(QStringLiteral("size"), shown.size());
    return result;
}
