// The document's compressed copy: "另存为缩小大小的PDF" and "减小文件大小".

#include "kydocument.h"

#include "kycloseguard.h"
#include "kycompressionrun.h"
#include "kyfilestoragemanager.h"
#include "kyfileurl.h"
#include "kymessagebox.h"
#include "kysavefailure.h"
#include "rv_save_file.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
const QString kEditsNotWritten = QStringLiteral("编辑内容无法写入副本，未生成压缩文件");
const QString kSaveFirst =
    QStringLiteral("文档中有待签名的签名域，只有保存文档时才能签名。压缩副本需要先保存文档，是否保存并压缩？");

// A size in bytes as the user reads it.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / 1024 / 1024, 'f', 2) + QStringLiteral(" MB");
    return QString::number(qMax<qint64>(1, (bytes + 512) / 1024)) + QStringLiteral(" KB");
}

// Shows a box once the event loop comes back to the application itself and
// no other box, dialog or long action's wait runs: no handler of a window, a
// tab or a document is on the stack under the box's own event loop, where a
// close could take it away, and the box never comes over another one (the
// quit question, a save question) whose answer it would confuse.
void showWhenIdle(std::function<void()> box)
{
    KyCloseGuard::instance()->afterLoops(std::move(box));
}

} // namespace

// What compressing needs, taken on the GUI thread: the document's bytes, its
// pending edits written in, and the passwords to try. False when no copy can
// be made: *failure then holds what the user is told (empty when already told).
bool KyDocument::prepareCompression(const QUrl &saveDocUrl, float quality, KyCompressionRun::Job *job,
                                    QString *failure)
{
    if (!saveDocUrl.isLocalFile()) {
        *failure = KySaveFailure::compressText(QString());
        return false;
    }
    // The copy holds what the user sees, and the document's file stays as it
    // is: the pending edits are written into the copy, not saved. Only a save
    // signs a signature field waiting for it, so then the user is asked first.
    bool edits = haveSignData();
    if (edits && signaturesWaitingForSave()) {
        if (KyMessageBox().question(QStringLiteral("提示"), kSaveFirst) != 0)
            return false;
        if (saveDocument() < 0) {
            qCWarning(lcCompress) << "the edits could not be saved: no compressed copy is made";
            emit errorOccurred(kEditsNotSaved);
            *failure = kEditsNotSaved;
            return false;
        }
        edits = haveSignData();
    }
    // One another program wrote is not the document the user sees.
    if (fileChangedElsewhere()) {
        qCWarning(lcCompress) << "another program changed the file: no compressed copy is made";
        *failure = KySaveFailure::compressText(QString::fromUtf8(rv_save_reason(RV_SAVE_CHANGED_ELSEWHERE)));
        return false;
    }

    const QString source = KyFileUrl::toLocalPath(filePath());
    const QString target = KyFileUrl::toLocalPath(saveDocUrl);
    if (source.isEmpty() || target.isEmpty() || !engineContext()) {
        *failure = KySaveFailure::compressText(QString());
        return false;
    }
    if (sameFile(source, target)) {
        qCWarning(lcCompress) << "压缩文件不能覆盖原文件:" << target;
        *failure = KySaveFailure::compressText(QStringLiteral("压缩文件不能覆盖原文件"));
        return false;
    }

    if (edits) {
        if (!writeCopyWithEdits(&job->bytes, failure)) {
            qCWarning(lcCompress) << "the edits could not be written into the copy: no compressed copy is made";
            emit errorOccurred(failure->isEmpty() ? kEditsNotWritten : *failure);
            return false;
        }
    } else {
        // The copy is made of the file: nothing waits here for the survey of a
        // file just opened.
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcCompress) << "Failed to open file:" << source;
            *failure = KySaveFailure::compressText(file.errorString());
            return false;
        }
        job->bytes = file.readAll();
    }
    job->fileSize = QFileInfo(source).size();
    job->sourcePath = QFile::encodeName(source);
    job->targetPath = QFile::encodeName(target);
    job->password = openPassword().toUtf8();
    job->remembered = KyFileStorageManager::instance()->getFileOpenPwd(filePath()).toUtf8();
    job->quality = quality;
    return true;
}

