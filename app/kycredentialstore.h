#ifndef KYCREDENTIALSTORE_H
#define KYCREDENTIALSTORE_H

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace QKeychain {
class Job;
}

// A read of the credential store, shared by the handles of one readLater.
struct KyCredentialRead;

// A secret being read on the credential store's thread, started with
// KyCredentialStore::readLater and taken with KyCredentialStore::take.
class KyPendingSecret
{
public:
    KyPendingSecret() = default;

    bool isValid() const { return bool(m_read); }
    friend bool operator==(const KyPendingSecret &a, const KyPendingSecret &b) { return a.m_read == b.m_read; }
    friend bool operator!=(const KyPendingSecret &a, const KyPendingSecret &b) { return a.m_read != b.m_read; }

private:
    friend class KyCredentialStore;
    std::shared_ptr<KyCredentialRead> m_read;
};

// What a job of the credential store reports, handed from the store's thread.
struct KyCredentialJob;

// The program's secrets (remembered document passwords, the account token) in
// the platform's credential store: Secret Service on Linux. The store's jobs
// run on a thread of their own while the caller waits, so no event of the GUI
// thread is handled in the middle of a call. When no store answers, secrets
// are kept in memory for this session only, and a warning says so once.
// Call from the GUI thread.
class KyCredentialStore : public QObject
{
    Q_OBJECT
public:
    static KyCredentialStore *instance();

    // The secret stored under key, or empty text when there is none.
    QString read(const QString &key);
    // Stores secret under key; an empty secret removes the entry. False when
    // nothing could be stored, not even in memory.
    bool write(const QString &key, const QString &secret);
    // Removes the entry under key without waiting for the store; what is
    // asked of the store afterwards sees it removed.
    bool remove(const QString &key);

    // Starts reading the secret under key and returns at once, so that the
    // caller does not wait for the store (its first answer takes a while: the
    // store's library loads and the session bus is reached). answered runs on
    // the GUI thread's event loop once the answer is in, or once the store has
    // failed to answer in time, unless context or every copy of the returned
    // handle is gone by then.
    KyPendingSecret readLater(const QString &key, QObject *context, std::function<void()> answered);
    // The secret of a read started with readLater, as read() would give it:
    // waits for the store's answer when it has not come yet. Empty text for a
    // read that is not valid.
    QString take(const KyPendingSecret &read);

    // False once the store has fallen back to memory.
    bool isPersistent() const { return !m_memoryOnly; }

    // The service name entries are filed under: the application name, or
    // $QUILLO_KEYCHAIN_SERVICE when set (tests keep their entries apart with it).
    QString serviceName() const;

private:
    explicit KyCredentialStore(QObject *parent = nullptr);

    enum class Outcome { Done, NotFound, Unavailable };
    // A job's report, to be answered within the store's time limit.
    static std::shared_ptr<KyCredentialJob> newJob();
    // Makes a job on the store's thread (makeJob runs there) and runs it for
    // key; its answer goes to result.
    void start(const std::shared_ptr<KyCredentialJob> &result, const std::function<QKeychain::Job *()> &makeJob,
               const QString &key);
    // Waits for a started job's answer, until its deadline.
    Outcome await(const std::shared_ptr<KyCredentialJob> &job, QString *secret = nullptr);
    // The secret a started read job answers with; the one kept in memory when
    // the store does not answer.
    QString secretOf(const std::shared_ptr<KyCredentialJob> &job, const QString &key);
    // Runs a job and waits for its answer.
    Outcome run(const std::function<QKeychain::Job *()> &makeJob, const QString &key, QString *secret = nullptr);
    void fallBackToMemory(const QString &reason);

    // Waits, at most limit, until the store has done the removals started so
    // far; the application's end waits for them so none is lost.
    void awaitRemovals(std::chrono::milliseconds limit);

    bool m_memoryOnly = false;
    bool m_removalsUnawaited = false;
    QHash<QString, QString> m_memory;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread; the jobs' context
};

#endif
