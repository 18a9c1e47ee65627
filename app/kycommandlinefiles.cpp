/*
 * Sorts the program's arguments into URLs to open and refusals with a reason. read() makes each
 * path absolute and has kindReason() judge what it names; only a regular file goes on to
 * contentReason(), which opens it and looks for the PDF signature. An empty reason means the file
 * is accepted.
 */
#include "kycommandlinefiles.h"

#include "kydocumentpreload.h"
#include "kyplatform_files.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace KyCommandLineFiles {

namespace {

// Where nearly every PDF shows its header; only a file without one there
// has the rest of the preload's window read.
constexpr qint64 kQuickHead = 1024;

QString kindReason(KyPlatform::PathKind kind)
{
    switch (kind) {
    case KyPlatform::PathKind::RegularFile:
        break;
    case KyPlatform::PathKind::Missing:
        return QStringLiteral("文件不存在");
    case KyPlatform::PathKind::BrokenLink:
        return QStringLiteral("链接指向的文件不存在");
    case KyPlatform::PathKind::LinkLoop:
        return QStringLiteral("符号链接指回自身，找不到文件");
    case KyPlatform::PathKind::Directory:
        return QStringLiteral("这是一个文件夹，不是文件");
    case KyPlatform::PathKind::SpecialFile:
        return QStringLiteral("不是普通文件（管道、设备或套接字）");
    case KyPlatform::PathKind::NoPermission:
        return QStringLiteral("没有读取此文件的权限");
    case KyPlatform::PathKind::Unreadable:
        return QStringLiteral("无法读取文件");
    }
    return QString();
}

// Why the regular file at path is no document to open, or empty when it is one.
QString contentReason(const QString &path)
{
    QString why;
    qint64 size = 0;
    const int fd = KyPlatform::openRegularFile(path, KyPlatform::kMaxDocumentBytes, &why, &size);
    if (fd < 0) {
        // The file's size alone picks the message here: over the limit it is called too large,
        // otherwise unreadable.
        return QFileInfo(path).size() > KyPlatform::kMaxDocumentBytes ? QStringLiteral("文件大于 1 GB，无法打开")
                                                                        : QStringLiteral("无法读取文件");
    }
    QByteArray head(int(qMin(size, kQuickHead)), Qt::Uninitialized);
    qint64 got = KyPlatform::readFully(fd, head.data(), head.size());
    bool pdf = got >= 0 && head.left(int(got)).contains("%PDF-");
    // Reads on only if the first block came in full and more follows: a 300-byte file has been
    // read whole, while a 5000-byte one goes on from byte 1024, up to the window's end.
    if (!pdf && got == head.size() && size > kQuickHead) {
        head.resize(int(qMin(size, KyDocumentPreload::kPdfSignatureWindow)));
        const qint64 more = KyPlatform::readFully(fd, head.data() + got, head.size() - got);
        // The failure is kept as -1; added to 1024 it would give 1023 and pass for a success.
        got = more < 0 ? -1 : got + more;
    }
    ::close(fd);
    if (got < 0)
        return QStringLiteral("无法读取文件");
    // Only the bytes really read are judged, since the rest of the buffer is uninitialized.
    if (!pdf)
        pdf = KyDocumentPreload::looksLikePdf(head.left(int(got)));
    return pdf ? QString() : QStringLiteral("不是 PDF 文件");
}

} // namespace

Files read(const QStringList &arguments)
{
    Files files;
    // Element 0 is the program itself and is never a file to open.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("varnel://")))
            continue;
        const QUrl url(argument, QUrl::TolerantMode);
        const QString candidate = url.isLocalFile() ? url.toLocalFile() : argument;
        const QString path = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        const KyPlatform::PathKind kind = KyPlatform::pathKind(path);
        QString reason = kindReason(kind);
        if (kind == KyPlatform::PathKind::RegularFile)
            reason = contentReason(path);
        if (reason.isEmpty())
            files.open.append(QUrl::fromLocalFile(path));
        else
            files.refused.append({path, reason});
    }
    return files;
}

QString message(const QList<Refusal> &refused)
{
    QString text = QStringLiteral("以下文件无法打开：");
    for (const Refusal &refusal : refused)
        text += QStringLiteral("\n%1：%2").arg(refusal.path, refusal.reason);
    return text;
}

} // namespace KyCommandLineFiles
