#ifndef KYPDFPRINTER_H
#define KYPDFPRINTER_H

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "kypdfhelper.h"

#include <functional>

class QPrinter;

// Prints a PDF file as it is stored on disk. The engine draws each page in a
// helper process (see kypdfhelper.h), the next page while this one is painted
// onto the printer; the page keeps its aspect ratio, fitted
// and centred in the printable area, at the printer's resolution bounded so
// that one page image stays within KyPdfHelper::kMaxPrintPixels. Blocks while
// the pages are drawn: the print window runs it on a job's thread (kyprintjob.h).
// A job prints every chosen page or none: a page that cannot be drawn ends it.
// A print to a PDF file is written beside the file and takes its place only
// when every page is in it, so a failed job leaves no file, or the old one.
namespace KyPdfPrinter {

// The pages (from 0) that the printer's settings ask for, in printing order:
// every page, the range chosen in the dialog (clamped to the file), or the
// current page; reversed when the printer prints the last page first.
QList<int> pagesToPrint(const QPrinter &printer, int pageCount, int currentPage = 0);

// The page of pagePoints, scaled to fit area with its aspect ratio kept and
// centred in it.
QRectF fitPage(const QSizeF &pagePoints, const QRectF &area);

// The pixel size to draw a page that fills target (in device pixels of a
// printer of resolution dpi): target itself, scaled down to at most maxDpi
// (0 for no limit) and to the pixel bound.
QSize imageSize(const QSizeF &target, int dpi, int maxDpi = 0);

// Told before each page is drawn (done of total), and once more (total of
// total) before the job is handed to the printer; false cancels the job.
using Progress = std::function<bool(int done, int total)>;

// print's answer when the printer could not be painted on or did not take the job.
constexpr int kPrinterFailed = -3;
// print's answer when a page could not be drawn; Run::failedPage names it.
constexpr int kPageFailed = -4;

// How one print run draws its pages, and how it ended.
struct Run {
    // Bounded holds each page to the limits for files from anywhere (the
    // preview, drawn on the GUI thread); AsNeeded gives the page the time it
    // takes (a print job on its own thread, which the user can cancel).
    KyPdfHelper::PrintTime time = KyPdfHelper::PrintTime::Bounded;
    // Polled while a page is drawn: true cancels the job at once.
    KyPdfHelper::Cancelled cancelled;

    // The page (from 0) that could not be drawn, when print answers kPageFailed.
    int failedPage = -1;
    // The pages that had gone to the printer before a job failed or was
    // cancelled and the printer could not withdraw them; 0 when nothing of
    // the job was printed.
    int pagesLeftWithThePrinter = 0;
};

// Paints the chosen pages of the file at localPath, opened with password
// (empty for none), onto the printer (the printer must not be painting yet).
// maxDpi bounds the image resolution (the preview needs no more than the
// screen's). The number of pages painted (0 when the range holds none); -1
// when the file cannot be read with that password, -2 when progress or
// run->cancelled cancelled the job, kPrinterFailed when the printer failed,
// kPageFailed when a page could not be drawn. A job that does not end with
// its pages painted is withdrawn from the printer where the printer allows it
// (see Run::pagesLeftWithThePrinter). run, when given, says how to draw and
// gets how the job ended; without it pages are Bounded. Any one thread at a
// time: the printer belongs to the caller's thread while it runs.
int print(QPrinter *printer, const QString &localPath, const QString &password = QString(), int maxDpi = 0,
          int currentPage = 0, const Progress &progress = Progress(), Run *run = nullptr);

} // namespace KyPdfPrinter

#endif
