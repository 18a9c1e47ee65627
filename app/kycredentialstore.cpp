#include "kycredentialstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcCredentials, "quillo.credentials")

namespace {
// A store that does not answer within this time counts as absent. It is long
// enough for the user to answer the desktop's prompt to unlock the keyring.
constexpr int kStoreTimeoutMs = 30000;

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString secret;
};

// Starts the job and waits for it in a local event loop. The job deletes itself
// when it finishes, also after a time-out, so nothing dangles.
std::shared_ptr<JobResult> runJob(QKeychain::Job *job)
{
    auto result = std::make_shared<JobResult>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [result, loopGuard](QKeychain::Job *done) {
        result->finished = true;
        result->error = done->error();
        result->errorText = done->errorString();
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            result->secret = reader->textData();
        if (loopGuard)
            loopGuard->quit();
    });
    QTimer::singleShot(kStoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!result->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}
} // namespace

KyCredentialStore::KyCredentialStore(QObject *parent)
    : QObject(parent)
{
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

KyCredentialStore::Outcome KyCredentialStore::run(QKeychain::Job *job, const QString &key, QString *secret)
{
    job->setInsecureFallback(false);
    job->setKey(key);
    const auto result = runJob(job);
    if (!result->finished) {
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
    default:
        fallBackToMemory(result->errorText);
        return Outcome::Unavailable;
    }
}

QString KyCredentialStore::read(const QString &key)
{
    if (key.isEmpty())
        return QString();
    if (!m_memoryOnly) {
        QString secret;
        switch (run(new QKeychain::ReadPasswordJob(serviceName()), key, &secret)) {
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
        auto *job = new QKeychain::WritePasswordJob(serviceName());
        job->setTextData(secret);
        if (run(job, key) == Outcome::Done)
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
    if (!m_memoryOnly)
        run(new QKeychain::DeletePasswordJob(serviceName()), key);
    return true;
}
