// Opening a file as the window opens the file named at start-up: the preload
// reads it on its own thread and checks the page count the file claims, the
// document takes the preload over and shows page 1 before every page is read,
// and the survey of every page runs in the background until the open settles;
// then the first pages are drawn as the view draws them. An encrypted file is
// tried with the empty and a wrong password. The Qt layer and the engine layer
// under it run here as in the program, sanitized.

#include "kydocument.h"
#include "kydocumentpreload.h"
#include "ky_context.h"
#include "kyplatform_dpi.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Pages past this are not drawn, and all of them together get this many pixels.
constexpr int kMaxPages = 6;
constexpr double kPixelBudget = 4.0 * 1024 * 1024;

// This process's folder: the input file, and the settings and caches the
// document writes, removed at exit.
QString folder()
{
    static const QString path = [] {
        const QByteArray base = qgetenv("TMPDIR");
        QDir dir(base.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(base));
        const QString name = QStringLiteral("quillo-fuzz-window.%1").arg(QCoreApplication::applicationPid());
        dir.mkpath(name);
        return dir.filePath(name);
    }();
    return path;
}

void removeFolder()
{
    QDir(folder()).removeRecursively();
}

// The page drawn as the view draws it, smaller when it would pass the budget.
void drawPage(KyDocument &doc, int page, double *budget)
{
    const QSizeF size = doc.getPageSize(page);
    if (!(size.width() > 0) || !(size.height() > 0) || *budget < 1)
        return;
    const double dpi = KyPlatform::pageRenderDpi();
    const double pixels = size.width() * size.height() * (dpi / 72) * (dpi / 72);
    const double factor = pixels > *budget ? std::sqrt(*budget / pixels) : 1.0;
    *budget -= std::min(pixels, *budget);
    const float w = float(size.width() * factor);
    const float h = float(size.height() * factor);
    doc.renderPageToImage(page, factor, false, w, h, 0, 0, w, h);
}

int open(const QString &path, const QString &password)
{
    KyDocumentPreload::start(path);
    KyDocument doc(baseContext(), nullptr);
    const int result = doc.openDocument(QUrl::fromLocalFile(path), password, true);
    if (result <= 0)
        return result;
    double budget = kPixelBudget;
    drawPage(doc, 0, &budget);
    // The survey applied: the real page count, sizes, annotations and fields.
    doc.settleOpen();
    const int pages = doc.getPageCount();
    for (int page = 0; page < pages && page < kMaxPages; ++page)
        drawPage(doc, page, &budget);
    doc.getMaxWidth();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLO_RENDER_DPI", "96");
    // The open's log lines would drown the fuzzer's own.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int count = 1;
    static char *arguments[] = { (*argv)[0], nullptr };
    (void)argc;
    new QGuiApplication(count, arguments);
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" })
        qputenv(name, QFile::encodeName(folder() + QLatin1Char('/') + QLatin1String(name)));
    initBaseContext();
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder() + QStringLiteral("/input.pdf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    if (open(path, QString()) == 0)
        open(path, QStringLiteral("wrong password"));
    KyDocumentPreload::drop();
    return 0;
}
