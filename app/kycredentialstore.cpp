#include "kycredentialstore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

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
} // namespace

// What a job reports, handed from the store's thread to whoever waits for it.
struct KyCredentialJob {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString secret;
    // Past this time the job counts as unanswered.
    std::chrono::steady_clock::time_point deadline;
    // Runs on the store's thread once the answer is in; set before the job starts.
    std::function<void()> onFinished;
};

// GUI thread only; the store's thread holds the job alone.
struct KyCredentialRead {
    std::shared_ptr<KyCredentialJob> job;
    QString key;
    // Whether the reader has been told that the answer is in.
    bool told = false;
};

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
        KyCredentialStore *store = KyCredentialStore::instance();
        store->awaitRemovals(std::chrono::milliseconds(2000));
        QThread *thread = store->m_thread;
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

std::shared_ptr<KyCredentialJob> KyCredentialStore::newJob()
{
    auto job = std::make_shared<KyCredentialJob>();
    job->deadline = std::chrono::steady_clock::now() + kStoreTimeout;
    return job;
}

void KyCredentialStore::start(const std::shared_ptr<KyCredentialJob> &result,
                              const std::function<QKeychain::Job *()> &makeJob, const QString &key)
{
    QMetaObject::invokeMethod(m_worker, [makeJob, key, result] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [result](QKeychain::Job *finished) {
            {
                std::lock_guard<std::mutex> lock(result->mutex);
                result->finished = true;
                result->error = finished->error();
                result->errorText = finished->errorString();
                if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                    result->secret = reader->textData();
                result->done.notify_all();
            }
            if (result->onFinished)
                result->onFinished();
        });
        job->start();
    });
}

KyCredentialStore::Outcome KyCredentialStore::await(const std::shared_ptr<KyCredentialJob> &job, QString *secret)
{
    std::unique_lock<std::mutex> lock(job->mutex);
    if (!job->done.wait_until(lock, job->deadline, [&] { return job->finished; })) {
        lock.unlock();
        fallBackToMemory(QStringLiteral("no answer"));
        return Outcome::Unavailable;
    }
    switch (job->error) {
    case QKeychain::NoError:
        if (secret)
            *secret = job->secret;
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default: {
        const QString reason = job->errorText;
        lock.unlock();
        fallBackToMemory(reason);
        return Outcome::Unavailable;
    }
    }
}

KyCredentialStore::Outcome KyCredentialStore::run(const std::function<QKeychain::Job *()> &makeJob,
                                                  const QString &key, QString *secret)
{
    const std::shared_ptr<KyCredentialJob> job = newJob();
    start(job, makeJob, key);
    return await(job, secret);
}

QString KyCredentialStore::read(const QString &key)
{
    if (key.isEmpty())
        return QString();
    if (m_memoryOnly)
        return m_memory.value(key);
    const std::shared_ptr<KyCredentialJob> job = newJob();
    const QString service = serviceName();
    start(job, [service] { return new QKeychain::ReadPasswordJob(service); }, key);
    return secretOf(job, key);
}

QString KyCredentialStore::secretOf(const std::shared_ptr<KyCredentialJob> &job, const QString &key)
{
    QString secret;
    switch (await(job, &secret)) {
    case Outcome::Done:
        return secret;
    case Outcome::NotFound:
        return QString();
    case Outcome::Unavailable:
        break;
    }
    return m_memory.value(key);
}

KyPendingSecret KyCredentialStore::readLater(const QString &key, QObject *context, std::function<void()> answered)
{
    KyPendingSecret pending;
    if (key.isEmpty())
        return pending;
    auto read = std::make_shared<KyCredentialRead>();
    read->key = key;
    read->job = newJob();
    pending.m_read = read;
    // The reader is told once, from the event loop: when the answer is in, or
    // when the time is up without one. A read whose handles are all gone
    // tells nobody.
    const std::weak_ptr<KyCredentialRead> weak = read;
    const auto tell = [weak, receiver = QPointer<QObject>(context), answered = std::move(answered)] {
        const std::shared_ptr<KyCredentialRead> held = weak.lock();
        if (!held || held->told)
            return;
        held->told = true;
        if (receiver)
            answered();
    };
    if (m_memoryOnly) {
        read->job->finished = true;
        read->job->error = QKeychain::NoBackendAvailable;
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
        return pending;
    }
    // Posted to the store object, which lives on the GUI thread and outlives every reader.
    read->job->onFinished = [this, tell] { QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection); };
    const QString service = serviceName();
    start(read->job, [service] { return new QKeychain::ReadPasswordJob(service); }, key);
    QTimer::singleShot(kStoreTimeout, this, tell);
    return pending;
}

QString KyCredentialStore::take(const KyPendingSecret &pending)
{
    if (!pending.isValid())
        return QString();
    return secretOf(pending.m_read->job, pending.m_read->key);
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
    if (m_memoryOnly)
        return true;
    // Nobody waits for a removal (opening a file without a password removes
    // the one remembered for it, on the way to its first page). The store's
    // jobs run one after the other, so whatever is asked next sees it gone.
    const std::shared_ptr<KyCredentialJob> job = newJob();
    const std::weak_ptr<KyCredentialJob> weak = job;
    job->onFinished = [this, weak] {
        const std::shared_ptr<KyCredentialJob> done = weak.lock();
        if (!done)
            return;
        QKeychain::Error error;
        QString reason;
        {
            std::lock_guard<std::mutex> lock(done->mutex);
            error = done->error;
            reason = done->errorText;
        }
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            QMetaObject::invokeMethod(this, [this, reason] { fallBackToMemory(reason); }, Qt::QueuedConnection);
    };
    const QString service = serviceName();
    start(job, [service] { return new QKeychain::DeletePasswordJob(service); }, key);
    m_removalsUnawaited = true;
    return true;
}

void KyCredentialStore::awaitRemovals(std::chrono::milliseconds limit)
{
    if (!m_removalsUnawaited || m_memoryOnly)
        return;
    m_removalsUnawaited = false;
    // A read started now answers after every removal started before it.
    const std::shared_ptr<KyCredentialJob> job = newJob();
    job->deadline = std::chrono::steady_clock::now() + limit;
    const QString service = serviceName();
    start(job, [service] { return new QKeychain::ReadPasswordJob(service); }, QStringLiteral("removals-done"));
    std::unique_lock<std::mutex> lock(job->mutex);
    job->done.wait_until(lock, job->deadline, [&] { return job->finished; });
}
