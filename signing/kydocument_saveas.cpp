#include "kydocument.h"

#include "kyfileurl.h"
#include "ky_annot_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// Save as and the temporary working copy. GUI thread only.

int KyDocument::saveDocumentAs(const QString &filePath)
{
    settleOpen();
    // A path or a file URL names the target, whatever the dialog handed over.
    // Anything else names no file: nothing is written, and least of all the
    // document's own file.
    QString target = KyFileUrl::toLocalPath(filePath);
    if (target.isEmpty()) {
        qCWarning(lcSave) << "另存为: not a file:" << filePath;
        return -1;
    }
    // The document's own file, chosen again, is a plain save. Any other is
    // written as chosen, whatever became of the document's file: it is read
    // through the descriptor it was opened with.
    if (isOwnFile(target))
        target.clear();
    // The file chosen now replaces any a failed signing chose before.
    m_signingTarget.clear();
    m_saveAsPath = target;
    return saveDocument();
}

void KyDocument::saveToTempCopy()
{
    settleOpen();
    if (m_tempFilePath.isEmpty()) {
        const QString folder = makeTempDir(true);
        if (folder.isEmpty())
            return;
        m_tempFilePath = QDir(folder).filePath(QFileInfo(m_filePath).completeBaseName() + QStringLiteral(".pdf"));
    }
    int written = -1;
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument) {
            qCWarning(lcSave) << "Failed to get pdf_specifics!";
        } else {
            const QByteArray path = QFile::encodeName(m_tempFilePath);
            ky_save_options options{};
            written = ky_save_write(m_engineContext, m_engineDocument, path.constData(), &options, nullptr, 0);
        }
    }
    if (written != 0) {
        qCWarning(lcSave) << "Failed to save document to temp file:" << m_tempFilePath;
        // No copy was made: the document goes on reading its own file.
        if (!QFile::exists(m_tempFilePath))
            m_tempFilePath.clear();
    }
    reopenDocument();
}
