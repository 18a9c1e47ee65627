// KyFileHelper: the system clipboard as the paste and copy commands see it.
#include "kyfilehelper.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcFileHelper)

namespace {
// The mime data belongs to the clipboard and may change or vanish when its contents do, so callers
// read it at once and keep no pointer.
const QMimeData *clipboardData()
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// File managers and browsers often offer text beside the files or image they copy, so text counts
// only when neither comes with it. Null data gives false, which is why callers test for null again
// afterwards.
bool isTextOnly(const QMimeData *data)
{
    return data && data->hasText() && !data->hasUrls() && !data->hasImage();
}

// The local file of a URL when it names an existing file (not a folder).
QString existingFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QFileInfo info(url.toLocalFile());
    return info.isFile() ? info.absoluteFilePath() : QString();
}
} // namespace

// True for plain text, or for exactly one URL that names an existing file of type Pic. Two copied
// pictures give false, as does a folder.
bool KyFileHelper::isPasteEnabled() const
{
    const QMimeData *data = clipboardData();
    if (isTextOnly(data))
        return true;
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QString file = existingFile(data->urls().first());
    return !file.isEmpty() && getFileType(file) == Pic;
}

void KyFileHelper::copyToClipboard(const QString &text) const
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Returns the text untrimmed, or the bare name of a single existing file: "/home/a/scan.png" gives
// "scan.png".
QString KyFileHelper::getPasteContent() const
{
    const QMimeData *data = clipboardData();
    if (isTextOnly(data))
        return data->text();
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QString file = existingFile(data->urls().first());
    return file.isEmpty() ? QString() : QFileInfo(file).fileName();
}

// The list is mixed: one trimmed string for text, or one QUrl for each existing Pdf or Pic file.
// Other files are skipped without stopping the rest.
QVariantList KyFileHelper::getClipboardItems() const
{
    QVariantList items;
    const QMimeData *data = clipboardData();
    if (isTextOnly(data)) {
        // Text made only of blanks becomes empty here and leaves the list empty.
        const QString text = data->text().trimmed();
        if (!text.isEmpty()) {
            items.append(text);
            // Clipboard contents may be anything the user copied: never logged.
            qCDebug(lcFileHelper) << "Added plain text, length" << text.size();
        }
        return items;
    }
    if (!data || !data->hasUrls())
        return items;
    for (const QUrl &url : data->urls()) {
        const QString file = existingFile(url);
        if (file.isEmpty())
            continue;
        const FileType type = getFileType(file);
        if (type != Pdf && type != Pic)
            continue;
        items.append(url);
        qCDebug(lcFileHelper).noquote() << "Added file path:" << url.toString();
    }
    return items;
}
