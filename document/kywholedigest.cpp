/*
 * Takes the digest of a whole file on a pool thread and later adds it to a matching identity.
 * start() queues take(), which reads the file and publishes the outcome under m_lock; applyTo()
 * waits for that outcome and copies the digest. A failed reading is published as done too, so that
 * a waiter still wakes.
 */
#include "kywholedigest.h"

#include "kykeeppainting.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

KyWholeDigest::KyWholeDigest(const QString &path, const rv_file_identity &identity)
    : m_path(path), m_identity(identity)
{
    m_identity.whole_known = 0;
}

std::shared_ptr<KyWholeDigest> KyWholeDigest::start(const QString &path, const rv_file_identity &identity)
{
    if (!identity.known || path.isEmpty())
        return nullptr;
    std::shared_ptr<KyWholeDigest> digest(new KyWholeDigest(path, identity));
    // The task shares ownership, so the object lives until take() returns even when the caller
    // drops it.
    QThreadPool::globalInstance()->start([digest] { digest->take(); });
    return digest;
}

void KyWholeDigest::take()
{
    // The reading fills a copy with no lock held, so isDone() does not block during a long read.
    rv_file_identity identity = m_identity;
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A file replaced or written since the document read it is not the
    // document's: rv_file_identity_digest_whole takes nothing of it.
    if (fd < 0 || rv_file_identity_digest_whole(fd, &identity, &m_stop) != 0)
        qCDebug(lcDocument) << "no digest of the whole file:" << m_path;
    if (fd >= 0)
        ::close(fd);
    QMutexLocker locker(&m_lock);
    m_identity = identity;
    m_done = true;
    m_finished.wakeAll();
}

void KyWholeDigest::stop()
{
    __atomic_store_n(&m_stop, 1, __ATOMIC_RELAXED);
}

bool KyWholeDigest::isDone()
{
    QMutexLocker locker(&m_lock);
    return m_done;
}

void KyWholeDigest::wait()
{
    QMutexLocker locker(&m_lock);
    while (!m_done)
        m_finished.wait(&m_lock);
}

void KyWholeDigest::applyTo(rv_file_identity *identity)
{
    if (!isDone())
        KyKeepPainting::run([this] { wait(); });
    QMutexLocker locker(&m_lock);
    // One differing field, such as a newer mtime at the same size, leaves *identity as it was.
    if (!m_identity.whole_known || !identity->known || identity->device != m_identity.device
        || identity->inode != m_identity.inode || identity->size != m_identity.size
        || identity->mtime_seconds != m_identity.mtime_seconds
        || identity->mtime_nanoseconds != m_identity.mtime_nanoseconds
        || memcmp(identity->digest, m_identity.digest, sizeof identity->digest) != 0)
        return;
    memcpy(identity->whole_digest, m_identity.whole_digest, sizeof identity->whole_digest);
    identity->whole_known = 1;
}
