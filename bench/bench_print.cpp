// Printing benchmark. For each document, the first N pages (--pages, default
// 50):
//
//  - printed to a PDF file as the print window's job prints them
//    (KyPdfPrinter::print at the printer's high resolution, each page drawn by
//    the helper process and painted onto the printer), in pages a second;
//  - the same pages only drawn by the helper at the same sizes, without the
//    printer (what the job's drawing costs);
//  - `mutool draw` of the same pages at the same resolution into PAM images
//    thrown away, as a whole process: the engine's own drawing.
//
// Without a file it makes a document of text pages. See bench/README.md.
//
//   bench_print [--pages N] [file.pdf ...]

#include "benchtools.h"
#include "kypdfhelper.h"
#include "kypdfprinter.h"
#include "quillotest.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <cmath>

using namespace BenchTools;

namespace {

QString perSecond(int pages, double ms)
{
    return ms > 0 ? QString::number(pages * 1000.0 / ms, 'f', 2) + QStringLiteral(" pages/s") : QStringLiteral("n/a");
}

bool benchOne(const QString &file, int wanted)
{
    out() << file << '\n';
    const QList<QSizeF> sizes = KyPdfHelper::pageSizes(file);
    if (sizes.isEmpty()) {
        out() << "  cannot be read\n";
        return false;
    }
    const int pages = std::min(wanted, int(sizes.size()));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(1, pages);

    KyPdfPrinter::Run run;
    run.time = KyPdfHelper::PrintTime::AsNeeded;
    QElapsedTimer timer;
    timer.start();
    const int printed = KyPdfPrinter::print(&printer, file, QString(), 0, 0, KyPdfPrinter::Progress(), &run);
    const double printMs = printed == pages ? msSince(timer) : -1;
    out() << "  print job, " << pages << " pages at " << printer.resolution() << " dpi: " << ms(printMs) << ", "
          << perSecond(pages, printMs) << ", file " << QFileInfo(printer.outputFileName()).size() / 1024 << " KB\n";

    // The sizes the job drew its pages at.
    QRectF area = printer.pageRect(QPrinter::DevicePixel);
    area.moveTopLeft(QPointF(0, 0));
    QList<QSize> drawn;
    for (int page = 0; page < pages; ++page)
        drawn.append(KyPdfPrinter::imageSize(KyPdfPrinter::fitPage(sizes.at(page), area).size(),
                                             printer.resolution()));
    timer.restart();
    bool allDrawn = true;
    for (int page = 0; page < pages && allDrawn; ++page)
        allDrawn = !KyPdfHelper::renderPage(file, page, drawn.at(page), QString(), KyPdfHelper::PrintTime::AsNeeded)
                        .isNull();
    const double drawMs = allDrawn ? msSince(timer) : -1;
    out() << "  the pages drawn by the helper alone (" << drawn.first().width() << " x " << drawn.first().height()
          << " pixels): " << ms(drawMs) << ", " << perSecond(pages, drawMs) << '\n';

    const int dpi = int(std::lround(drawn.first().width() * 72.0 / sizes.first().width()));
    const double mutoolMs = timeTool(QStringLiteral("mutool"),
                                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                      QString::number(dpi), QStringLiteral("-F"), QStringLiteral("pam"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), file,
                                      QStringLiteral("1-%1").arg(pages)});
    out() << "  mutool draw -r " << dpi << ": " << ms(mutoolMs) << ", " << perSecond(pages, mutoolMs)
          << "; print job against it " << ratio(printMs, mutoolMs) << ", drawing alone " << ratio(drawMs, mutoolMs)
          << '\n';
    out().flush();
    return printMs > 0 && drawMs > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    nameApplication();
    if (qEnvironmentVariableIsEmpty("QUILLO_PDF_HELPER"))
        qputenv("QUILLO_PDF_HELPER", QFile::encodeName(QCoreApplication::applicationDirPath()
                                                        + QStringLiteral("/../quillo-pdf-helper")));
    QStringList args = app.arguments().mid(1);
    int pages = 50;
    for (int at = 0; at + 1 < args.size();) {
        if (args.at(at) == QStringLiteral("--pages")) {
            pages = std::max(1, args.at(at + 1).toInt());
            args.remove(at, 2);
        } else {
            ++at;
        }
    }
    QTemporaryDir made;
    if (args.isEmpty()) {
        const QString text = made.filePath(QStringLiteral("text pages.pdf"));
        if (!QuilloTest::makePdf(text, pages)) {
            out() << "the text pages could not be made (mutool)\n";
            return 1;
        }
        args << text;
    }
    return benchDocuments(args, [pages](const QString &file) { return benchOne(file, pages); });
}
