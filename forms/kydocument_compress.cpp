// The document's compressed copy: "另存为缩小大小的PDF".

#include "kydocument.h"

#include "kyfilestoragemanager.h"
#include "kyfileurl.h"
#include "kysavefailure.h"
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

const QString kNotSmaller = QStringLiteral("压缩后的文件不比原文件小，未生成压缩文件");
const QString kEditsNotSaved = QStringLiteral("文件保存失败，未生成压缩文件");
// The engine's answer for a file whose password was not given.
constexpr int kNeedsPassword = -5;

} // namespace

// Writes a copy of the document to saveDocUrl with its pictures encoded again
// as JPEG at `quality` (0 to 1). The copy is made from the file's bytes after
// pending edits are saved, so neither the open document nor its file changes;
// when that save fails, no copy is made (it would lack the user's edits). The
// copy is written beside the target under a passing name, no more readable
// than the document's file, and takes the target's name only when it is
// smaller than the file: otherwise nothing is written, an existing target
// stays as it was, errorOccurred says why and the result is 1. 0 on success,
// -1 on failure, which the user is told with its reason. GUI
// thread; the open engine document is not touched, so its engine lock is not
// taken.
int KyDocument::compressDoc(const QUrl &saveDocUrl, float quality)
{
    settleOpen();
    if (!saveDocUrl.isLocalFile()) {
        KySaveFailure::show(KySaveFailure::compressText(QString()));
        return -1;
    }
    if (haveSignData() && saveDocument() < 0) {
        qCWarning(lcCompress) << "the edits could not be saved: no compressed copy is made";
        emit errorOccurred(kEditsNotSaved);
        KySaveFailure::show(kEditsNotSaved);
        return -1;
    }
    // The copy is made of the file: one another program wrote is not the document.
    if (fileChangedElsewhere()) {
        qCWarning(lcCompress) << "another program changed the file: no compressed copy is made";
        KySaveFailure::show(KySaveFailure::compressText(QString::fromUtf8(rv_save_reason(RV_SAVE_CHANGED_ELSEWHERE))));
        return -1;
    }

    const QString source = KyFileUrl::toLocalPath(filePath());
    const QString target = KyFileUrl::toLocalPath(saveDocUrl);
    if (source.isEmpty() || target.isEmpty() || !engineContext()) {
        KySaveFailure::show(KySaveFailure::compressText(QString()));
        return -1;
    }
    if (sameFile(source, target)) {
        qCWarning(lcCompress) << "压缩文件不能覆盖原文件:" << target;
        KySaveFailure::show(KySaveFailure::compressText(QStringLiteral("压缩文件不能覆盖原文件")));
        return -1;
    }

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCompress) << "Failed to open file:" << source;
        KySaveFailure::show(KySaveFailure::compressText(file.errorString()));
        return -1;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray targetPath = QFile::encodeName(target);
    QByteArray password = openPassword().toUtf8();

    // The engine reads the bytes where they are; they outlive the copy made of them.
    fz_context *ctx = engineContext();
    fz_buffer *buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx)
        buffer = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
    fz_catch(ctx)
        buffer = nullptr;
    if (!buffer) {
        KySaveFailure::show(KySaveFailure::compressText(QString()));
        return -1;
    }

    rv_save_failure failure{};
    const auto compress = [&] {
        return rv_compress_buffer_beside(ctx, buffer, password.isEmpty() ? nullptr : password.constData(),
                                         targetPath.constData(), quality, sourcePath.constData(), bytes.size(),
                                         &failure);
    };
    int result = compress();
    if (result == kNeedsPassword) {
        // The file asks for a password this document was not opened with (it
        // was protected since, or the document never opened): the one the
        // user last gave for this file is tried.
        const QByteArray remembered = KyFileStorageManager::instance()->getFileOpenPwd(filePath()).toUtf8();
        if (!remembered.isEmpty() && remembered != password) {
            password = remembered;
            failure = rv_save_failure{};
            result = compress();
        }
        if (result == kNeedsPassword)
            qCWarning(lcCompress) << "no password known opens" << source;
    }
    fz_drop_buffer(ctx, buffer);
    if (result == 1) {
        qCInfo(lcCompress) << "the compressed copy is not smaller than" << bytes.size() << "bytes";
        emit errorOccurred(kNotSmaller);
        return 1;
    }
    if (result != 0) {
        qCWarning(lcCompress) << "压缩失败:" << source << "->" << target << result << failure.message;
        const char *reason = rv_save_reason(failure.error_number);
        if (reason)
            emit errorOccurred(KySaveFailure::text(QString::fromUtf8(reason)));
        KySaveFailure::show(KySaveFailure::compressText(QString::fromUtf8(reason ? reason : failure.message)));
        return -1;
    }
    return 0;
}
