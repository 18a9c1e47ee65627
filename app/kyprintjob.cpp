/*
 * Runs KyPdfPrinter::print on a thread that start() creates; one atomic carries the cancel request
 * in, another carries the result out.
 */
#include "kyprintjob.h"

#include <QThread>

KyPrintJob::KyPrintJob(QPrinter *printer, const QString &localPath, const QString &password, QObject *parent)
    : QObject(parent)
    , m_printer(printer)
    , m_localPath(localPath)
    , m_password(password)
{
}

KyPrintJob::~KyPrintJob()
{
    if (!m_thread)
        return;
    cancel();
    // The thread's function uses this object's members, so it must end before they are destroyed.
    m_thread->wait();
    delete m_thread;
}

void KyPrintJob::start()
{
    if (m_thread)
        return;
    m_run.time = KyPdfHelper::PrintTime::AsNeeded;
    // Polled while a page is drawn; the progress callback below looks at the flag only between
    // pages.
    m_run.cancelled = [this] { return m_cancelled.load(); };
    m_thread = QThread::create([this] {
        // Runs on the job's thread: the signal is queued to the GUI thread.
        const int printed = KyPdfPrinter::print(
            m_printer, m_localPath, m_password, 0, 0,
            [this](int done, int total) {
                emit progressed(done, total);
                return !m_cancelled.load();
            },
            &m_run);
        m_result.store(printed);
    });
    m_thread->setObjectName(QStringLiteral("KyPrintJob"));
    // With this as context the slot runs on the object's own thread, so m_finished needs no
    // atomic.
    connect(m_thread, &QThread::finished, this, [this] {
        m_finished = true;
        emit finished(m_result.load());
    });
    m_thread->start();
}

void KyPrintJob::cancel()
{
    m_cancelled.store(true);
}
