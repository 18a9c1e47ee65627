#ifndef KYPRINTWINDOW_H
#define KYPRINTWINDOW_H

#include <QString>

class QPrinter;

// The window of a running print job: it shows the pages done while the job
// paints them on a thread of its own (kyprintjob.h), so it stays painted, and
// its "取消" stops the job, also in the middle of a page. It closes when the job
// has been handed to the printer, written to its file or failed, and a message
// box says which: where the file was written, or the page that could not be
// drawn. GUI thread; the caller waits while the event loop runs.
namespace KyPrintWindow {

// Prints the file at localPath (opened with password) on printer; the job's
// result as KyPdfPrinter::print gives it.
int run(QPrinter *printer, const QString &localPath, const QString &password);

} // namespace KyPrintWindow

#endif
