#include "kydocument.h"

#include "kyappsettings.h"
#include "ky_document_engine.h"
#include "kyplatform_files.h"
#include "kysavefailure.h"
#include "kywholedigest.h"
#include "rv_save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <cerrno>
#include <utility>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// A file another program wrote or replaced while the document was open. The
// document's file is recorded as it is read (readFileIntoEngine, and the
// preload of an open); every write over it checks it first (the guard of the
// save layer, rv_save_file.h), and the save paths ask here before they change
// anything, so that the user hears why and may save elsewhere. A file whose
// time alone changed, its bytes those the document read, is not a changed
// file: a backup or sync program touched it. GUI thread.

void KyDocument::startWholeDigest()
{
    // A small file is in memory, bytes and all: its digest is taken of them
    // when it is needed.
    if (m_wholeDigest)
        std::exchange(m_wholeDigest, nullptr)->stop();
    if (m_fileIdentity.known && m_fileIdentity.size > KyPlatform::kDocumentInMemoryBytes)
        m_wholeDigest = KyWholeDigest::start(m_filePath, m_fileIdentity);
}

void KyDocument::takeWholeDigest(bool wait)
{
    if (m_filePath.isEmpty() || !m_fileIdentity.known)
        return;
    const QByteArray path = QFile::encodeName(m_filePath);
    if (!m_fileIdentity.whole_known) {
        if (m_wholeDigest) {
            if (wait || m_wholeDigest->isDone())
                m_wholeDigest->applyTo(&m_fileIdentity);
        } else if (wait && timeAloneChanged()) {
            QMutexLocker engine(&m_engineMutex);
            const unsigned char *data = nullptr;
            int fd = -1;
            size_t length = 0;
            ky_document_bytes_source(m_engineBytes, &data, &fd, &length);
            if (data)
                rv_file_identity_digest_bytes(data, length, &m_fileIdentity);
        }
    }
    if (rv_file_identity_renew_time(path.constData(), &m_fileIdentity))
        qCInfo(lcSave) << "the file's time changed, its content did not:" << m_filePath;
}

bool KyDocument::timeAloneChanged() const
{
    struct stat now;
    return ::stat(QFile::encodeName(m_filePath).constData(), &now) == 0
        && (unsigned long long)now.st_dev == m_fileIdentity.device
        && (unsigned long long)now.st_ino == m_fileIdentity.inode && (long long)now.st_size == m_fileIdentity.size
        && ((long long)now.st_mtim.tv_sec != m_fileIdentity.mtime_seconds
            || (long long)now.st_mtim.tv_nsec != m_fileIdentity.mtime_nanoseconds);
}

bool KyDocument::fileChangedElsewhere()
{
    if (m_filePath.isEmpty() || isFileCreatFromClipBoard())
        return false;
    takeWholeDigest();
    return rv_save_changed_elsewhere(QFile::encodeName(m_filePath).constData(), &m_fileIdentity) != 0;
}

bool KyDocument::isOwnFile(const QString &target) const
{
    if (target.isEmpty() || m_filePath.isEmpty())
        return false;
    if (QDir::cleanPath(QFileInfo(target).absoluteFilePath()) == QDir::cleanPath(QFileInfo(m_filePath).absoluteFilePath()))
        return true;
    // Another name of the same file (a link); names of files that do not
    // exist name nothing alike.
    struct stat one, other;
    return ::stat(QFile::encodeName(target).constData(), &one) == 0
        && ::stat(QFile::encodeName(m_filePath).constData(), &other) == 0 && one.st_dev == other.st_dev
        && one.st_ino == other.st_ino;
}

bool KyDocument::fileFolderGone() const
{
    if (m_filePath.isEmpty())
        return false;
    struct stat folder;
    const QByteArray path = QFile::encodeName(QFileInfo(m_filePath).absolutePath());
    return ::stat(path.constData(), &folder) != 0 ? errno == ENOENT || errno == ENOTDIR : !S_ISDIR(folder.st_mode);
}

bool KyDocument::refuseChangedFile()
{
    if (!isFileCreatFromClipBoard() && fileFolderGone()) {
        // The document still reads its file through the descriptor it opened:
        // all of it can be saved elsewhere.
        qCWarning(lcSave) << "the folder of the file is gone: nothing can be written beside it" << m_filePath;
        const QString text = KySaveFailure::folderGoneText();
        emit errorOccurred(text);
        if (KySaveFailure::offerSaveAs(text))
            QMetaObject::invokeMethod(
                this, [this] { emit KyAppSettings::instance()->saveAsOffered(this); }, Qt::QueuedConnection);
        return true;
    }
    if (!fileChangedElsewhere())
        return false;
    qCWarning(lcSave) << "another program changed the file since it was read: nothing is written over it"
                      << m_filePath;
    const QString text = bytesIntact() ? KySaveFailure::changedElsewhereText() : KySaveFailure::unreadableText();
    emit errorOccurred(text);
    if (!bytesIntact()) {
        KySaveFailure::show(text);
        return true;
    }
    // The window opens its save dialog once this box and the call that
    // asked for the save are done.
    if (KySaveFailure::offerSaveAs(text))
        QMetaObject::invokeMethod(
            this, [this] { emit KyAppSettings::instance()->saveAsOffered(this); }, Qt::QueuedConnection);
    return true;
}

bool KyDocument::bytesIntact()
{
    if (!m_fileIdentity.known || m_fileIdentity.size <= KyPlatform::kDocumentInMemoryBytes)
        return true;
    takeWholeDigest();
    // The descriptor the bytes are read through still holds the file it
    // opened: only a write into that very file spoils them.
    struct stat now;
    const QByteArray path = QFile::encodeName(m_filePath);
    if (::stat(path.constData(), &now) != 0 || (unsigned long long)now.st_dev != m_fileIdentity.device
        || (unsigned long long)now.st_ino != m_fileIdentity.inode)
        return true;
    return rv_save_changed_elsewhere(path.constData(), &m_fileIdentity) == 0;
}

rv_file_identity *KyDocument::fileGuard(const QString &target)
{
    if (m_filePath.isEmpty() || isFileCreatFromClipBoard())
        return nullptr;
    if (!isOwnFile(target))
        return nullptr;
    // Asked under the engine lock too: no waiting here. The save paths asked
    // fileChangedElsewhere() first, which waited.
    takeWholeDigest(false);
    return &m_fileIdentity;
}
