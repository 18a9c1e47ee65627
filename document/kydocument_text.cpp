#include "kydocument.h"

#include "ky_text.h"
#include "kypagetext.h"

#include <QMutexLocker>

// The positioned text of each page: extracted once, at the page's first
// rendering, and read by the page item for selection and overlays.

QList<text_line_record> KyDocument::pageText(int page) const
{
    QMutexLocker lock(&m_pageTextMutex);
    return m_pageText.value(page);
}

bool KyDocument::hasPageText(int page) const
{
    QMutexLocker lock(&m_pageTextMutex);
    return m_pageText.contains(page);
}

void KyDocument::clearPageText()
{
    QMutexLocker lock(&m_pageTextMutex);
    m_pageText.clear();
}

void KyDocument::storePageText(int page, ky_page_text *text)
{
    const QList<text_line_record> blocks = KyPageText::records(text);
    ky_text_free(text);
    QMutexLocker lock(&m_pageTextMutex);
    if (!m_pageText.contains(page))
        m_pageText.insert(page, blocks);
}

void KyDocument::loadPageTextChars(fz_context *context, int page)
{
    if (hasPageText(page))
        return;
    const QSizeF size = getPageSize(page);
    ky_page_text *text = nullptr;
    bool open;
    {
        QMutexLocker engine(&m_engineMutex);
        open = m_isOpened && !m_closed && m_engineDocument;
        if (open && context)
            text = ky_text_extract_page(context, m_engineDocument, page, float(size.width()), float(size.height()));
    }
    if (!open) {
        emit errorOccurred(QStringLiteral("文档未打开: ") + m_filePath);
        return;
    }
    // After an engine error the page keeps no entry, so its next rendering tries again.
    if (text)
        storePageText(page, text);
}
