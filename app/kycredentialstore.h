#ifndef KYCREDENTIALSTORE_H
#define KYCREDENTIALSTORE_H

#include <QHash>
#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// The program's secrets (remembered document passwords, the account token) in
// the platform's credential store: Secret Service on Linux. Each call waits for
// the store's answer while the event loop keeps running. When no store answers,
// secrets are kept in memory for this session only, and a warning says so once.
// GUI thread only.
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
    // Runs one job of the store for key and waits for its answer.
    Outcome run(QKeychain::Job *job, const QString &key, QString *secret = nullptr);
    void fallBackToMemory(const QString &reason);

    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
};

#endif
