#ifndef KYPDFTHUMBNAIL_H
#define KYPDFTHUMBNAIL_H

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

// Small pictures of PDF pages for the file lists, drawn with Qt PDF (not the
// document engine) and kept as JPEG files in the per-user thumbnail cache, one
// file per path, page, requested box and state of the file. Everything here is
// safe to call from any thread: calls share nothing but the cache folder.
class KyPdfThumbnail
{
public:
    // What an id "<path>?width=W&height=H&page=P" asks for.
    struct Request
    {
        QString path;
        int width = 0;
        int height = 0;
        int page = 0;
    };

    // Parses an id; false when it has no "?". The path is percent-decoded, so a
    // caller can escape the characters an image URL would take apart ("#", "?",
    // "%"), as encodeURIComponent() does in QML. Unknown items (such as "v=")
    // are ignored, a later item overrides an earlier one, and a value that is
    // not a 32-bit integer counts as 0.
    static bool parseId(const QString &id, Request *request);

    // The page (in points) fitted into the box, keeping its aspect ratio; a
    // height of 0 or less fits by width.
    static QSize fitPage(const QSizeF &pagePoints, int width, int height);

    // The transparent picture with the program's logo in the middle, shown for
    // files that cannot be drawn.
    static QImage placeholder(int width, int height);

    // The thumbnail folder below the per-user cache location, created private
    // to the user with all its parents. Empty when it cannot be made.
    static QString cacheFolder();

    // The cache file's name for the file as it is now: MD5 of the path's
    // UTF-8 bytes, page, box, and the file's stamp.
    static QString cacheFileName(const QString &path, int page, int width, int height);
    // The part of the name shared by every state of the file.
    static QString cacheNamePrefix(const QString &path, int page, int width, int height);
    // The file's last change and size, as a name part; changed by every save.
    static QString fileStamp(const QString &path);

    // The picture for an id: from the cache, freshly drawn (then size is set to
    // the fitted size and the file is stored), the placeholder, or a null image
    // for a malformed id. Blocks while it draws.
    static QImage thumbnail(const QString &id, QSize *size = nullptr);
};

#endif
