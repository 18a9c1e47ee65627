#include "kypdfthumbnail.h"

#include "kypdfhelper.h"
#include "kyplatform_dirs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QFloat16>

Q_LOGGING_CATEGORY(lcThumbnail, "quillo.thumbnail")

namespace {

// Boxes without a width or height get the size of a portrait card.
constexpr int DefaultPlaceholderWidth = 164;
constexpr int DefaultPlaceholderHeight = 232;
// Lower boxes get a placeholder this high, so that the logo fits.
constexpr int MinimumPlaceholderHeight = 104;

int parameterValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// A cached thumbnail, or a null image when there is none. A file that no longer
// decodes is removed, so that the caller draws it again.
QImage readCached(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QImage();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcThumbnail).noquote() << "Damaged thumbnail removed:" << path << reader.errorString();
        QFile::remove(path);
    }
    return image;
}

// The pictures of earlier states of one file, page and box.
void removeOlderStates(const QString &folder, const QString &prefix)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ prefix + QLatin1Char('*') }, QDir::Files))
        QFile::remove(dir.filePath(name));
}

void writeCached(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG") || !file.commit())
        qCWarning(lcThumbnail).noquote() << "Thumbnail not stored:" << path << file.errorString();
}

} // namespace

bool KyPdfThumbnail::parseId(const QString &id, Request *request)
{
    const int mark = id.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return false;
    Request parsed;
    parsed.path = QUrl::fromPercentEncoding(id.left(mark).toUtf8());
    const QString parameters = id.section(QLatin1Char('?'), 1, 1);
    for (const QString &item : parameters.split(QLatin1Char('&'))) {
        if (item.startsWith(QLatin1String("width=")))
            parsed.width = parameterValue(item.mid(6));
        else if (item.startsWith(QLatin1String("height=")))
            parsed.height = parameterValue(item.mid(7));
        else if (item.startsWith(QLatin1String("page=")))
            parsed.page = parameterValue(item.mid(5));
    }
    *request = parsed;
    return true;
}

QSize KyPdfThumbnail::fitPage(const QSizeF &pagePoints, int width, int height)
{
    const double pw = pagePoints.width();
    const double ph = pagePoints.height();
    if (height > 0 && ph / pw > double(height) / double(width))
        return QSize(int(height * pw / ph), height);
    return QSize(width, int(width * ph / pw));
}

QImage KyPdfThumbnail::placeholder(int width, int height)
{
    int w = width > 0 ? width : DefaultPlaceholderWidth;
    int h = height;
    if (h <= 0) {
        h = DefaultPlaceholderHeight;
    } else if (h < MinimumPlaceholderHeight) {
        // The ratio goes through half precision, as the card layout expects.
        const qfloat16 ratio(double(w) / double(h));
        w = int(float(ratio) * MinimumPlaceholderHeight);
        h = MinimumPlaceholderHeight;
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QImage logo(QStringLiteral(":/qml/icons/logo.png"));
    if (!logo.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPoint((w - logo.width()) / 2, (h - logo.height()) / 2), logo);
    }
    return image;
}

QString KyPdfThumbnail::cacheFolder()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (root.isEmpty())
        return QString();
    const QString folder = root + QStringLiteral("/thumbnails");
    if (!KyPlatform::makePrivateDir(root) || !KyPlatform::makePrivateDir(folder)) {
        qCWarning(lcThumbnail).noquote() << "Thumbnail folder not available:" << folder;
        return QString();
    }
    return folder;
}

QString KyPdfThumbnail::cacheFileName(const QString &path, int page, int width, int height)
{
    return cacheNamePrefix(path, page, width, height) + fileStamp(path) + QStringLiteral(".jpg");
}

QString KyPdfThumbnail::cacheNamePrefix(const QString &path, int page, int width, int height)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("%1_%2_%3x%4_").arg(QString::fromLatin1(digest)).arg(page).arg(width).arg(height);
}

QString KyPdfThumbnail::fileStamp(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    return QString::number(modified.isValid() ? modified.toMSecsSinceEpoch() : 0, 36) + QLatin1Char('-')
        + QString::number(info.size(), 36);
}

QImage KyPdfThumbnail::thumbnail(const QString &id, QSize *size)
{
    Request request;
    if (!parseId(id, &request) || request.width < 1 || request.page < 0)
        return QImage();
    if (!QFileInfo(request.path).isFile())
        return placeholder(request.width, request.height);

    // The cache is asked before the file is parsed: a hit costs one small read.
    // Its name holds the file's time and size, so that a picture of the file
    // as it was before a save, a signing or a change by another program is
    // never shown for it: that file is drawn again.
    const QString folder = cacheFolder();
    const QString stamp = fileStamp(request.path);
    const QString prefix = cacheNamePrefix(request.path, request.page, request.width, request.height);
    const QString cachePath = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + prefix + stamp
                                                                 + QStringLiteral(".jpg");
    if (!cachePath.isEmpty()) {
        const QImage cached = readCached(cachePath);
        if (!cached.isNull())
            return cached;
    }

    // Qt PDF draws in the helper process, which a hostile file may take down.
    QSize fitted;
    const QImage thumb = KyPdfHelper::drawPage(request.path, request.page, request.width, request.height, &fitted);
    if (thumb.isNull())
        return placeholder(request.width, request.height);
    // A file written while it was drawn may have been drawn half old, half
    // new: such a picture is shown once and never stored.
    if (!cachePath.isEmpty() && fileStamp(request.path) == stamp) {
        removeOlderStates(folder, prefix);
        writeCached(thumb, cachePath);
    }
    if (size)
        *size = fitted;
    return thumb;
}
