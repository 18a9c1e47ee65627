#ifndef KYFILEURL_H
#define KYFILEURL_H

#include <QString>
#include <QUrl>

// The one text form of a file: the absolute, cleaned path as a file URL
// ("file:///home/u/a%20b.pdf" style, built by QUrl). Records, registry keys and
// tab entries compare this form, so one file never has two names.
namespace KyFileUrl {

// A local path ("/a/./b.pdf", "b.pdf", relative to the working directory) or a
// file URL, as an absolute cleaned local path. Empty for a non-file URL.
QString toLocalPath(const QString &pathOrUrl);
QString toLocalPath(const QUrl &url);

// The canonical URL text of a local path or file URL; empty for a non-file URL.
QString toUrlText(const QString &pathOrUrl);

// True for a text that names a local file: a plain path or a file URL.
bool isLocal(const QString &pathOrUrl);

} // namespace KyFileUrl

#endif
