#include "kypdfprinter.h"

#include "kypdfhelper.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPrint, "quillo.print")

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
          const Progress &progress)
{
    const QList<QSizeF> sizes = KyPdfHelper::pageSizes(localPath, password);
    if (sizes.isEmpty()) {
        qCWarning(lcPrint) << "Failed to load PDF.";
        return -1;
    }
    const QList<int> pages = pagesToPrint(*printer, int(sizes.size()), currentPage);
    if (pages.isEmpty())
        return 0;
    QPainter painter;
    if (!painter.begin(printer)) {
        qCWarning(lcPrint) << "the printer cannot be painted on";
        return kPrinterFailed;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter's origin is the printable area's top-left corner, unless the
    // printer paints the full paper.
    QRectF area = printer->pageRect(QPrinter::DevicePixel);
    if (!printer->fullPage())
        area.moveTopLeft(QPointF(0, 0));
    int painted = 0;
    for (int page : pages) {
        if (progress && !progress(painted, int(pages.size()))) {
            qCDebug(lcPrint) << "cancelled after" << painted << "pages";
            printer->abort();
            painter.end();
            return -2;
        }
        if (painted > 0 && !printer->newPage()) {
            qCWarning(lcPrint) << "the printer refused page" << painted + 1;
            printer->abort();
            painter.end();
            return kPrinterFailed;
        }
        const QRectF target = fitPage(sizes.at(page), area);
        const QSize size = imageSize(target.size(), printer->resolution(), maxDpi);
        const QImage image = KyPdfHelper::renderPage(localPath, page, size, password);
        if (image.isNull())
            qCWarning(lcPrint) << "page" << page + 1 << "could not be drawn; left blank";
        else
            painter.drawImage(target, image);
        ++painted;
    }
    if (progress && !progress(painted, int(pages.size()))) {
        qCDebug(lcPrint) << "cancelled before the job was handed over";
        printer->abort();
        painter.end();
        return -2;
    }
    qCDebug(lcPrint) << "end";
    // Ending the painter hands the job to the print system.
    if (!painter.end() || printer->printerState() == QPrinter::Error) {
        qCWarning(lcPrint) << "the printer did not take the job";
        return kPrinterFailed;
    }
    return painted;
}

} // namespace KyPdfPrinter
