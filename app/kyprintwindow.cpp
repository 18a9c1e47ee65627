#include "kyprintwindow.h"

#include "kymessagebox.h"
#include "kypdfprinter.h"
#include "kyprintjob.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QProgressDialog>

Q_DECLARE_LOGGING_CATEGORY(lcPrint)

namespace {

const QString kTitle = QStringLiteral("打印");

QString progressText(int done, int total)
{
    if (done < total)
        return QStringLiteral("正在打印：已完成 %1 / %2 页").arg(done).arg(total);
    return QStringLiteral("已完成 %1 / %2 页，正在发送到打印机…").arg(done).arg(total);
}

// Says how the job ended; a cancelled job needs no word.
void tellOutcome(int result)
{
    KyMessageBox box;
    if (result > 0)
        box.information(kTitle, QStringLiteral("打印任务已发送到打印机（共 %1 页）").arg(result));
    else if (result == 0)
        box.warning(kTitle, QStringLiteral("所选范围内没有可打印的页面"));
    else if (result == -1)
        box.critical(kTitle, QStringLiteral("无法读取该文件，无法打印"));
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
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumDuration(0);
    // A busy bar until the job knows its pages.
    window.setRange(0, 0);

    KyPrintJob job(printer, localPath, password);
    QEventLoop loop;
    QObject::connect(&job, &KyPrintJob::progressed, &window, [&window](int done, int total) {
        window.setRange(0, total);
        window.setValue(done);
        window.setLabelText(progressText(done, total));
    });
    QObject::connect(&window, &QProgressDialog::canceled, &job, &KyPrintJob::cancel);
    QObject::connect(&job, &KyPrintJob::finished, &loop, &QEventLoop::quit);
    window.show();
    job.start();
    loop.exec();
    window.close();

    const int result = job.result();
    qCDebug(lcPrint) << "print job ended:" << result;
    tellOutcome(result);
    return result;
}

} // namespace KyPrintWindow
