#ifndef KYPDFPRINTER_H
#define KYPDFPRINTER_H

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QPrinter;

// Prints a PDF file as it is stored on disk. Qt PDF draws each page in the
// helper process (see kypdfhelper.h); the page keeps its aspect ratio, fitted
// and centred in the printable area, at the printer's resolution bounded so
// that one page image stays within KyPdfHelper::kMaxPrintPixels. Blocks while
// the pages are drawn: the print window runs it on a job's thread (kyprintjob.h).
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

// Paints the chosen pages of the file at localPath, opened with password
// (empty for none), onto the printer (the printer must not be painting yet). maxDpi bounds the image resolution (the
// preview needs no more than the screen's). The number of pages painted (0
// when the range holds none); -1 when the file cannot be read with that
// password, -2 when progress cancelled the job (the printer then discards it),
// kPrinterFailed when the printer failed. Any one thread at a time: the
// printer belongs to the caller's thread while it runs.
int print(QPrinter *printer, const QString &localPath, const QString &password = QString(), int maxDpi = 0,
          int currentPage = 0, const Progress &progress = Progress());

} // namespace KyPdfPrinter

#endif
