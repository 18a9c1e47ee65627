/*
 * Reduces a path or URL to an absolute, cleaned local path, from which the URL text and the
 * local-file test are both derived; an empty result means not local.
 */
#include "kyfileurl.h"

#include <QDir>
#include <QFileInfo>

namespace KyFileUrl {

namespace {
bool looksLikeUrl(const QString &text)
{
    // A scheme of two or more letters; a single letter is a Windows drive.
    const int colon = text.indexOf(QLatin1Char(':'));
    // Covers no colon (-1), a leading colon and a drive such as "C:"; "file:" has its colon at 4
    // and goes on.
    if (colon < 2)
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

QString absoluteClean(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Works on the text alone: symbolic links are not followed and the file need not exist.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

QString toLocalPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.isRelative() && url.scheme().isEmpty() ? absoluteClean(url.path()) : QString();
    return absoluteClean(url.toLocalFile());
}

QString toLocalPath(const QString &pathOrUrl)
{
    if (looksLikeUrl(pathOrUrl))
        return toLocalPath(QUrl(pathOrUrl));
    return absoluteClean(pathOrUrl);
}

QString toUrlText(const QString &pathOrUrl)
{
    const QString path = toLocalPath(pathOrUrl);
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

bool isLocal(const QString &pathOrUrl)
{
    return !toLocalPath(pathOrUrl).isEmpty();
}

} // namespace KyFileUrl
