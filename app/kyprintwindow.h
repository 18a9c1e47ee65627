#ifndef KYPRINTWINDOW_H
#define KYPRINTWINDOW_H

#include <QString>

class QPrinter;

// The window of a running print job: it shows the pages done while the job
// paints them on a thread of its own (kyprintjob.h), so it stays painted, and
// its "取消" stops the job. It closes when the job has been handed to the
// printer or failed, and a message box says which. GUI thread; the caller waits
// while the event loop runs.
namespace KyPrintWindow {

// Prints the file at localPath (opened with password) on printer; the job's
// result as KyPdfPrinter::print gives it.
int run(QPrinter *printer, const QString &localPath, const QString &password);

} // namespace KyPrintWindow

#endif
