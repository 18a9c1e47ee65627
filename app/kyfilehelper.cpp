/*
 * Answers questions about files for the views and proposes where to save documents. Most
 * operations first bring their argument to a local path with getLocalPath and then ask the file
 * system afresh, so no answer is cached. Password checks are delegated to KyPdfHelper, either one
 * at a time while the caller waits or as a batch on pool threads whose answers return through a
 * script callback. The last used folder lives in the user's settings and not in the object.
 */
#include "kyfilehelper.h"

#include "kyfileurl.h"
#include "kymodal.h"
#include "kypdfhelper.h"
#include "kystartup.h"
#include "kytempfolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcFileHelper)

namespace {
const QLatin1String kFileUrlPrefix("file:///");

bool isFileUrlText(const QString &text)
{
    return text.startsWith(kFileUrlPrefix);
}

// Every call opens the settings anew; the temporary object writes pending changes out when it is
// destroyed at the end of the caller's statement.
QSettings lastFolderStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolmar"), QStringLiteral("Varnel"));
}

const QStringList &pictureSuffixes()
{
    static const QStringList list = { "jpg", "png", "jpeg", "bmp", "heic" };
    return list;
}

const QStringList &officeSuffixes()
{
    static const QStringList list = { "doc", "docx", "dotx", "xls", "xlsx", "xltx", "ppt", "pptx", "potx" };
    return list;
}

const QStringList &otherOfficeSuffixes()
{
    static const QStringList list = { "wps", "wpt", "et",  "ett", "dps", "dpt", "txt", "odp",
                                      "otp", "ods", "ots", "odt", "ott", "otg", "odg", "odf" };
    return list;
}
} // namespace

KyFileHelper::KyFileHelper(QObject *parent)
    : QObject(parent)
{
}

KyFileHelper *KyFileHelper::instance()
{
    static KyFileHelper *object = new KyFileHelper;
    return object;
}

QString KyFileHelper::getLocalPath(const QString &filePath) const
{
    if (!isFileUrlText(filePath))
        return filePath;
    return KyFileUrl::toLocalPath(QUrl(filePath, QUrl::TolerantMode));
}

QString KyFileHelper::getAbsolutePath(const QString &filePath) const
{
    // Empty input gives the bare prefix, not empty text, so callers cannot test the result for
    // emptiness.
    if (filePath.isEmpty())
        return kFileUrlPrefix;
    const QString url = KyFileUrl::toUrlText(filePath);
    // A path that has no URL form is handed back as it came.
    return url.isEmpty() ? filePath : url;
}

QString KyFileHelper::getFileName(const QString &filePath) const
{
    return QFileInfo(getLocalPath(filePath)).fileName();
}

QString KyFileHelper::getBaseName(const QString &filePath) const
{
    return QFileInfo(getLocalPath(filePath)).completeBaseName();
}

QString KyFileHelper::getSuffix(const QString &filePath) const
{
    return QFileInfo(getLocalPath(filePath)).suffix();
}

QString KyFileHelper::getPdfFilePath(const QString &filePath) const
{
    const QFileInfo info(getLocalPath(filePath));
    return QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pdf"))
        .toString();
}

