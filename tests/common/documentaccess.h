/*
 * Gives tests direct reads and writes of a KyDocument's internal containers and flags, without
 * running the editing operations that normally change them. The functions are static and keep
 * nothing themselves: whatever they set lives in the document passed in. A test typically files
 * sign data, replies, forms or flags first, then runs the code under test and asks the query
 * functions what is left.
 */
#ifndef DOCUMENTACCESS_H
#define DOCUMENTACCESS_H

#include "kydocument.h"
#include "kyformmodel.h"
#include "kypagetextworker.h"
#include "kysigndata.h"
#include "kywholedigest.h"

// Reaches the document's per-page containers and change flags, which the
// editing operations fill, so that tests can set up a state directly.
class KyDocumentTestAccess
{
public:
    // Indexing creates the page's list on first use, so hasSignDataOn is true for that page
    // afterwards. The page number is not checked against the document.
    static QSharedPointer<KySignData> addSignData(KyDocument &doc, int page, KySignType::Type type,
                                                  int annotNum = 0, bool hasEdit = false)
    {
        QSharedPointer<KySignData> item(new KySignData(&doc));
        item->setSignType(type);
        item->setAnnotNum(annotNum);
        item->setHasEdit(hasEdit);
        doc.m_signDataByPage[page].append(item);
        return item;
    }

    // The key the reply is filed under and the reply's own number are independent: addReply(doc,
    // 7, 12) files reply 12 under 7, and hasRepliesFor answers for 7.
    static QSharedPointer<KySignData> addReply(KyDocument &doc, qint64 key, int annotNum, bool hasEdit = false)
    {
        QSharedPointer<KySignData> reply(new KySignData(&doc));
        reply->setSignType(KySignType::AnnotData);
        reply->setAnnotNum(annotNum);
        reply->setHasEdit(hasEdit);
        doc.m_repliesByAnnotNum[key].append(reply);
        return reply;
    }

    // Whether the digest of the document's whole (large) file was taken, or
    // found not to be had: a file touched before then cannot be told from a
    // written one.
    static bool wholeDigestDone(KyDocument &doc) { return !doc.m_wholeDigest || doc.m_wholeDigest->isDone(); }

    // The characters selected on a page, as the page item paints them.
    static QString selectedChars(const KyDocument &doc, int page)
    {
        // Characters are joined in stored order with nothing put between them, and their
        // rectangles are dropped. A page without a selection gives an empty text.
        QString text;
        for (const QPair<QChar, QRectF> &entry : doc.m_selectedChars.value(page))
            text.append(entry.first);
        return text;
    }

    static void addEditedForm(KyDocument &doc)
    {
        QSharedPointer<KyFormModel> form(new KyFormModel(&doc));
        // The id has to be set before the insert below, which uses it as the key. It is the same
        // on every call.
        form->setObjId(QStringLiteral("{form}"));
        doc.m_editedForms.insert(form->objId(), form);
        // Both containers share the one form object, so a change made through either is seen in
        // the other. The form always lands on page 0.
        doc.m_formsByPage[0].append(form);
    }

    static void recordRotation(KyDocument &doc, int page, int angle) { doc.m_pageRotations.insert(page, angle); }
    static void clearRotations(KyDocument &doc) { doc.m_pageRotations.clear(); }
    static void setPagesDeleted(KyDocument &doc, bool on) { doc.m_pagesDeleted = on; }
    static void setPagesCropped(KyDocument &doc, bool on) { doc.m_pagesCropped = on; }
    static void setPagesAdded(KyDocument &doc, bool on) { doc.m_pagesAdded = on; }
    static void setDeleteOriginHeader(KyDocument &doc, bool on) { doc.m_deleteOriginHeader = on; }
    static bool hasRepliesFor(const KyDocument &doc, qint64 key) { return doc.m_repliesByAnnotNum.contains(key); }
    static bool hasSignDataOn(const KyDocument &doc, int page) { return doc.m_signDataByPage.contains(page); }
    // Only the count changes; the per-page containers keep their entries.
    static void resetPageCount(KyDocument &doc) { doc.m_pageCount = 0; }
    static void setSaveAsPath(KyDocument &doc, const QString &path) { doc.m_saveAsPath = path; }
    static QString lastSearchText(const KyDocument &doc) { return doc.m_lastSearchText; }
    // Replaces whatever blank page was queued before.
    static void queueBlankPage(KyDocument &doc, int pageNum, int type)
    {
        doc.m_pendingBlankPage = { { QStringLiteral("pageNum"), pageNum }, { QStringLiteral("type"), type } };
    }
    static int editedFormCount(const KyDocument &doc) { return int(doc.m_editedForms.size()); }
    static void setPageText(KyDocument &doc, int page, const QList<text_line_record> &blocks)
    {
        // The lock covers the insert, as page text is kept under this mutex.
        QMutexLocker lock(&doc.m_pageTextMutex);
        doc.m_pageText.insert(page, blocks);
    }
    static KyPageTextWorker &textWorker(KyDocument &doc) { return *doc.m_textWorker; }
};

#endif
