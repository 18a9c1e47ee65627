// Reader benchmark: scrolls real documents through the real page view (the
// document tab's QML, offscreen, software-rendered) the way a reader pages
// through a manual, and reports the process's memory before, at its peak and
// after, and how sharp the text is against pdftoppm. See bench/README.md.
//
//   bench_reader_scroll [--pages N] [--tabs N] file.pdf [more.pdf ...]
//
// --tabs N (default 5, 0 for none) also opens N + 1 tabs of a small document in
// the main window and gives what each tab after the first adds.
//
// Each document runs in a child process of its own, so that its memory is its own.

#include "imagerenderworker.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kyplatform_memory.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "pdfimageitem.h"
#include "quillotest.h"
#include "readerwindow.h"
#include "renderfixtures.h"
#include "sharpness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>

#include <malloc.h>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A field of /proc/self/status in megabytes (VmRSS now, VmHWM the peak).
double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The peak resident size of mutool drawing the first pages of the document, in
// megabytes; -1 when it did not run. A small Python parent starts it and reads
// its peak: a child forked from this process would count this process's pages.
double mutoolPeakMb(const QString &path, int pages, double dpi)
{
    const QString script = QStringLiteral(
        "import resource, subprocess, sys\n"
        "done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if done.returncode == 0 else -1)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"),
                  QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-r"), QString::number(dpi, 'f', 0),
                  path, QStringLiteral("1-%1").arg(pages)});
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return -1;
    const double kb = python.readAllStandardOutput().trimmed().toDouble();
    return kb > 0 ? kb / 1024.0 : -1;
}

// Ours against pdftoppm in dark pixels, on a region of lines at the left of the page.
void compareSharpness(ReaderWindow &reader, KyDocument *doc, const QString &path, int page, const char *label)
{
    if (!reader.waitForRenderedPage(page)) {
        out() << "  sharpness " << label << ": the page did not render\n";
        return;
    }
    PdfImageItem *item = reader.pageItem(page);
    const double scale = doc->renderScale();
    const qreal dpr = reader.window()->devicePixelRatio();
    // What the view shows of the page, less a margin, at most 500 x 300.
    QQuickItem *view = reader.flickable();
    const QRectF shown = item->mapRectFromItem(view, view->boundingRect()) & item->boundingRect();
    const QRect region = QRectF(shown.x() + 40, shown.y() + 40, qMin(500.0, shown.width() - 80),
                                qMin(300.0, shown.height() - 80)).toAlignedRect();
    const QImage ours = reader.grabPageRegion(page, region);
    const QImage theirs = Sharpness::pdftoppmRegion(path, page, 72.0 * scale * dpr,
                                                    QRect(region.topLeft() * dpr, region.size() * dpr));
    const int oursDark = Sharpness::darkPixels(ours);
    const int theirDark = Sharpness::darkPixels(theirs);
    out() << "  sharpness " << label << " (scale " << QString::number(scale, 'f', 2) << ", page " << page + 1
          << "): dark pixels " << oursDark << " against pdftoppm's " << theirDark;
    if (theirDark > 0)
        out() << " (" << QString::number(double(oursDark) / theirDark, 'f', 2) << "x)";
    out() << '\n';
}

int benchDocument(const QString &path, int pages)
{
    MainWindowHarness harness;
    QObject owner;
    // Opened as the window opens it: page 1 at once, every page surveyed on a
    // second engine document that goes once its findings are applied.
    initBaseContext();
    auto *doc = new KyDocument(baseContext(), &owner);
    QSignalSpy settled(doc, &KyDocument::openSettled);
    if (doc->openDocument(QUrl::fromLocalFile(path), QString(), true) <= 0
        || (settled.isEmpty() && !settled.wait(60000))) {
        out() << path << ": cannot open\n";
        return 1;
    }
    const int count = doc->getPageCount();
    const int steps = pages > 0 ? qMin(pages, count) : count;
    out() << QFileInfo(path).fileName() << " (" << count << " pages), scrolling " << steps << " pages at 1366 x 768\n";
    {
        ReaderWindow reader(harness.engine());
        if (!reader.show(doc, QSize(1366, 768))) {
            out() << "  the tab did not show\n";
            return 1;
        }
        reader.waitForRenderedPage(0);
        const double start = statusMb("VmRSS");
        out() << "  memory with page 1 shown: " << QString::number(start, 'f', 0) << " MB\n";

        // Page by page, a viewport at a time, each view rendered before the next.
        QQuickItem *flick = reader.flickable();
        QElapsedTimer timer;
        timer.start();
        double highest = start;
        int highestAt = 1;
        int shown = 0;
        while (doc->currentPage() < steps - 1) {
            const double y = flick->property("contentY").toDouble();
            const double maxY = flick->property("contentHeight").toDouble() - flick->height();
            if (y >= maxY)
                break;
            flick->setProperty("contentY", qMin(maxY, y + flick->height()));
            reader.waitForRenderedPage(doc->currentPage(), 10000);
            const double now = statusMb("VmRSS");
            if (now > highest) {
                highest = now;
                highestAt = doc->currentPage() + 1;
            }
            if (++shown % 200 == 0)
                out() << "  page " << doc->currentPage() + 1 << ": " << QString::number(statusMb("VmRSS"), 'f', 0)
                      << " MB\n";
        }
        out() << "  " << shown << " views in " << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s ("
              << QString::number(timer.elapsed() / qMax(1, shown), 'f', 0) << " ms a view)\n";
        // Back to the start, as a reader returns to the contents.
        flick->setProperty("contentY", 0);
        reader.waitForRenderedPage(0);
        const double end = statusMb("VmRSS");
        out() << "  memory: start " << QString::number(start, 'f', 0) << " MB, highest "
              << QString::number(highest, 'f', 0) << " MB at page " << highestAt << ", back at page 1 " << QString::number(end, 'f', 0)
              << " MB (" << (end - start >= 0 ? "+" : "") << QString::number(end - start, 'f', 0)
              << " MB; target within 100 MB)\n";
        // The same pages drawn by mutool at the view's resolution, a process of its own.
        const double dpi = 72.0 * doc->renderScale() * reader.window()->devicePixelRatio();
        const double reference = mutoolPeakMb(path, steps, dpi);
        out() << "  peak " << QString::number(highest, 'f', 0) << " MB (target under 150 MB)";
        if (reference > 0)
            out() << " against mutool draw of the same " << steps << " pages at " << QString::number(dpi, 'f', 0)
                  << " dpi: " << QString::number(reference, 'f', 0) << " MB ("
                  << QString::number(highest / reference, 'f', 1) << "x)";
        out() << '\n';

        // What the documents' page texts hold of it, and what the allocator keeps.
        doc->clearPageText();
        malloc_trim(0);
        out() << "  without the page texts, the allocator trimmed: " << QString::number(statusMb("VmRSS"), 'f', 0)
              << " MB\n";

        // The first page with text after the cover.
        const int page = qMin(count - 1, 4);
        QMetaObject::invokeMethod(reader.pageView(), "goToLocation", Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, QPointF(0, 0)), Q_ARG(QVariant, 0));
        doc->setRenderScale(1.0f);
        compareSharpness(reader, doc, path, page, "at 100 %");
        doc->readerScaleToFitWidth();
        compareSharpness(reader, doc, path, page, "at fit width");
    }
    return 0;
}

