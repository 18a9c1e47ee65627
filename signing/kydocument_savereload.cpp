#include "kydocument.h"

#include "kyformmodel.h"
#include "kysaverun.h"
#include "kysigndata.h"
#include "ky_document_engine.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

// Reading a document again after a save that appended to its file, or to a
// copy of it made by a save as. The bytes the file held before are unchanged,
// so the page tree, the page sizes, the outline and the stamps of the file
// stay as they were read; only the pages whose annotations or content the save
// wrote, and the form fields when the save wrote fields, are read again. GUI
// thread only.

bool KyDocument::canReloadInPart(const SaveRun &run)
{
    return run.appended && !m_pagesDeleted && !m_pagesCropped && !m_pagesAdded && m_pageRotations.isEmpty()
        && !m_haveWaterMark && !m_deleteOriginHeader && !m_deleteOriginWater && !m_decorationGarbage
        && !haveHeaderFooter();
}

bool KyDocument::reloadChangedParts(const QSet<int> &changedPages)
{
    ky_document_bytes *buffer = readFileIntoEngine(m_filePath);
    if (!buffer)
        return false;
    const QByteArray magic = m_filePath.toUtf8();
    fz_document *document = nullptr;
    int pageCount = 0;
    float maxWidth = 0;
    float maxHeight = 0;
    {
        QMutexLocker engine(&m_engineMutex);
        document = ky_document_open_bytes(m_engineContext, buffer, magic.constData(), nullptr, 0);
        if (document && ky_document_authenticate(m_engineContext, document, m_openPWD.toUtf8().constData()) <= 0) {
            ky_document_drop(m_engineContext, document);
            document = nullptr;
        }
        pageCount = countPagesLocked();
        maxWidth = m_maxWidth;
        maxHeight = m_maxHeight;
        if (document && pageCount <= 0) {
            ky_document_drop(m_engineContext, document);
            document = nullptr;
        }
    }
    if (!document) {
        ky_document_drop_bytes(m_engineContext, buffer);
        qCWarning(lcSave) << "the saved file could not be read again in part:" << m_filePath;
        return false;
    }

    replaceEngineDocument(document, buffer);
    {
        // The appended file has the pages it had: what was known of them stays.
        QMutexLocker engine(&m_engineMutex);
        m_pageCount = pageCount;
        m_maxWidth = maxWidth;
        m_maxHeight = maxHeight;
        m_pageCache.fill(nullptr, pageCount);
    }
    // The page images go (the views draw the visible pages again); the outline
    // did not change.
    const bool outlineStale = m_outlineStale;
    clearImgCache();
    m_outlineStale = outlineStale;
    clearPageText();

    QList<int> pages = changedPages.values();
    std::sort(pages.begin(), pages.end());
    for (int page : std::as_const(pages)) {
        if (page < 0 || page >= pageCount)
            continue;
        QList<QSharedPointer<KySignData>> dropped;
        {
            QMutexLocker containers(&m_documentMutex);
            dropped = m_signDataByPage.take(page);
            for (auto entry = m_repliesByAnnotNum.begin(); entry != m_repliesByAnnotNum.end();) {
                QList<QSharedPointer<KySignData>> &replies = entry.value();
                for (qsizetype i = replies.size() - 1; i >= 0; --i) {
                    if (!replies.at(i) || replies.at(i)->pageNumber() == page)
                        dropped.append(replies.takeAt(i));
                }
                entry = replies.isEmpty() ? m_repliesByAnnotNum.erase(entry) : std::next(entry);
            }
        }
        dropped.clear();
        loadPageAnnots(page);
        emit signDataChanged(page);
    }

    if (!m_editedForms.isEmpty() || m_formsWritten) {
        // The fields were written with new object numbers and appearances.
        QMap<int, QList<QSharedPointer<KyFormModel>>> forms;
        QMap<QString, QSharedPointer<KyFormModel>> editedForms;
        {
            QMutexLocker containers(&m_documentMutex);
            forms.swap(m_formsByPage);
            editedForms.swap(m_editedForms);
        }
        setSelectFormModel(nullptr);
        editedForms.clear();
        forms.clear();
        m_formsWritten = false;
        loadFormsFromPdf();
    }
    return true;
}
