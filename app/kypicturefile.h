#ifndef KYPICTUREFILE_H
#define KYPICTUREFILE_H

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures that come from outside (the web service, Base64 from QML) reach the
// disk only as pictures: decoded first, with a bound on their size, and written
// as PNG through a temporary file that is renamed into place.
namespace KyPictureFile {

// The picture of the bytes, or a null image for anything that is not one. The
// size is read before the pixels are decoded, so a small file cannot claim
// gigabytes of memory.
QImage decode(const QByteArray &bytes);

// Writes the picture as a PNG file at localPath through a temporary file beside
// it; false (and no file) when the folder is missing or the write fails.
bool writePng(const QImage &image, const QString &localPath);

} // namespace KyPictureFile

#endif
