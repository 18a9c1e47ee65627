// The document's compressed copy: "另存为缩小大小的PDF".

#include "kydocument.h"

#include "kyfileurl.h"
#include "rv_compress.h"
#include "rv_page_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cstdio>

Q_LOGGING_CATEGORY(lcCompress, "quillo.compress")

namespace {

// A second name of the same file counts as the same file.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// A free name beside the target for the copy until it is known to be smaller.
QString passingName(const QString &target)
{
    const QFileInfo info(target);
    QTemporaryFile reserve(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!reserve.open()) {
        qCWarning(lcCompress) << "cannot write beside" << target;
        return QString();
    }
    // Only the name is kept: the copy is written as a new file, with the
    // permissions any new file of the user gets.
    return reserve.fileName();
}

const QString kNotSmaller = QStringLiteral("压缩后的文件不比原文件小，未生成压缩文件");

} // namespace

// Writes a copy of the document to saveDocUrl with its pictures encoded again
// as JPEG at `quality` (0 to 1). The copy is made from the file's bytes after
// pending edits are saved, so neither the open document nor its file changes.
// The copy is written beside the target under a passing name and takes the
// target's name only when it is smaller than the file: otherwise nothing is
// written, an existing target stays as it was, errorOccurred says why and the
// result is 1. 0 on success, -1 on failure. GUI thread; the open engine
// document is not touched, so its engine lock is not taken.
int KyDocument::compressDoc(const QUrl &saveDocUrl, float quality)
{
    if (!saveDocUrl.isLocalFile())
        return -1;
    if (haveSignData())
        saveDocument();

    const QString source = KyFileUrl::toLocalPath(filePath());
    const QString target = KyFileUrl::toLocalPath(saveDocUrl);
    if (source.isEmpty() || target.isEmpty() || !engineContext())
        return -1;
    if (sameFile(source, target)) {
        qCWarning(lcCompress) << "压缩文件不能覆盖原文件:" << target;
        return -1;
    }

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCompress) << "Failed to open file:" << source;
        return -1;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const QString passing = passingName(target);
    if (passing.isEmpty())
        return -1;
    const QByteArray passingPath = QFile::encodeName(passing);
    const QByteArray password = openPassword().toUtf8();

    // The engine reads the bytes where they are; they outlive the copy made of them.
    fz_context *ctx = engineContext();
    fz_buffer *buffer = nullptr;
    fz_try(ctx)
        buffer = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
    fz_catch(ctx)
        buffer = nullptr;
    if (!buffer)
        return -1;

    const int result = rv_compress_buffer(ctx, buffer, password.isEmpty() ? nullptr : password.constData(),
                                          passingPath.constData(), quality);
    fz_drop_buffer(ctx, buffer);
    if (result != 0) {
        QFile::remove(passing);
        qCWarning(lcCompress) << "压缩失败:" << source << "->" << target << result;
        return -1;
    }

    const qint64 compressed = QFileInfo(passing).size();
    if (compressed >= bytes.size()) {
        QFile::remove(passing);
        qCInfo(lcCompress) << "the compressed copy is not smaller:" << bytes.size() << "->" << compressed;
        emit errorOccurred(kNotSmaller);
        return 1;
    }
    const QByteArray targetPath = QFile::encodeName(target);
    if (std::rename(passingPath.constData(), targetPath.constData()) != 0) {
        QFile::remove(passing);
        qCWarning(lcCompress) << "cannot write" << target;
        return -1;
    }
    if (rv_flush_folder_of(targetPath.constData()) != 0)
        qCWarning(lcCompress) << "cannot flush the folder of" << target;
    return 0;
}
