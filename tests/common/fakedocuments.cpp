/*
 * Answers the calls of the window and the password dialog from fields the test sets, and logs most
 * of them in calls. The manager makes one document per local path and passes each document's
 * openFinished on as its own. An open through openDocumentLater is queued, then answered by
 * openDocument, whose result sets isOpened before the signal goes out.
 */
#include "fakedocuments.h"

int FakeDocument::openDocument(const QUrl &url, const QString &password)
{
    calls << QStringLiteral("openDocument(%1)").arg(password);
    filePath = url.toLocalFile();
    if (!exists)
        return -1;
    // An empty password on the file means no such protection, so it matches nothing, not even an
    // empty attempt.
    const bool isOpen = !fileOpenPassword.isEmpty() && password == fileOpenPassword;
    const bool isEdit = !fileEditPassword.isEmpty() && password == fileEditPassword;
    haveEditPWD = !fileEditPassword.isEmpty();
    if (isEdit)
        editPWD = password;
    if (fileOpenPassword.isEmpty() && fileEditPassword.isEmpty())
        return 1;
    // A file with only an edit password still opens when no password is given; a wrong one that is
    // not empty is refused with 0.
    if (!isOpen && !isEdit && !(fileOpenPassword.isEmpty() && password.isEmpty()))
        return 0;
    haveOpenPWD = !fileOpenPassword.isEmpty();
    if (isOpen)
        openPWD = password;
    // 6 when the password matches both, 4 for the edit password alone, otherwise 2, which includes
    // the edit-protected file opened without a password.
    return isOpen && isEdit ? 6 : isEdit ? 4 : 2;
}

void FakeDocument::openDocumentLater(const QUrl &url, const QString &password)
{
    // Queued even when it is answered at once, so opens held earlier are answered first, in order.
    m_heldOpens.append({ url, password });
    if (!holdOpens)
        answerOpen();
}

void FakeDocument::answerOpen()
{
    while (!m_heldOpens.isEmpty()) {
        // Taken off the queue before the signal, so a slot that opens another file from
        // openFinished does not get this one answered twice.
        const auto [url, password] = m_heldOpens.takeFirst();
        const int result = openDocument(url, password);
        isOpened = result > 0;
        emit openFinished(url, result);
    }
}

bool FakeDocument::authOpenPWD(const QString &password)
{
    calls << QStringLiteral("authOpenPWD(%1)").arg(password);
    return fileOpenPassword.isEmpty() || password == fileOpenPassword;
}

bool FakeDocument::authEditPWD(const QString &password)
{
    calls << QStringLiteral("authEditPWD(%1)").arg(password);
    return !fileEditPassword.isEmpty() && password == fileEditPassword;
}

bool FakeDocument::clearPWD(int clearType)
{
    calls << QStringLiteral("clearPWD(%1)").arg(clearType);
    return clearResult;
}

bool FakeDocument::resetPWD(const QString &openPassword, const QString &editPassword)
{
    calls << QStringLiteral("resetPWD(%1,%2)").arg(openPassword, editPassword);
    return resetResult;
}

FakeDocument *FakeDocumentManager::document(const QString &localPath)
{
    // A reference into the hash: assigning doc below also stores the new document under its path.
    FakeDocument *&doc = m_documents[localPath];
    if (!doc) {
        doc = new FakeDocument(this);
        connect(doc, &FakeDocument::openFinished, this, &FakeDocumentManager::openFinished);
    }
    return doc;
}

QObject *FakeDocumentManager::addDocument(const QUrl &url)
{
    calls << QStringLiteral("addDocument(%1)").arg(url.toString());
    if (!url.isLocalFile())
        return nullptr;
    return document(url.toLocalFile());
}

QObject *FakeDocumentManager::getDocWithFileUrl(const QUrl &url)
{
    return url.isLocalFile() ? m_documents.value(url.toLocalFile()) : nullptr;
}

void FakeDocumentManager::closeDocument(const QUrl &url)
{
    calls << QStringLiteral("closeDocument(%1)").arg(url.toString());
    // Closed at once: the stand-in does not look for other windows' tabs.
    if (FakeDocument *doc = m_documents.value(url.toLocalFile()))
        doc->isOpened = false;
}

bool FakeDocumentManager::docHaveUnsavedData(const QUrl &url)
{
    // value() gives null for an unknown path and, unlike document(), adds no entry.
    FakeDocument *doc = m_documents.value(url.toLocalFile());
    return doc && doc->unsaved;
}

int FakeDocumentManager::saveDoc(const QUrl &url)
{
    calls << QStringLiteral("saveDoc(%1)").arg(url.toString());
    FakeDocument *doc = m_documents.value(url.toLocalFile());
    return doc ? doc->saveResult : -1;
}

bool FakeDocumentManager::checkAllDoc()
{
    calls << QStringLiteral("checkAllDoc()");
    return allowQuit;
}

bool FakeDocumentManager::checkWindowClose(QObject *)
{
    calls << QStringLiteral("checkWindowClose()");
    return allowQuit;
}

void FakeDocumentManager::updateDocument(const QUrl &oldUrl, const QUrl &newUrl)
{
    calls << QStringLiteral("updateDocument(%1,%2)").arg(oldUrl.toString(), newUrl.toString());
}
