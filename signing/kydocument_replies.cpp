/*
 * Creates, files, selects and deletes replies, which live in m_repliesByAnnotNum as one list for
 * each annotation key. A new reply goes from replyAnnot to insertReplySignData, which gives it a
 * shared owner. The save writes the lists out, and while it does so updateReplyAnnotNum moves
 * those of newly written annotations to their object numbers. Changes to the lists are made under
 * m_documentMutex, and signDataChanged is emitted once it is released.
 */
#include "kydocument.h"

#include "kysigndata.h"
#include "kyuser.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Replies to annotations, filed under the annotation's object number or, before
// its first save, its temporary key.

namespace {
// An annotation with number 57 gives key 57; one with number 0 gives its temporary number. The key
// therefore changes once the annotation is saved, and the list has to move with it.
qlonglong replyKey(const KySignData &annotation)
{
    return annotation.annotNum() != 0 ? annotation.annotNum() : annotation.tmpAnnotNum();
}
} // namespace

void KyDocument::replyAnnot(KySignData *signData, const QString &content)
{
    // Replies change the file, so a protected file asks for its edit password.
    if (!signData || !editPermissionCheck())
        return;
    KySignData *reply = createSignData();
    reply->setSignType(KySignType::AnnotData);
    reply->setIsNew(false);
    reply->setPageNumber(signData->pageNumber());
    reply->setPageSize(signData->pageSize());
    reply->setIsSelect(false);
    reply->setFillColor(signData->fillColor());
    reply->setAlpha(signData->alpha());
    reply->setRectInPDF(signData->rectInPDF());
    // Number 0 marks the reply as unsaved. The save counts its page as changed on that alone, so
    // the edit flag can stay false.
    reply->setAnnotNum(0);
    reply->setAuthor(KyUser::instance()->getSystemUserName());
    reply->setContent(content);
    reply->setHasEdit(false);
    insertReplySignData(replyKey(*signData), reply);
}

void KyDocument::insertReplySignData(qlonglong key, KySignData *reply)
{
    if (!reply)
        return;
    {
        QMutexLocker containers(&m_documentMutex);
        QList<QSharedPointer<KySignData>> &replies = m_repliesByAnnotNum[key];
        // Only saved replies can be recognised as duplicates, by kind and number. Unsaved ones all
        // carry 0, so two of them under one annotation are both kept.
        if (reply->annotNum() > 0) {
            for (const auto &filed : std::as_const(replies)) {
                if (filed->signType() == reply->signType() && filed->annotNum() == reply->annotNum())
                    return;
            }
        }
        // A reply filed twice shares one owner, so that it is deleted once.
        QSharedPointer<KySignData> owner = storedPointer(reply);
        if (!owner)
            owner.reset(reply);
        replies.append(owner);
    }
    emit signDataChanged(reply->pageNumber());
}

void KyDocument::selectReplySignData(KySignData *signData)
{
    // Clears the mark on the replies of all annotations, not just one, so at most one reply is
    // selected; a null argument deselects them all.
    const auto replyLists = m_repliesByAnnotNum;
    for (const auto &replies : replyLists) {
        for (const auto &reply : replies) {
            if (reply.data() == signData)
                reply->setIsSelect(true);
            else
                reply->setIsSelect(false);
        }
    }
}

bool KyDocument::haveSelectedReplySignData(KySignData *signData)
{
    if (!signData)
        return false;
    // Takes the annotation, not a reply. constFind adds no empty list for an annotation without
    // replies, as operator[] would.
    const auto replies = m_repliesByAnnotNum.constFind(replyKey(*signData));
    if (replies == m_repliesByAnnotNum.cend())
        return false;
    return std::any_of(replies->cbegin(), replies->cend(),
                       [](const QSharedPointer<KySignData> &reply) { return reply->isSelect(); });
}

void KyDocument::deleteReplyAnnot(KySignData *signData)
{
    if (!signData || !editPermissionCheck())
        return;
    // Read now, because signData may be destroyed by removed.clear() before the signal needs its
    // page.
    const int page = signData->pageNumber();
    if (signData->annotNum() > 0) {
        // The save deletes it from the file.
        signData->setHasDelete(true);
        emit signDataChanged(page);
        return;
    }
    QList<QSharedPointer<KySignData>> removed;
    {
        QMutexLocker containers(&m_documentMutex);
        for (auto &replies : m_repliesByAnnotNum) {
            for (qsizetype i = 0; i < replies.size(); ++i) {
                if (replies.at(i).data() == signData) {
                    removed.append(replies.takeAt(i));
                    // Ends the search of this list only; the outer loop goes on, since the same
                    // reply may be filed under another key.
                    break;
                }
            }
        }
    }
    for (qsizetype i = 0; i < removed.size(); ++i)
        qCDebug(lcDocument) << "Deleting unsaved reply annotation";
    // Dropping the last owner deletes the reply, outside the lock.
    removed.clear();
    emit signDataChanged(page);
}

// Called by the save with the engine lock held, before it writes replies. A key above the int
// range gives parent 0 there, so a list under 5000000000 has to move to, say, 57 first. A failed
// save moves it back.
void KyDocument::updateReplyAnnotNum(qlonglong tmpAnnotNum, int realAnnotNum)
{
    {
        QMutexLocker containers(&m_documentMutex);
        const auto moved = m_repliesByAnnotNum.find(tmpAnnotNum);
        if (moved == m_repliesByAnnotNum.end())
            return;
        // Copied before erase, which invalidates the iterator. The list is then appended, so
        // replies already filed under the real number stay.
        const QList<QSharedPointer<KySignData>> replies = *moved;
        m_repliesByAnnotNum.erase(moved);
        m_repliesByAnnotNum[realAnnotNum].append(replies);
    }
    qCDebug(lcDocument) << "[updateReplyAnnotNum] Moved replies from tmpAnnotNum" << tmpAnnotNum << "to realAnnotNum"
                        << realAnnotNum;
}
