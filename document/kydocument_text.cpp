#include "kydocument.h"

#include "ky_context.h"
#include "ky_render.h"
#include "ky_text.h"
#include "kypagetext.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

// The positioned text of each page: taken on the text worker's thread from the
// record of the page's first rendering, and read by the page item for
// selection and overlays. A dense page's records
// take half a megabyte, so only the pages used last keep theirs; a page item
// asks for its page's text again (ensurePageText) when it shows a page without.

namespace {

// The document's signals come from its own thread, also when the render worker
// took the text: the views and QML then get them without a relay object of the
// QML engine's for each, and none is pending when the program ends.
void announcePageText(KyDocument *document, int page)
{
    if (QThread::currentThread() == document->thread()) {
        emit document->pageTextLoaded(page);
        return;
    }
    QMetaObject::invokeMethod(
        document, [document, page] { emit document->pageTextLoaded(page); }, Qt::QueuedConnection);
}

} // namespace

QList<text_line_record> KyDocument::pageText(int page) const
{
    // A text being taken is there in a moment; the worker needs no lock of ours.
    m_textWorker->waitFor(page);
    QMutexLocker lock(&m_pageTextMutex);
    if (m_pageText.contains(page))
        touchPageText(page);
    return m_pageText.value(page);
}

void KyDocument::touchPageText(int page) const
{
    m_pageTextRecency.removeOne(page);
    m_pageTextRecency.append(page);
    auto *self = const_cast<KyDocument *>(this);
    while (m_pageTextRecency.size() > kPageTextLimit) {
        const int gone = m_pageTextRecency.takeFirst();
        self->m_pageText.remove(gone);
        m_pageTextDropped.insert(gone, ++m_pageTextDrops);
    }
}

quint64 KyDocument::pageTextDropSerial(int page) const
{
    QMutexLocker lock(&m_pageTextMutex);
    return qMax(m_allPageTextDropped, m_pageTextDropped.value(page));
}

void KyDocument::ensurePageText(int page)
{
    if (hasPageText(page))
        return;
    if (m_textWorker->isPending(page)) {
        m_textWorker->waitFor(page);
        if (hasPageText(page)) {
            announcePageText(this, page);
            return;
        }
        // The texts were cleared after the job was queued: its text was
        // dropped, so the page's text is taken here.
    }
    fz_context *context = cloneBaseContext();
    if (!context)
        return;
    loadPageTextChars(context, page);
    ky_drop_clone_context(context);
    if (hasPageText(page))
        announcePageText(this, page);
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
    m_pageTextRecency.clear();
    m_pageTextDropped.clear();
    m_allPageTextDropped = ++m_pageTextDrops;
}

quint64 KyDocument::pageTextTicket() const
{
    QMutexLocker lock(&m_pageTextMutex);
    return m_allPageTextDropped;
}

void KyDocument::storeRecordedPageText(int page, ky_page_text *text, quint64 ticket)
{
    if (!text)
        return;
    const QList<text_line_record> blocks = KyPageText::records(text);
    ky_text_free(text);
    QMutexLocker lock(&m_pageTextMutex);
    if (ticket != m_allPageTextDropped)
        return;
    if (!m_pageText.contains(page))
        m_pageText.insert(page, blocks);
    touchPageText(page);
}

void KyDocument::loadPageTextChars(fz_context *context, int page)
{
    if (hasPageText(page))
        return;
    // The text is taken as the text worker takes it, from a recording of the
    // page, so that whichever of the two comes first, a page's text is the
    // same; text read before the texts were dropped is not kept.
    const quint64 ticket = pageTextTicket();
    ky_page_record *record = nullptr;
    bool open;
    {
        QMutexLocker engine(&m_engineMutex);
        open = m_isOpened && !m_closed && m_engineDocument;
        if (open && context)
            ky_render_record_page(context, m_engineDocument, page, &record);
    }
    if (!open) {
        emit errorOccurred(QStringLiteral("文档未打开: ") + m_filePath);
        return;
    }
    // After an engine error the page keeps no entry, so its next rendering tries again.
    if (record) {
        storeRecordedPageText(page, ky_render_record_text(context, record), ticket);
        ky_render_drop_record(context, record);
    }
}
