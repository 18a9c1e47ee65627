#include "kycredentialstore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcCredentials, "quillo.credentials")

namespace {
// A store that does not answer within this time counts as absent. It is long
// enough for the user to answer the desktop's prompt to unlock the keyring.
constexpr std::chrono::seconds kStoreTimeout(30);

// What a job reports, handed from the store's thread to the waiting caller.
struct JobResult {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString secret;
};
} // namespace

KyCredentialStore::KyCredentialStore(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_worker(new QObject)
{
    m_thread->setObjectName(QStringLiteral("credential store"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // The thread ends with the application object, before static destruction.
    qAddPostRoutine([] {
        QThread *thread = KyCredentialStore::instance()->m_thread;
        thread->quit();
        thread->wait(2000);
    });
}

KyCredentialStore *KyCredentialStore::instance()
{
    static KyCredentialStore *object = new KyCredentialStore;
    return object;
}

QString KyCredentialStore::serviceName() const
{
    const QString configured = qEnvironmentVariable("QUILLO_KEYCHAIN_SERVICE");
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationName();
}

void KyCredentialStore::fallBackToMemory(const QString &reason)
{
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    qCWarning(lcCredentials).noquote()
        << "凭据存储不可用，密码仅在本次运行期间保存在内存中:" << reason;
}

KyCredentialStore::Outcome KyCredentialStore::run(const std::function<QKeychain::Job *()> &makeJob,
                                                  const QString &key, QString *secret)
{
    auto result = std::make_shared<JobResult>();
    QMetaObject::invokeMethod(m_worker, [makeJob, key, result] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [result](QKeychain::Job *finished) {
            std::lock_guard<std::mutex> lock(result->mutex);
            result->finished = true;
            result->error = finished->error();
            result->errorText = finished->errorString();
            if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                result->secret = reader->textData();
            result->done.notify_all();
        });
        job->start();
    });

    std::unique_lock<std::mutex> lock(result->mutex);
    if (!result->done.wait_for(lock, kStoreTimeout, [&] { return result->finished; })) {
        lock.unlock();
        fallBackToMemory(QStringLiteral("no answer"));
        return Outcome::Unavailable;
    }
    switch (result->error) {
    case QKeychain::NoError:
        if (secret)
            *secret = result->secret;
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default: {
        const QString reason = result->errorText;
        lock.unlock();
        fallBackToMemory(reason);
        return Outcome::Unavailable;
    }
    }
}

QString KyCredentialStore::read(const QString &key)
{
    if (key.isEmpty())
        return QString();
    if (!m_memoryOnly) {
        QString secret;
        const QString service = serviceName();
        switch (run([service] { return new QKeychain::ReadPasswordJob(service); }, key, &secret)) {
        case Outcome::Done:
            return secret;
        case Outcome::NotFound:
            return QString();
        case Outcome::Unavailable:
            break;
        }
    }
    return m_memory.value(key);
}

bool KyCredentialStore::write(const QString &key, const QString &secret)
{
    if (key.isEmpty())
        return false;
    if (secret.isEmpty())
        return remove(key);
    if (!m_memoryOnly) {
        const QString service = serviceName();
        const auto makeJob = [service, secret] {
            auto *job = new QKeychain::WritePasswordJob(service);
            job->setTextData(secret);
            return job;
        };
        if (run(makeJob, key) == Outcome::Done)
            return true;
    }
    m_memory.insert(key, secret);
    return true;
}

bool KyCredentialStore::remove(const QString &key)
{
    if (key.isEmpty())
        return false;
    m_memory.remove(key);
    if (!m_memoryOnly) {
        const QString service = serviceName();
        run([service] { return new QKeychain::DeletePasswordJob(service); }, key);
    }
    return true;
}
