#ifndef KYPRINTJOB_H
#define KYPRINTJOB_H

#include "kypdfprinter.h"

#include <QObject>
#include <QString>

#include <atomic>

class QPrinter;
class QThread;

// One print job: the pages of a PDF file painted onto a printer on a thread of
// the job's own, so the window that shows the job stays painted and can stop
// it. The pages are drawn in helper processes (see kypdfhelper.h), not by this
// process's engine, so no engine lock is taken. Each page gets the time it takes
// to draw at the printer's resolution: the job is the user's own, and the
// user can cancel it, also in the middle of a page. Made, started and deleted on the
// GUI thread; the printer must outlive the job and stay untouched until
// finished.
class KyPrintJob : public QObject
{
    Q_OBJECT
public:
    KyPrintJob(QPrinter *printer, const QString &localPath, const QString &password, QObject *parent = nullptr);
    // A job still running is cancelled and waited for.
    ~KyPrintJob() override;

    // Starts painting; once only.
    void start();
    // Stops the job at once, also while a page is being drawn (the printer
    // then discards what it can). Any thread.
    void cancel();
    bool isFinished() const { return m_finished; }
    // What KyPdfPrinter::print answered: pages printed, or its negative codes.
    int result() const { return m_result.load(); }
    // How the job ended (the page that could not be drawn, what the printer
    // kept of a failed job). Read once finished.
    const KyPdfPrinter::Run &run() const { return m_run; }

signals:
    // Before each page (done of total) and once more when every page is drawn
    // and the job goes to the printer. Queued to the GUI thread.
    void progressed(int done, int total);
    // The job has been handed to the printer, failed or was cancelled.
    void finished(int result);

private:
    QPrinter *m_printer;
    QString m_localPath;
    QString m_password;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_result { 0 };
    KyPdfPrinter::Run m_run;
    bool m_finished = false;
};

#endif