// The result code of a finished run, with errorOccurred for what failed;
// *failure holds what the user is told (empty for nothing).
int KyDocument::compressionResult(const KyCompressionRun::Outcome &outcome, const KyCompressionRun::Job &job,
                                  QString *failure)
{
    if (outcome.result == 1) {
        qCInfo(lcCompress) << "the compressed copy is not smaller than" << job.sizeToBeat() << "bytes";
        emit errorOccurred(kNotSmaller);
        return 1;
    }
    if (outcome.result != 0) {
        qCWarning(lcCompress) << "压缩失败:" << job.sourcePath << "->" << job.targetPath << outcome.result
                              << outcome.message;
        const char *reason = rv_save_reason(outcome.errorNumber);
        if (reason)
            emit errorOccurred(KySaveFailure::text(QString::fromUtf8(reason)));
        *failure = KySaveFailure::compressText(reason ? QString::fromUtf8(reason) : outcome.message);
        return -1;
    }
    return 0;
}

// Writes a copy of the document to saveDocUrl with its pictures encoded again
// as JPEG at `quality` (0 to 1). The copy is made from the document as the
// user sees it: the file's bytes, or, with pending edits, the document with
// the edits written in (writeCopyWithEdits), so neither the open document,
// its pending edits nor its file changes; when the edits cannot be written,
// no copy is made (it would lack them). The
// copy is written beside the target under a passing name, no more readable
// than the document's file, and takes the target's name only when it is
// smaller than the file: otherwise nothing is written, an existing target
// stays as it was, errorOccurred says why and the result is 1. 0 on success,
// -1 on failure, which the user is told with its reason. GUI thread, which
// waits for the copy; the open engine document is not touched, so its engine
// lock is not taken.
int KyDocument::compressDoc(const QUrl &saveDocUrl, float quality)
{
    KyCompressionRun::Job job;
    QString failure;
    if (!prepareCompression(saveDocUrl, quality, &job, &failure)) {
        if (!failure.isEmpty())
            KySaveFailure::show(failure);
        return -1;
    }
    const int result = compressionResult(KyCompressionRun::run(job), job, &failure);
    if (!failure.isEmpty())
        KySaveFailure::show(failure);
    return result;
}

bool KyDocument::compressDocLater(const QUrl &saveDocUrl, float quality)
{
    if (m_compression) {
        qCWarning(lcCompress) << "a compressed copy is being written already";
        return false;
    }
    KyCompressionRun::Job job;
    QString failure;
    if (!prepareCompression(saveDocUrl, quality, &job, &failure)) {
        if (!failure.isEmpty())
            showWhenIdle([failure] { KySaveFailure::show(failure); });
        return false;
    }
    const QString target = QFile::decodeName(job.targetPath);
    const qint64 before = job.sizeToBeat();
    const auto done = [this, job](const KyCompressionRun::Outcome &outcome) {
        QString failure;
        const int result = compressionResult(outcome, job, &failure);
        const qint64 before = job.sizeToBeat();
        const qint64 after = QFileInfo(QFile::decodeName(job.targetPath)).size();
        // The box may come after the tab has gone: it names the files.
        const QString copyName = QFileInfo(QFile::decodeName(job.targetPath)).fileName();
        const QString sourceName = QFileInfo(QFile::decodeName(job.sourcePath)).fileName();
        QString notice;
        if (result == 1)
            notice = QStringLiteral("压缩后的文件没有变小，未保存副本\n文档：%1").arg(sourceName);
        else if (result == 0 && after >= before)
            notice = QStringLiteral("已保存副本，但压缩后的文件没有变小（%1 → %2）\n副本：%3")
                         .arg(sizeText(before), sizeText(after), copyName);
        else if (result == 0)
            notice = QStringLiteral("压缩完成：%1 → %2\n副本：%3").arg(sizeText(before), sizeText(after), copyName);
        // The box is queued before anyone hears that the copy is done: a close
        // of the window that waited for the copy comes after the box.
        if (!failure.isEmpty())
            showWhenIdle([failure] { KySaveFailure::show(failure); });
        else if (!notice.isEmpty())
            showWhenIdle([notice] { KyMessageBox().information(QStringLiteral("提示"), notice); });
        m_compression.reset();
        QGuiApplication::restoreOverrideCursor();
        emit compressingChanged();
        emit compressFinished(result);
    };
    qCInfo(lcCompress) << "compressing" << before << "bytes into" << target;
    // Busy but usable: the window answers while the copy is written.
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_compression = KyCompressionRun::start(std::move(job), this, done);
    emit compressingChanged();
    return true;
}

void KyDocument::giveUpCompression()
{
    if (!m_compression)
        return;
    qCInfo(lcCompress) << "the compressed copy is given up: its document goes";
    m_compression->giveUp();
    m_compression.reset();
    QGuiApplication::restoreOverrideCursor();
}
