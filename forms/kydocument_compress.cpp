// The document's compressed copy: "另存为缩小大小的PDF".

#include "kydocument.h"

#include "kyfileurl.h"
#include "rv_compress.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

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

} // namespace

// Writes a copy of the document to saveDocUrl with its pictures encoded again
// as JPEG at `quality` (0 to 1). The copy is made from the file's bytes after
// pending edits are saved, so neither the open document nor its file changes.
// 0 on success, -1 on failure. GUI thread; the open engine document is not
// touched, so its engine lock is not taken.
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

    const int result = rv_compress_buffer(ctx, buffer, nullptr, QFile::encodeName(target).constData(), quality);
    fz_drop_buffer(ctx, buffer);
    if (result != 0) {
        qCWarning(lcCompress) << "压缩失败:" << source << "->" << target << result;
        return -1;
    }
    return 0;
}
