#include "kycompressionrun.h"

#include "ky_context.h"
#include "rv_compress.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QThreadPool>

Q_DECLARE_LOGGING_CATEGORY(lcCompress)

namespace {

// The engine's answer for a file whose password was not given.
constexpr int kNeedsPassword = -5;
// The store of a run's context: it decodes one picture at a time.
constexpr unsigned long kRunStoreBytes = 64ul << 20;

int stopAsked(void *stop)
{
    return stop && static_cast<const std::atomic<bool> *>(stop)->load() ? 1 : 0;
}

} // namespace

KyCompressionRun::Outcome KyCompressionRun::run(const Job &job, const std::atomic<bool> *stop)
{
    Outcome outcome;
    // A context of its own: nothing of the run reaches the documents the
    // window shows, nor waits on their engine's locks.
    fz_context *ctx = newSolitaryContext(kRunStoreBytes);
    if (!ctx)
        return outcome;
    // The engine reads the bytes where they are; they outlive the copy made of them.
    fz_buffer *buffer = nullptr;
    fz_var(buffer);
    fz_try(ctx)
        buffer = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char *>(job.bytes.constData()),
                                                size_t(job.bytes.size()));
    fz_catch(ctx)
        buffer = nullptr;
    if (!buffer) {
        fz_drop_context(ctx);
        return outcome;
    }

    rv_save_failure failure{};
    auto *stopArgument = const_cast<std::atomic<bool> *>(stop);
    const auto compress = [&](const QByteArray &password) {
        failure = rv_save_failure{};
        return rv_compress_buffer_until(ctx, buffer, password.isEmpty() ? nullptr : password.constData(),
                                        job.targetPath.constData(), job.quality, job.sourcePath.constData(),
                                        job.sizeToBeat(), &failure, stop ? &stopAsked : nullptr, stopArgument);
    };
    outcome.result = compress(job.password);
    if (outcome.result == kNeedsPassword) {
        // The file asks for a password this document was not opened with (it
        // was protected since, or the document never opened): the one the
        // user last gave for this file is tried.
        if (!job.remembered.isEmpty() && job.remembered != job.password)
            outcome.result = compress(job.remembered);
        if (outcome.result == kNeedsPassword)
            qCWarning(lcCompress) << "no password known opens" << job.sourcePath;
    }
    outcome.errorNumber = failure.error_number;
    outcome.message = QString::fromUtf8(failure.message);
    fz_drop_buffer(ctx, buffer);
    fz_drop_context(ctx);
    return outcome;
}

std::shared_ptr<KyCompressionRun> KyCompressionRun::start(Job job, QObject *receiver, Done done)
{
    std::shared_ptr<KyCompressionRun> run(new KyCompressionRun);
    run->m_receiver = receiver;
    run->m_done = std::move(done);
    // The pool's threads end before the application object does: a run still
    // going when the program quits is given up or ends first.
    QThreadPool::globalInstance()->start([run, job = std::move(job)] { run->finish(KyCompressionRun::run(job, &run->m_stop)); });
    return run;
}

void KyCompressionRun::giveUp()
{
    m_stop.store(true);
    QMutexLocker lock(&m_mutex);
    m_receiver = nullptr;
}

void KyCompressionRun::finish(const Outcome &outcome)
{
    // Posted under the lock: the receiver, which gives the run up before it
    // goes, is still there; what is posted to it goes with it.
    QMutexLocker lock(&m_mutex);
    if (!m_receiver)
        return;
    QMetaObject::invokeMethod(m_receiver, [done = m_done, outcome] { done(outcome); }, Qt::QueuedConnection);
}
