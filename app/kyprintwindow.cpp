/*
 * Shows a progress dialog while a print job works on its own thread, and waits in a local event
 * loop until the job reports its end. Progress flows from the job to the dialog, a press on cancel
 * flows back to the job, and the job's finished signal ends the loop. The result code then picks
 * the message box, and the caller gets the same code.
 */
#include "kyprintwindow.h"

#include "kycloseguard.h"
#include "kymessagebox.h"
#include "kypdfprinter.h"
#include "kyprintjob.h"

#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPrinter>
#include <QProgressDialog>

Q_DECLARE_LOGGING_CATEGORY(lcPrint)

namespace {

const QString kTitle = QStringLiteral("打印");

// The file a print to a PDF file writes, else empty.
QString outputFile(const QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return QString();
    return QDir::toNativeSeparators(printer.outputFileName());
}

// With 3 pages, done values 0, 1 and 2 give the printing text; the last report, 3 of 3, gives the
// text for writing the file or sending to the printer.
QString progressText(int done, int total, bool toFile)
{
    if (done < total)
        return QStringLiteral("正在打印：已完成 %1 / %2 页").arg(done).arg(total);
    if (toFile)
        return QStringLiteral("已完成 %1 / %2 页，正在写入文件…").arg(done).arg(total);
    return QStringLiteral("已完成 %1 / %2 页，正在发送到打印机…").arg(done).arg(total);
}

// Why a page stopped the job, and what became of the pages before it.
QString pageFailedText(const KyPdfPrinter::Run &run, bool toFile)
{
    // failedPage counts from 0, so 4 is shown as page 5.
    const int page = run.failedPage + 1;
    if (toFile)
        return QStringLiteral("第 %1 页无法绘制，打印已取消，没有写入文件").arg(page);
    if (run.pagesLeftWithThePrinter > 0)
        return QStringLiteral("第 %1 页无法绘制，打印已停止；此前的 %2 页可能已送到打印机")
            .arg(page)
            .arg(run.pagesLeftWithThePrinter);
    return QStringLiteral("第 %1 页无法绘制，打印已取消").arg(page);
}

// Says how the job ended; a cancelled job needs no word.
void tellOutcome(int result, const KyPdfPrinter::Run &run, const QString &file)
{
    KyMessageBox box;
    if (result > 0 && !file.isEmpty())
        box.information(kTitle, QStringLiteral("已打印到文件 %1（共 %2 页）").arg(file).arg(result));
    else if (result > 0)
        box.information(kTitle, QStringLiteral("打印任务已发送到打印机（共 %1 页）").arg(result));
    else if (result == 0)
        box.warning(kTitle, QStringLiteral("所选范围内没有可打印的页面"));
    else if (result == -1)
        box.critical(kTitle, QStringLiteral("无法读取该文件，无法打印"));
    else if (result == KyPdfPrinter::kPageFailed)
        box.critical(kTitle, pageFailedText(run, !file.isEmpty()));
    else if (result == KyPdfPrinter::kPrinterFailed && !file.isEmpty())
        box.critical(kTitle, QStringLiteral("无法写入文件 %1").arg(file));
    else if (result == KyPdfPrinter::kPrinterFailed)
        box.critical(kTitle, QStringLiteral("打印失败，请检查打印机后重试"));
}

} // namespace

namespace KyPrintWindow {

int run(QPrinter *printer, const QString &localPath, const QString &password)
{
    QProgressDialog window;
    window.setObjectName(QStringLiteral("printWindow"));
    window.setWindowTitle(kTitle);
    window.setLabelText(QStringLiteral("正在准备打印…"));
    window.setCancelButtonText(QStringLiteral("取消"));
    window.setWindowModality(Qt::ApplicationModal);
    // Reaching the maximum would otherwise reset and hide the dialog while the job is still being
    // handed over.
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumDuration(0);
    // A busy bar until the job knows its pages.
    window.setRange(0, 0);

    // The document's tab or window closed while the job runs closes after it.
    const KyCloseGuard::Hold hold;
    KyPrintJob job(printer, localPath, password);
    QEventLoop loop;
    // Read before the job starts: while it runs, a print to a file gives the printer a temporary
    // output name.
    const QString file = outputFile(*printer);
    QObject::connect(&job, &KyPrintJob::progressed, &window, [&window, &file](int done, int total) {
        window.setRange(0, total);
        window.setValue(done);
        window.setLabelText(progressText(done, total, !file.isEmpty()));
    });
    // The job object lives on this thread, so cancel runs here directly and need not wait for the
    // busy print thread.
    QObject::connect(&window, &QProgressDialog::canceled, &job, &KyPrintJob::cancel);
    // The end of the thread is queued to this thread, so even a job that fails at once cannot quit
    // the loop before exec has begun.
    QObject::connect(&job, &KyPrintJob::finished, &loop, &QEventLoop::quit);
    window.show();
    job.start();
    loop.exec();
    window.close();

    const int result = job.result();
    qCDebug(lcPrint) << "print job ended:" << result;
    tellOutcome(result, job.run(), file);
    return result;
}

} // namespace KyPrintWindow
