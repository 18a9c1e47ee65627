// Opening files whose page tree is one node listing every page, as every merge
// made by `qpdf --pages` has it (made by tests/common/make_flat_pdf.py):
//
//   bench_flat_tree [--runs N] [PAGES...]   (default: 100 20000 100000)
//
// Per page count, each run in child processes of its own:
// - the real Quillo, offscreen, until it shows page 1 (QUILLO_FIRST_PAGE_EXIT),
//   against `mutool draw -r 96` of page 1, both whole processes;
// - the window's open (openDocument with the survey left to the background),
//   the time until page 1 can be drawn, until the survey of every page was
//   applied and until the check of the pages for stamps of their own ended;
//   the longest stretch the child's event loop handled no event from the
//   open's return to the end of that check; and the child's peak memory.
// Then each file merged with itself through the merge dialog's call, on the
// window's thread, against `qpdf --empty --pages FILE FILE --`.
// Then a file of one page listed 655 times under a /Count that claims more,
// whose contents take seconds to draw: the time until Quillo shows page 1
// against `mutool draw -r 96` of page 1.

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "ky_context.h"

#include "benchtools.h"
#include "hostilefixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <vector>

#include <unistd.h>

namespace {

using BenchTools::medianOfAll;
using BenchTools::out;

// The launches and mutool's draws each get this long.
constexpr int kRunLimitMs = 600 * 1000;

// The window's open in this process: prints the times, the longest stretch
// and the peak, in milliseconds and kilobytes.
int openChild(const QString &file)
{
    initBaseContext();
    KyDocument doc(baseContext(), nullptr);
    QElapsedTimer timer;
    timer.start();
    if (doc.openDocument(QUrl::fromLocalFile(file), QString(), true) != 1)
        return 3;
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    double surveyedMs = -1;
    qint64 lastTick = timer.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        longest = qMax(longest, now - lastTick);
        lastTick = now;
        if (surveyedMs < 0 && !doc.surveyPending())
            surveyedMs = double(now) / 1e6;
        if (!doc.surveyPending() && !doc.probingStamps())
            QCoreApplication::quit();
    });
    ticks.start();
    QCoreApplication::exec();
    const double probedMs = double(timer.nsecsElapsed()) / 1e6;
    out() << openMs << " " << surveyedMs << " " << probedMs << " " << double(longest) / 1e6 << " "
          << HostileFixtures::peakMemoryKb(::getpid()) << " " << doc.getPageCount() << "\n";
    out().flush();
    return 0;
}

bool runChild(const QStringList &arguments, const QProcessEnvironment &environment, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(3600 * 1000) || process.exitCode() != 0)
        return false;
    *output = process.readAllStandardOutput();
    return true;
}

