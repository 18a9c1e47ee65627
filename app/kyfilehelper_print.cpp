// Printing of files as they are stored on disk: the platform's print and
// print-preview dialogs, and the painting of the chosen pages. GUI thread only.
#include "kyfilehelper.h"

#include "kymessagebox.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kypdfhelper.h"
#include "kypdfprinter.h"
#include "kyprintwindow.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcFileHelper)

namespace {

// The preview shows pages on the screen: a screen's resolution is enough, and
// keeps the preview of a long document from holding gigabytes of images.
constexpr int kPreviewDpi = 96;

// The open password of the file when it is open in a tab, else empty.
QString knownPassword(const QString &localPath)
{
    const KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(localPath));
    return doc ? doc->openPassword() : QString();
}

// Tells the user why a file cannot be printed; false when it cannot.
bool printable(const QString &localPath, const QString &password, int *pageCount)
{
    *pageCount = int(KyPdfHelper::pageSizes(localPath, password).size());
    if (*pageCount > 0)
        return true;
    qCDebug(lcFileHelper) << "无法加载PDF文件:" << localPath;
    const bool encrypted = KyPdfHelper::probePassword(localPath, password) == KyPdfHelper::WrongPassword;
    KyMessageBox().critical(QStringLiteral("提示"), encrypted ? QStringLiteral("暂不支持打印加密文件")
                                                              : QStringLiteral("无法读取该文件，无法打印"));
    return false;
}

// The printer as print requests begin: the device's resolution, the system's
// print queue, every page.
void preparePrinter(QPrinter &printer, const QString &localPath)
{
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setDocName(QFileInfo(localPath).fileName());
}

} // namespace

bool KyFileHelper::beginPrint(const QString &filePath, QPrinter &printer, int *pageCount)
{
    const QString localPath = getLocalPath(filePath);
    qCDebug(lcFileHelper) << "filePath:" << filePath << "localPath:" << localPath;
    if (localPath.isEmpty()) {
        qCDebug(lcFileHelper) << "Invalid PDF file path.";
        return false;
    }
    m_printFilePath = localPath;
    m_printPassword = knownPassword(localPath);
    if (!printable(localPath, m_printPassword, pageCount)) {
        m_printPassword.clear();
        return false;
    }
    preparePrinter(printer, localPath);
    return true;
}

void KyFileHelper::printPDF(const QString &filePath)
{
    QPrinter printer(QPrinter::HighResolution);
    int pageCount = 0;
    if (!beginPrint(filePath, printer, &pageCount))
        return;
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("打印PDF"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount);
    if (KyModal::exec(dialog) == QDialog::Accepted)
        renderPreview(&printer);
    else
        qCDebug(lcFileHelper) << "dialog.exec() != QDialog::Accepted";
    m_printPassword.clear();
}

void KyFileHelper::previewAndPrintPDF(const QString &filePath)
{
    QPrinter printer(QPrinter::HighResolution);
    int pageCount = 0;
    if (!beginPrint(filePath, printer, &pageCount))
        return;
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &KyFileHelper::renderPreview);
    KyModal::exec(dialog);
    m_printPassword.clear();
}

void KyFileHelper::renderPreview(QPrinter *printer)
{
    if (m_printFilePath.isEmpty() || !printer)
        return;
    // The preview dialog records its pages through a picture engine; the
    // print job paints at the printer's own resolution.
    const QPaintEngine *engine = printer->paintEngine();
    const bool preview = engine && engine->type() == QPaintEngine::Picture;
    if (preview) {
        // The preview's pages are small; its dialog must not see events while
        // it records them.
        const int printed = KyPdfPrinter::print(printer, m_printFilePath, m_printPassword, kPreviewDpi);
        qCDebug(lcFileHelper) << "preview pages:" << printed;
        return;
    }
    // A long job takes a while: its window says how far it is, can stop it and
    // says when the job has gone to the printer.
    const int printed = KyPrintWindow::run(printer, m_printFilePath, m_printPassword);
    qCDebug(lcFileHelper) << "printed pages:" << printed;
}
