#include "kydocument.h"

#include "kyappsettings.h"
#include "kyplatform_files.h"
#include "kysavefailure.h"
#include "rv_save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// A file another program wrote or replaced while the document was open. The
// document's file is recorded as it is read (readFileIntoEngine, and the
// preload of an open); every write over it checks it first (the guard of the
// save layer, rv_save_file.h), and the save paths ask here before they change
// anything, so that the user hears why and may save elsewhere. GUI thread.

bool KyDocument::fileChangedElsewhere()
{
    if (m_filePath.isEmpty() || isFileCreatFromClipBoard())
        return false;
    return rv_save_changed_elsewhere(QFile::encodeName(m_filePath).constData(), &m_fileIdentity) != 0;
}

bool KyDocument::refuseChangedFile()
{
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
    if (target == m_filePath || QFileInfo(target) == QFileInfo(m_filePath))
        return &m_fileIdentity;
    return nullptr;
}
