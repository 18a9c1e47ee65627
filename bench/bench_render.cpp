// Rendering benchmark: renders pages of real documents into the page-image cache
// through KyDocument, without the user interface, and compares with mutool and
// poppler on the same pages at the same resolution. See bench/README.md.
//
//   bench_render [--pages N] [--word TEXT] [--no-search] file.pdf [more.pdf ...]
//
// Each document runs in a child process of its own, so that its peak memory is its own.

#include "ky_context.h"
#include "kydocument.h"
#include "kymodal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <sys/resource.h>
#include <time.h>

namespace {
constexpr int kDpi = 96;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Processor time, user and system, of this process or of its finished children.
double processCpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall time of an outside tool, in milliseconds; -1 when it failed. *cpuMs,
// when given, receives its processor time.
double timeTool(const QString &program, const QStringList &arguments, double *cpuMs = nullptr)
{
    const double childrenBefore = processCpuMs(RUSAGE_CHILDREN);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(3600 * 1000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    const double wallMs = double(timer.nsecsElapsed()) / 1e6;
    if (cpuMs)
        *cpuMs = processCpuMs(RUSAGE_CHILDREN) - childrenBefore;
    return wallMs;
}

QString ratio(double ours, double theirs)
{
    if (ours <= 0 || theirs <= 0)
        return QStringLiteral("n/a");
    return QString::number(ours / theirs, 'f', 2) + QLatin1Char('x');
}

long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The processor time of the calling thread: unlike the wall time, it hardly
// moves with the machine's load.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int benchDocument(const QString &path, int pages, const QString &word, bool searchToo)
{
    QTemporaryDir scratch;
    const QString name = QFileInfo(path).fileName();

    // Open and show page 1: what the user waits for after choosing the file.
    QElapsedTimer timer;
    timer.start();
    const double openCpuStart = threadCpuMs();
    initBaseContext();
    KyDocument doc(baseContext(), nullptr);
    if (doc.openDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), QString()) <= 0) {
        out() << name << ": cannot open\n";
        return 1;
    }
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    const double openCpuMs = threadCpuMs() - openCpuStart;
    const QSizeF first = doc.getPageSize(0);
    doc.getCachedPageImage(0, 1.0f, false, float(first.width()), float(first.height()), 0, 0,
                           float(first.width()), float(first.height()));
    // Page 1 is on the screen once drawn; its cache file is written meanwhile.
    const double firstPageMs = double(timer.nsecsElapsed()) / 1e6;
    const int count = doc.getPageCount();
    doc.clearImgCache();

