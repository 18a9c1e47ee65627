#include "kypdfprinter.h"

#include "kypdfhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcPrint, "quillo.print")

namespace {

// A print to a PDF file, written to a name of its own beside the file the user
// chose and moved over it only once the job is complete: a job that fails or
// is cancelled leaves no file, and an older file of that name as it was.
class PrintFile
{
public:
    explicit PrintFile(QPrinter *printer)
        : m_printer(printer)
    {
        // The preview records its pages in pictures: no file is written.
        const QPaintEngine *engine = printer->paintEngine();
        if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()
            || (engine && engine->type() == QPaintEngine::Picture))
            return;
        m_target = printer->outputFileName();
        const QDir folder = QFileInfo(m_target).absoluteDir();
        // The name ends in ".pdf", or the printer would leave its PDF format.
        do {
            const QString serial = QString::number(QRandomGenerator::global()->generate(), 16);
            m_part = folder.filePath(QStringLiteral(".quillo-print-") + serial + QStringLiteral(".pdf"));
        } while (QFileInfo::exists(m_part));
        printer->setOutputFileName(m_part);
    }
    ~PrintFile()
    {
        if (m_target.isEmpty())
            return;
        QFile::remove(m_part);
        m_printer->setOutputFileName(m_target);
    }
    bool isFile() const { return !m_target.isEmpty(); }
    // Moves the finished file over the chosen one; false when it cannot.
    bool keep()
    {
        if (m_target.isEmpty())
            return true;
        if (::rename(QFile::encodeName(m_part).constData(), QFile::encodeName(m_target).constData()) != 0) {
            qCWarning(lcPrint) << "the printed file could not take its name:" << std::strerror(errno);
            return false;
        }
        return true;
    }

private:
    QPrinter *m_printer;
    QString m_target;
    QString m_part;
};

} // namespace

namespace KyPdfPrinter {

QList<int> pagesToPrint(const QPrinter &printer, int pageCount, int currentPage)
{
    QList<int> pages;
    if (pageCount < 1)
        return pages;
    int first = 0;
    int last = pageCount - 1;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        if (printer.fromPage() > 0) {
            first = printer.fromPage() - 1;
            last = std::min(pageCount, std::max(printer.fromPage(), printer.toPage())) - 1;
        }
        break;
    case QPrinter::CurrentPage:
        first = last = std::clamp(currentPage, 0, pageCount - 1);
        break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
        break;
    }
    for (int page = first; page <= last; ++page)
        pages.append(page);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

QRectF fitPage(const QSizeF &pagePoints, const QRectF &area)
{
    if (pagePoints.isEmpty() || area.isEmpty())
        return QRectF();
    const QSizeF fitted = pagePoints.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                  fitted.width(), fitted.height());
}

QSize imageSize(const QSizeF &target, int dpi, int maxDpi)
{
    if (target.isEmpty() || dpi <= 0)
        return QSize();
    double scale = 1.0;
    if (maxDpi > 0 && dpi > maxDpi)
        scale = double(maxDpi) / dpi;
    const double pixels = target.width() * target.height() * scale * scale;
    if (pixels > double(KyPdfHelper::kMaxPrintPixels))
        scale *= std::sqrt(double(KyPdfHelper::kMaxPrintPixels) / pixels);
    const double longest = std::max(target.width(), target.height()) * scale;
    if (longest > KyPdfHelper::kMaxPrintSide)
        scale *= KyPdfHelper::kMaxPrintSide / longest;
    // Rounding down keeps the result inside the bounds.
    return QSize(std::max(1, int(std::floor(target.width() * scale))),
                 std::max(1, int(std::floor(target.height() * scale))));
}

int print(QPrinter *printer, const QString &localPath, const QString &password, int maxDpi, int currentPage,
          const Progress &progress, Run *run)
{
    Run fallback;
    Run &job = run ? *run : fallback;
    job.failedPage = -1;
    job.pagesLeftWithThePrinter = 0;
    const QList<QSizeF> sizes = KyPdfHelper::pageSizes(localPath, password);
    if (sizes.isEmpty()) {
        qCWarning(lcPrint) << "Failed to load PDF.";
        return -1;
    }
    const QList<int> pages = pagesToPrint(*printer, int(sizes.size()), currentPage);
    if (pages.isEmpty())
        return 0;
    const int total = int(pages.size());
    const auto cancelled = [&] { return job.cancelled && job.cancelled(); };
    // The painter's origin is the printable area's top-left corner, unless the
    // printer paints the full paper.
    QRectF area = printer->pageRect(QPrinter::DevicePixel);
    if (!printer->fullPage())
        area.moveTopLeft(QPointF(0, 0));
    PrintFile file(printer);
    QPainter painter;
    // Ends a job that will not be printed whole: the printer discards what it
    // can, and a print to a file leaves no file.
    const auto withdraw = [&](int code, int painted) {
        if (painter.isActive()) {
            const bool aborted = printer->abort();
            painter.end();
            if (!aborted && !file.isFile())
                job.pagesLeftWithThePrinter = painted;
        }
        return code;
    };
    const auto target = [&](int page) { return fitPage(sizes.at(page), area); };
    // Each page is drawn in a helper while the one before it is painted.
    const auto startDrawing = [&](int page) {
        qCDebug(lcPrint) << "drawing page" << page + 1;
        return std::make_unique<KyPdfHelper::PrintPage>(
            localPath, page, imageSize(target(page).size(), printer->resolution(), maxDpi), password, job.time);
    };
    std::unique_ptr<KyPdfHelper::PrintPage> drawing;
    int painted = 0;
    for (int page : pages) {
        if ((progress && !progress(painted, total)) || cancelled()) {
            qCDebug(lcPrint) << "cancelled after" << painted << "pages";
            return withdraw(-2, painted);
        }
        // The page is drawn before anything of it reaches the printer, so
        // that a page that cannot be drawn leaves no blank sheet.
        if (!drawing)
            drawing = startDrawing(page);
        const QImage image = drawing->take(job.cancelled);
        drawing.reset();
        if (image.isNull()) {
            if (cancelled()) {
                qCDebug(lcPrint) << "cancelled while drawing page" << page + 1;
                return withdraw(-2, painted);
            }
            qCWarning(lcPrint) << "page" << page + 1 << "could not be drawn; the job is withdrawn";
            job.failedPage = page;
            return withdraw(kPageFailed, painted);
        }
        if (painted == 0) {
            if (!painter.begin(printer)) {
                qCWarning(lcPrint) << "the printer cannot be painted on";
                return kPrinterFailed;
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        } else if (!printer->newPage()) {
            qCWarning(lcPrint) << "the printer refused page" << painted + 1;
            return withdraw(kPrinterFailed, painted);
        }
        if (painted + 1 < total)
            drawing = startDrawing(pages.at(painted + 1));
        painter.drawImage(target(page), image);
        ++painted;
    }
    if ((progress && !progress(painted, total)) || cancelled()) {
        qCDebug(lcPrint) << "cancelled before the job was handed over";
        return withdraw(-2, painted);
    }
    qCDebug(lcPrint) << "end";
    // Ending the painter hands the job to the print system.
    if (!painter.end() || printer->printerState() == QPrinter::Error || !file.keep()) {
        qCWarning(lcPrint) << "the printer did not take the job";
        return kPrinterFailed;
    }
    return painted;
}

} // namespace KyPdfPrinter
