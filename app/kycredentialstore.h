#ifndef KYCREDENTIALSTORE_H
#define KYCREDENTIALSTORE_H

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QThread;

namespace QKeychain {
class Job;
}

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
    bool remove(const QString &key);

    // False once the store has fallen back to memory.
    bool isPersistent() const { return !m_memoryOnly; }

    // The service name entries are filed under: the application name, or
    // $QUILLO_KEYCHAIN_SERVICE when set (tests keep their entries apart with it).
    QString serviceName() const;

private:
    explicit KyCredentialStore(QObject *parent = nullptr);

    enum class Outcome { Done, NotFound, Unavailable };
    // Makes a job on the store's thread (makeJob runs there), runs it for key
    // and waits for its answer.
    Outcome run(const std::function<QKeychain::Job *()> &makeJob, const QString &key, QString *secret = nullptr);
    void fallBackToMemory(const QString &reason);

    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread; the jobs' context
};

#endif