// Waits until the window has painted and the render worker has nothing left.
void settle(QQuickWindow *window)
{
    for (int quiet = 0; quiet < 3;) {
        window->grabWindow();
        QTest::qWait(150);
        quiet = ImageRenderWorker::finishedJobs() == ImageRenderWorker::postedJobs() ? quiet + 1 : 0;
    }
}

// Tabs of small documents in the real main window: the memory with one, and
// what each further tab adds once its first page is shown.
int benchTabs(int tabs)
{
    MainWindowHarness harness;
    if (!harness.loadMainWindow(KyMupdfManager::instance()))
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(harness.engine()->rootObjects().constLast());
    if (!window)
        return 1;
    window->resize(1366, 768);
    window->show();
    QTemporaryDir dir;
    const auto openTab = [&](int n) {
        const QString path = dir.filePath(QStringLiteral("small %1.pdf").arg(n));
        return MainWindowTab::openNew(window, path, 3) != nullptr;
    };
    if (!openTab(0)) {
        out() << "tabs: the first document did not open\n";
        return 1;
    }
    settle(window);
    malloc_trim(0);
    const double one = statusMb("VmRSS");
    for (int n = 1; n <= tabs; ++n) {
        if (!openTab(n)) {
            out() << "tabs: document " << n + 1 << " did not open\n";
            return 1;
        }
        settle(window);
    }
    malloc_trim(0);
    const double all = statusMb("VmRSS");
    out() << "tabs of a 3-page document at 1366 x 768: " << QString::number(one, 'f', 0) << " MB with one, "
          << QString::number(all, 'f', 0) << " MB with " << tabs + 1 << ": "
          << QString::number((all - one) / tabs, 'f', 1) << " MB a tab (target under 10 MB)\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does.
    KyPlatform::tuneAllocator();
    QuilloTest::prepareEnvironment();
    // The screen's own resolution: one image pixel per device pixel.
    qunsetenv("QUILLO_RENDER_DPI");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QuilloTest::setIdentity();
    QuilloTest::setUnattended();

    int pages = 0;
    int tabs = 5;
    bool tabsOnly = false;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--pages") && i + 1 < args.size())
            pages = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--tabs") && i + 1 < args.size())
            tabs = qMax(0, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--tabs-only"))
            tabsOnly = true;
        else
            files << args.at(i);
    }
    if (tabsOnly)
        return benchTabs(qMax(1, tabs));
    if (files.isEmpty()) {
        const QDir corpus(QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus"));
        for (const QString &file : corpus.entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name))
            files << corpus.filePath(file);
    }
    if (files.isEmpty() && tabs == 0) {
        out() << "No documents: run bench/fetch-corpus.sh or name PDF files.\n";
        return 2;
    }
    if (files.size() == 1 && tabs == 0)
        return benchDocument(QFileInfo(files.first()).absoluteFilePath(), pages);

    int status = 0;
    for (const QString &file : files) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs = { file, QStringLiteral("--tabs"), QStringLiteral("0") };
        if (pages > 0)
            childArgs << QStringLiteral("--pages") << QString::number(pages);
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    if (tabs > 0) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--tabs"), QString::number(tabs), QStringLiteral("--tabs-only") });
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