QString ms(double value)
{
    return value < 0 ? QStringLiteral("n/a") : QString::number(value, 'f', 0) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QStringList args = app.arguments().mid(1);
    const int childAt = int(args.indexOf(QStringLiteral("--open-child")));
    if (childAt >= 0 && childAt + 1 < args.size())
        return openChild(args.at(childAt + 1));

    int runs = 3;
    const int runsAt = int(args.indexOf(QStringLiteral("--runs")));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = qMax(1, args.at(runsAt + 1).toInt());
        args.remove(runsAt, 2);
    }
    QList<int> counts;
    for (const QString &arg : args)
        counts << arg.toInt();
    if (counts.isEmpty())
        counts = { 100, 20000, 100000 };
    const QString quillo = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Quillo"));
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        environment.insert(QString::fromLatin1(name), scratch.filePath(QString::fromLatin1(name)));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUILLO_RENDER_DPI"), QStringLiteral("96"));
    QProcessEnvironment launch = environment;
    launch.insert(QStringLiteral("QUILLO_FIRST_PAGE_EXIT"), QStringLiteral("1"));

    out() << "pages | Quillo page 1 | mutool draw page 1 | ratio | open returns | survey applied | stamp check done"
             " | longest stretch | peak\n";
    for (int pages : counts) {
        const QString file = scratch.filePath(QStringLiteral("flat%1.pdf").arg(pages));
        if (!HostileFixtures::writeFlat(file, pages)) {
            out() << pages << ": the file could not be made\n";
            return 1;
        }
        std::vector<double> ours, theirs, opened, surveyed, probed, stretch, peak;
        for (int run = 0; run < runs; ++run) {
            theirs.push_back(
                BenchTools::timeMutoolDraw(file, scratch.filePath(QStringLiteral("page.png")), kRunLimitMs));
            ours.push_back(BenchTools::timeLaunch(quillo, file, launch, kRunLimitMs));
            QByteArray output;
            if (!runChild({ QStringLiteral("--open-child"), file }, environment, &output)) {
                out() << pages << ": the open failed\n";
                return 1;
            }
            const QList<QByteArray> fields = output.simplified().split(' ');
            opened.push_back(fields.value(0).toDouble());
            surveyed.push_back(fields.value(1).toDouble());
            probed.push_back(fields.value(2).toDouble());
            stretch.push_back(fields.value(3).toDouble());
            peak.push_back(fields.value(4).toDouble() / 1024);
        }
        const double us = medianOfAll(ours);
        const double them = medianOfAll(theirs);
        out() << pages << " | " << ms(us) << " | " << ms(them) << " | "
              << (us > 0 && them > 0 ? QString::number(us / them, 'f', 1) + QLatin1Char('x') : QStringLiteral("n/a"))
              << " | " << ms(medianOfAll(opened)) << " | " << ms(medianOfAll(surveyed)) << " | "
              << ms(medianOfAll(probed)) << " | " << ms(medianOfAll(stretch)) << " | " << QString::number(medianOfAll(peak), 'f', 0) << " MB\n";
        out().flush();
    }

    initBaseContext();
    KyMupdfManager &manager = *KyMupdfManager::instance();
    out() << "pages | merged with itself | qpdf --pages | ratio\n";
    for (int pages : counts) {
        const QString file = scratch.filePath(QStringLiteral("flat%1.pdf").arg(pages));
        const QString merged = scratch.filePath(QStringLiteral("merged.pdf"));
        std::vector<double> ours, theirs;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QString url = QUrl::fromLocalFile(file).toString();
            if (manager.mergeDocuments({ url, url }, { QString(), QString() }, QUrl::fromLocalFile(merged).toString())
                != 0) {
                out() << pages << ": the merge failed\n";
                return 1;
            }
            ours.push_back(BenchTools::msSince(timer));
            theirs.push_back(BenchTools::timeTool(QStringLiteral("qpdf"),
                                                  { QStringLiteral("--empty"), QStringLiteral("--pages"), file, file,
                                                    QStringLiteral("--"), merged }));
        }
        const double us = medianOfAll(ours);
        const double them = medianOfAll(theirs);
        out() << pages << " | " << ms(us) << " | " << ms(them) << " | " << BenchTools::ratio(us, them, 1) << "\n";
        out().flush();
    }

    const QString listed = scratch.filePath(QStringLiteral("listed.pdf"));
    if (!HostileFixtures::writeFlat(listed, 655, HostileFixtures::FlatTree::OnePageListed)) {
        out() << "the file of one page listed 655 times could not be made\n";
        return 1;
    }
    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        theirs.push_back(
            BenchTools::timeMutoolDraw(listed, scratch.filePath(QStringLiteral("page.png")), kRunLimitMs));
        ours.push_back(BenchTools::timeLaunch(quillo, listed, launch, kRunLimitMs));
    }
    const double us = medianOfAll(ours);
    const double them = medianOfAll(theirs);
    out() << "one page listed 655 times: Quillo page 1 " << ms(us) << ", mutool draw page 1 " << ms(them) << ", "
          << (us > 0 && them > 0 ? QString::number(us / them, 'f', 2) + QLatin1Char('x') : QStringLiteral("n/a"))
          << "\n";
    return 0;
}
