// Launch benchmark: the real Quillo as a whole process, from its start until
// page 1 of a document is on the screen, against `mutool draw` of page 1 as a
// whole process; then how the open grows with the page count. See
// bench/README.md.
//
//   bench_launch [--runs N] [--display] [file.pdf]   (default: bench/corpus/fullrefman.pdf)
//
// Quillo runs with QUILLO_FIRST_PAGE_EXIT set: it prints the time page 1 was
// first shown and quits. Runs alternate between mutool, a warm launch (the
// QML disk cache and settings of the runs before kept) and a first launch (an
// empty cache folder); the medians are compared. The open table opens copies
// of the first 100, 500 and all pages, made by `qpdf --pages`, through
// KyDocument::openDocument, each in a child process of its own.

#include "ky_context.h"
#include "kydocument.h"

#include "benchtools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <vector>

namespace {

using BenchTools::out;
using BenchTools::ratio;

QString ms(double value)
{
    return value < 0 ? QStringLiteral("n/a") : QString::number(value, 'f', 0) + QStringLiteral(" ms");
}

// The platform the benchmark was started with; it runs offscreen itself.
QByteArray g_givenPlatform;

// The environment of one launch: its own settings and data below home, and the
// cache folder (where the QML disk cache lives) given apart.
QProcessEnvironment launchEnvironment(const QString &home, const QString &cache, bool display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!g_givenPlatform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLocal8Bit(g_givenPlatform));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("QUILLO_FIRST_PAGE_EXIT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUILLO_RENDER_DPI"), QStringLiteral("96"));
    if (!display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The launches and mutool's draws each get this long.
constexpr int kRunLimitMs = 120 * 1000;

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(600 * 1000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

int benchLaunch(const QString &quillo, const QString &file, int runs, bool display)
{
    QTemporaryDir scratch;
    const QString warmHome = scratch.filePath(QStringLiteral("warm"));
    const QString warmCache = warmHome + QStringLiteral("/cache");
    const QString image = scratch.filePath(QStringLiteral("page1.png"));
    const QProcessEnvironment warmEnvironment = launchEnvironment(warmHome, warmCache, display);
    // One launch fills the warm cache and settings first.
    if (BenchTools::timeLaunch(quillo, file, warmEnvironment, kRunLimitMs) < 0) {
        out() << "Quillo did not show page 1 of " << file << "\n";
        return 1;
    }
    std::vector<double> mutool, warm, first;
    for (int i = 0; i < runs; ++i) {
        mutool.push_back(BenchTools::timeMutoolDraw(file, image, kRunLimitMs));
        warm.push_back(BenchTools::timeLaunch(quillo, file, warmEnvironment, kRunLimitMs));
        const QString firstHome = scratch.filePath(QStringLiteral("first%1").arg(i));
        first.push_back(BenchTools::timeLaunch(
            quillo, file, launchEnvironment(firstHome, firstHome + QStringLiteral("/cache"), display), kRunLimitMs));
    }
    const double mutoolMs = BenchTools::medianOfAll(mutool);
    const double warmMs = BenchTools::medianOfAll(warm);
    const double firstMs = BenchTools::medianOfAll(first);
    out() << QFileInfo(file).fileName() << ", launch until page 1 is shown (medians of " << runs
          << " alternating runs, " << (display ? "on the display" : "offscreen") << ", 96 dpi):\n";
    out() << "  mutool draw page 1: " << ms(mutoolMs) << "\n";
    out() << "  Quillo, warm:       " << ms(warmMs) << "  ratio " << ratio(warmMs, mutoolMs) << "\n";
    out() << "  Quillo, first:      " << ms(firstMs) << "  ratio " << ratio(firstMs, mutoolMs)
          << "; first / warm " << ratio(firstMs, warmMs) << "\n";
    out().flush();
    return warmMs < 0 || firstMs < 0 ? 1 : 0;
}

// Child: opens the file once and prints the milliseconds openDocument took.
// Prints the milliseconds until openDocument returned and until every page
// was read: the same for a full open; for the window's open (surveyed), the
// survey's end once applied.
int openChild(const QString &file, bool surveyed)
{
    initBaseContext();
    KyDocument doc(baseContext(), nullptr);
    QEventLoop settling;
    QObject::connect(&doc, &KyDocument::openSettled, &settling, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (doc.openDocument(QUrl::fromLocalFile(file), QString(), surveyed) != 1)
        return 3;
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    if (surveyed)
        settling.exec();
    const double allMs = double(timer.nsecsElapsed()) / 1e6;
    out() << openMs << " " << allMs << " " << doc.getPageCount() << "\n";
    out().flush();
    return 0;
}

int benchOpen(const QString &file, int runs)
{
    QTemporaryDir scratch;
    QByteArray counted;
    if (!run(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), file }, &counted)) {
        out() << "qpdf cannot read " << file << "\n";
        return 1;
    }
    const int total = counted.trimmed().toInt();
    std::vector<int> sizes;
    for (int pages : { 100, 500 }) {
        if (pages < total)
            sizes.push_back(pages);
    }
    sizes.push_back(total);

    out() << "open (openDocument, medians of " << runs << " runs) of the first N pages, copied by qpdf --pages:\n";
    double firstPerPage = -1;
    for (int pages : sizes) {
        const QString subset = scratch.filePath(QStringLiteral("pages-%1.pdf").arg(pages));
        if (!run(QStringLiteral("qpdf"), { QStringLiteral("--empty"), QStringLiteral("--pages"), file,
                                           QStringLiteral("1-%1").arg(pages), QStringLiteral("--"), subset })) {
            out() << "qpdf could not copy " << pages << " pages\n";
            return 1;
        }
        std::vector<double> times;
        std::vector<double> shown;
        std::vector<double> surveyed;
        for (int i = 0; i < 2 * runs; ++i) {
            const bool survey = i % 2 == 1;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            const QString home = scratch.filePath(QStringLiteral("home"));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(environment);
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(),
                        { survey ? QStringLiteral("--survey-child") : QStringLiteral("--open-child"), subset });
            if (!child.waitForFinished(600 * 1000) || child.exitCode() != 0) {
                out() << "opening " << pages << " pages failed\n";
                return 1;
            }
            const QList<QByteArray> figures = child.readAllStandardOutput().split(' ');
            if (survey) {
                shown.push_back(figures.value(0).toDouble());
                surveyed.push_back(figures.value(1).toDouble());
            } else {
                times.push_back(figures.value(0).toDouble());
            }
        }
        const double openMs = BenchTools::medianOfAll(times);
        const double perPage = openMs * 1000.0 / pages;
        if (firstPerPage < 0)
            firstPerPage = perPage;
        out() << "  " << QString::number(pages).rightJustified(6) << " pages: "
              << QString::number(openMs, 'f', 1).rightJustified(8) << " ms, "
              << QString::number(perPage, 'f', 0).rightJustified(5) << " us a page, "
              << QString::number(perPage / firstPerPage, 'f', 2) << "x the per-page time of " << sizes.front()
              << " pages; the window's open: " << QString::number(BenchTools::medianOfAll(shown), 'f', 1) << " ms, every page read after "
              << QString::number(BenchTools::medianOfAll(surveyed), 'f', 1) << " ms\n";
        out().flush();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    g_givenPlatform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QStringList args = app.arguments().mid(1);
    for (const QString &mode : { QStringLiteral("--open-child"), QStringLiteral("--survey-child") }) {
        const int childAt = int(args.indexOf(mode));
        if (childAt >= 0 && childAt + 1 < args.size())
            return openChild(args.at(childAt + 1), mode == QLatin1String("--survey-child"));
    }

    int runs = 7;
    const int runsAt = int(args.indexOf(QStringLiteral("--runs")));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = qMax(1, args.at(runsAt + 1).toInt());
        args.remove(runsAt, 2);
    }
    const bool display = args.removeAll(QStringLiteral("--display")) > 0;
    const QString file = args.isEmpty() ? QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/fullrefman.pdf")
                                         : QFileInfo(args.first()).absoluteFilePath();
    if (!QFileInfo::exists(file)) {
        out() << file << ": missing (run bench/fetch-corpus.sh)\n";
        return 1;
    }
    const QString quillo = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Quillo"));
    if (!QFileInfo(quillo).isExecutable()) {
        out() << quillo << ": not built\n";
        return 1;
    }
    const int launched = benchLaunch(quillo, file, runs, display);
    const int opened = benchOpen(file, runs);
    return launched || opened ? 1 : 0;
}
