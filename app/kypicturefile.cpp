/*
 * Checks the size that picture bytes declare before decoding them, and saves images so that only a
 * complete PNG takes the target name.
 */
#include "kypicturefile.h"

#include <QBuffer>
#include <QImageReader>
#include <QSaveFile>

namespace KyPictureFile {

namespace {
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
}

QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Multiplied in 64 bits, since 65536 x 65536 would overflow an int; 8192 x 8192 still passes.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
        return QImage();
    return reader.read();
}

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

} // namespace KyPictureFile
