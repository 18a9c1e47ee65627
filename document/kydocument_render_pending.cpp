#include "kydocument.h"

// Rendering into the page-image cache, page text and search are not built yet:
// until they are, nothing renders and a search finds nothing.

QImage KyDocument::renderPageToImage(int, double, bool, float, float, float, float, float, float)
{
    return QImage();
}

QString KyDocument::saveImageToFile(const QImage &, int, float, bool, float, float, float, float)
{
    return QString();
}

QImage KyDocument::getCachedPageImage(int, float, bool, float, float, float, float, float, float)
{
    return QImage();
}

QString KyDocument::getImageCachePath(int, float, bool, float, float, float, float)
{
    return QString();
}

void KyDocument::search(const QString &)
{
}

void KyDocument::nextSearchResult()
{
}

void KyDocument::previousSearchResult()
{
}

void KyDocument::clearSearch()
{
}