QString KyFileHelper::getModifiedName(const QString &filePath) const
{
    const QFileInfo info(getLocalPath(filePath));
    if (!info.exists())
        return QString();
    return info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

qint64 KyFileHelper::getFileSize(const QString &filePath) const
{
    const QFileInfo info(getLocalPath(filePath));
    // Zero stands for a missing file as well as an empty one; pathExists tells them apart.
    return info.exists() ? info.size() : 0;
}

bool KyFileHelper::pathExists(const QString &filePath) const
{
    const QString local = getLocalPath(filePath);
    return !local.isEmpty() && QFileInfo::exists(local);
}

bool KyFileHelper::fileIsExists(const QString &filePath) const
{
    return pathExists(filePath);
}

KyFileHelper::FileType KyFileHelper::getFileType(const QString &filePath) const
{
    const QString suffix = getSuffix(filePath);
    if (suffix.isEmpty())
        return Unsupported;
    if (suffix == QLatin1String("pdf"))
        return Pdf;
    if (pictureSuffixes().contains(suffix))
        return Pic;
    if (officeSuffixes().contains(suffix))
        return Office;
    // This list includes "txt", so plain text files are reported as WsAndOdf.
    if (otherOfficeSuffixes().contains(suffix))
        return WsAndOdf;
    if (suffix == QLatin1String("ofd"))
        return Ofd;
    return Unsupported;
}

QString KyFileHelper::processFilePath(const QVariant &input) const
{
    // Only these two exact types are handled; any other value, such as a number or null, ends as
    // empty text.
    if (input.metaType().id() == QMetaType::QUrl) {
        const QUrl url = input.toUrl();
        // A local file gets the one text form that records and tabs compare.
        if (url.isLocalFile())
            return KyFileUrl::toUrlText(url.toLocalFile());
        return url.toString(QUrl::FullyEncoded);
    }
    if (input.metaType().id() == QMetaType::QString)
        return input.toString();
    return QString();
}

QString KyFileHelper::adjustSavePath(const QString &originalPath) const
{
    const QString marker = QCoreApplication::applicationName() + QStringLiteral("/tempTransferFiles/");
    // Only paths through the transfer folder are redirected. They come back as local paths, while
    // others keep the form they had, URL text included.
    if (!originalPath.contains(marker))
        return originalPath;
    const QString local = getLocalPath(originalPath);
    const QString name = local.section(QLatin1Char('/'), -1);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/') + name);
}

QString KyFileHelper::generatedSavePath(const QString &source, const QString &name) const
{
    // Without a source of its own, the desktop, where the user finds it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A missing desktop folder is replaced by the documents folder before the source is
    // considered.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString local = source.isEmpty() ? QString() : KyFileUrl::toLocalPath(getLocalPath(source));
    if (!local.isEmpty()) {
        const QFileInfo info(local);
        const QString cache = KyTempFolders::cacheRoot();
        // The slash added on both sides makes the comparison respect folder names: with the cache
        // at "/c/app", a file in "/c/app" or below counts as generated, but one in "/c/app2" does
        // not.
        const bool generated = !cache.isEmpty() && (info.absolutePath() + QLatin1Char('/')).startsWith(cache + QLatin1Char('/'));
        if (!generated && info.absoluteDir().exists())
            folder = info.absolutePath();
    }
    // Taking the file name alone drops any folders in name, so the proposal stays in the chosen
    // folder.
    QString base = QFileInfo(name).fileName();
    // Removing the suffix in either case keeps "A.PDF" from becoming "A.PDF.pdf".
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    if (base.isEmpty())
        base = QStringLiteral("未标题");
    const QDir dir(folder);
    QString candidate = dir.filePath(base + QStringLiteral(".pdf"));
    // The number goes up until a name is free, ending at 9999. Nothing is reserved, so the name
    // can still be taken before the caller saves.
    for (int number = 1; QFileInfo::exists(candidate) && number < 10000; ++number)
        candidate = dir.filePath(QStringLiteral("%1(%2).pdf").arg(base).arg(number));
    return candidate;
}

bool KyFileHelper::checkFileOpenPWD(const QString &filePath, const QString &pwd) const
{
    // Qt PDF reads the file in the helper process, within its limits.
    return KyPdfHelper::probePassword(getLocalPath(filePath), pwd) != KyPdfHelper::WrongPassword;
}

void KyFileHelper::checkFilesOpenPWDLater(const QStringList &filePaths, const QStringList &pwds, const QJSValue &done)
{
    QList<QPair<QString, QString>> files;
    // value() gives an empty password when pwds is shorter than filePaths, where at() would go out
    // of range.
    for (qsizetype i = 0; i < filePaths.size(); ++i)
        files.append({ getLocalPath(filePaths.at(i)), pwds.value(i) });
    // Each probe waits for a helper process: they wait side by side.
    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture, so that a batch finishing at once is not missed. With this
    // object as context, the script engine is touched on the object's thread and not on a pool
    // thread.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        QJSEngine *engine = qjsEngine(this);
        // An object that no engine has been given to yet has none of its own.
        if (!engine)
            engine = KyStartup::qmlEngine();
        // Without an engine or a function to call, the answers are dropped silently.
        if (!engine || !done.isCallable())
            return;
        // Results come in the order of the input, whichever probe finishes first.
        const QList<bool> opens = watcher->future().results();
        QJSValue answers = engine->newArray(uint(opens.size()));
        for (qsizetype i = 0; i < opens.size(); ++i)
            answers.setProperty(quint32(i), opens.at(i));
        QJSValue function = done;
        const QJSValue result = function.call({ answers });
        // A script exception arrives as a returned value and would otherwise go unnoticed.
        if (result.isError())
            qCWarning(lcFileHelper).noquote() << "script callback failed:" << result.toString();
    });
    // The list is moved into the computation, which outlives this call, and the function captures
    // nothing, so the pool threads share no state with this object.
    watcher->setFuture(QtConcurrent::mapped(std::move(files), [](const QPair<QString, QString> &file) {
        return KyPdfHelper::probePassword(file.first, file.second) != KyPdfHelper::WrongPassword;
    }));
}

void KyFileHelper::openLocalPath(const QString &path) const
{
    // Files are refused here, so that a document or program is not launched by its path.
    if (!QFileInfo(path).isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromUserInput(path, QString(), QUrl::AssumeLocalFile));
}

QString KyFileHelper::lastOpenDir() const
{
    const QString stored = lastFolderStore().value(QStringLiteral("lastOpenDir")).toString();
    // The remembered folder may have been deleted or unmounted since.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void KyFileHelper::setLastOpenDir(const QString &filePath) const
{
    // Stores the containing folder: "/a/b/c.pdf" is remembered as "/a/b".
    lastFolderStore().setValue(QStringLiteral("lastOpenDir"), QFileInfo(getLocalPath(filePath)).absolutePath());
}