    // The same contiguous pages for every renderer, from the middle of the document.
    const int n = qMin(pages, count);
    const int from = qMax(0, (count - n) / 2);
    const int to = from + n - 1;
    timer.restart();
    const double renderCpuStart = processCpuMs(RUSAGE_SELF);
    for (int page = from; page <= to; ++page) {
        // A view as large as the page in points renders at the full resolution.
        const QSizeF size = doc.getPageSize(page);
        const float w = float(size.width());
        const float h = float(size.height());
        doc.getCachedPageImage(page, 1.0f, false, w, h, 0, 0, w, h);
    }
    // The time includes writing every cache file.
    doc.waitForCacheWrites();
    const double oursMs = double(timer.nsecsElapsed()) / 1e6;
    const double oursCpuMs = processCpuMs(RUSAGE_SELF) - renderCpuStart;
    const QString range = QStringLiteral("%1-%2").arg(from + 1).arg(to + 1);
    // Both tools write plain pixel files (PPM), so that their time is rendering
    // and writing, as ours is rendering and writing JPEG.
    double mutoolCpuMs = -1;
    const double mutoolMs = timeTool(QStringLiteral("mutool"),
                                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                      QString::number(kDpi), QStringLiteral("-o"),
                                      scratch.filePath(QStringLiteral("m%d.ppm")), path, range},
                                     &mutoolCpuMs);
    // The same with one page: mostly the tool's start and its loading of the
    // document, which the per-page ratio leaves out.
    const double mutoolOneMs = timeTool(QStringLiteral("mutool"),
                                        {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                         QString::number(kDpi), QStringLiteral("-o"),
                                         scratch.filePath(QStringLiteral("one%d.ppm")), path,
                                         QString::number(from + 1)});
    const double popplerMs = timeTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"),
                                       QString::number(from + 1), QStringLiteral("-l"), QString::number(to + 1),
                                       path, scratch.filePath(QStringLiteral("p"))});

    // The whole document searched for a common word.
    KyModal::setResponder([](QDialog &) { return 0; });
    timer.restart();
    if (searchToo) {
        // The search runs on a thread of its own and ends through the event queue.
        doc.search(word);
        QEventLoop wait;
        QObject::connect(&doc, &KyDocument::searchStateChanged, &wait, [&] {
            if (!doc.isSearching())
                wait.quit();
        });
        if (doc.isSearching())
            wait.exec();
    }
    const double searchMs = searchToo ? double(timer.nsecsElapsed()) / 1e6 : -1;
    const qsizetype hits = doc.searchHits().size();
    const double mutoolTextMs = !searchToo ? -1 :
        timeTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                            QStringLiteral("txt"), QStringLiteral("-o"),
                                            scratch.filePath(QStringLiteral("all.txt")), path});
    const double popplerTextMs = !searchToo ? -1 : timeTool(QStringLiteral("pdftotext"),
                                          {path, scratch.filePath(QStringLiteral("all2.txt"))});

    out() << name << " (" << count << " pages)\n";
    out() << QStringLiteral("  open: %1 ms (%2 ms of processor time), page 1 visible: %3 ms\n")
                 .arg(openMs, 0, 'f', 0)
                 .arg(openCpuMs, 0, 'f', 0)
                 .arg(firstPageMs, 0, 'f', 0);
    const double mutoolPerPageMs = n > 1 && mutoolOneMs > 0 ? (mutoolMs - mutoolOneMs) / (n - 1) : -1;
    out() << QStringLiteral("  cold render of pages %1 at %2 dpi: %3 ms (%4 ms a page); mutool draw %5 ms (%6; "
                            "%7 ms a page after its start-up, %8), pdftoppm %9 ms (%10)\n")
                 .arg(range)
                 .arg(kDpi)
                 .arg(oursMs, 0, 'f', 0)
                 .arg(oursMs / n, 0, 'f', 1)
                 .arg(mutoolMs, 0, 'f', 0)
                 .arg(ratio(oursMs, mutoolMs))
                 .arg(mutoolPerPageMs, 0, 'f', 1)
                 .arg(ratio(oursMs / n, mutoolPerPageMs))
                 .arg(popplerMs, 0, 'f', 0)
                 .arg(ratio(oursMs, popplerMs));
    out() << QStringLiteral("  processor time of the cold render, all threads: %1 ms; mutool draw %2 ms (%3)\n")
                 .arg(oursCpuMs, 0, 'f', 0)
                 .arg(mutoolCpuMs, 0, 'f', 0)
                 .arg(ratio(oursCpuMs, mutoolCpuMs));
    if (searchToo)
        out() << QStringLiteral("  search \"%1\" in all pages: %2 ms, %3 hits; mutool draw -F txt %4 ms (%5), "
                            "pdftotext %6 ms (%7)\n")
                 .arg(word)
                 .arg(searchMs, 0, 'f', 0)
                 .arg(hits)
                 .arg(mutoolTextMs, 0, 'f', 0)
                 .arg(ratio(searchMs, mutoolTextMs))
                 .arg(popplerTextMs, 0, 'f', 0)
                 .arg(ratio(searchMs, popplerTextMs));
    out() << QStringLiteral("  peak memory: %1 MB\n").arg(double(peakMemoryKb()) / 1024.0, 0, 'f', 0);
    out().flush();
    doc.clearImgCache();
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // The resolution is fixed, and the cache lives in a folder of its own.
    qputenv("QUILLO_RENDER_DPI", QByteArray::number(kDpi));
    QTemporaryDir cache;
    if (qEnvironmentVariableIsEmpty("QUILLO_BENCH_CHILD"))
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));

    int pages = 50;
    QString word = QStringLiteral("the");
    bool searchToo = true;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--pages") && i + 1 < args.size())
            pages = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--word") && i + 1 < args.size())
            word = args.at(++i);
        else if (args.at(i) == QLatin1String("--no-search"))
            searchToo = false;
        else
            files << args.at(i);
    }
    if (files.isEmpty()) {
        const QDir corpus(QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus"));
        for (const QString &file : corpus.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            files << corpus.filePath(file);
    }
    if (files.isEmpty()) {
        out() << "No documents: run bench/fetch-corpus.sh or name PDF files.\n";
        return 2;
    }
    if (files.size() == 1)
        return benchDocument(files.first(), pages, word, searchToo);

    int status = 0;
    for (const QString &file : files) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLO_BENCH_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        QStringList childArgs {QStringLiteral("--pages"), QString::number(pages), QStringLiteral("--word"), word, file};
        if (!searchToo)
            childArgs << QStringLiteral("--no-search");
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
