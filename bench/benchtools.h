#ifndef BENCHTOOLS_H
#define BENCHTOOLS_H

// What the benchmarks share: their report, wall times of our code and of the
// reference tools' whole processes, medians and ratios.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace BenchTools {

// The program's own names, so that settings and caches are the program's.
inline void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
}

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

inline double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The system's monotonic clock, in microseconds: the clock the program's
// QUILLO_FIRST_PAGE_EXIT report reads, so that times taken across processes
// compare.
inline qint64 monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The median of all the values, the mean of the middle two for an even count;
// -1 when there are none.
inline double medianOfAll(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median of the runs that did not fail (-1); -1 when every run failed.
inline double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ours over theirs, "n/a" when either is missing.
inline QString ratio(double ours, double theirs, int decimals = 2)
{
    return theirs > 0 && ours >= 0 ? QString::number(ours / theirs, 'f', decimals) + QLatin1Char('x')
                                   : QStringLiteral("n/a");
}

inline QString ms(double value)
{
    return value < 0 ? QStringLiteral("failed") : QString::number(value, 'f', 0) + QStringLiteral(" ms");
}

// The wall time of a tool's whole process, or -1 when it failed. qpdf's exit
// code 3 means done, with warnings.
inline double timeTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(3600 * 1000) || process.exitStatus() != QProcess::NormalExit
        || (process.exitCode() != 0 && process.exitCode() != 3))
        return -1;
    return msSince(timer);
}

// Milliseconds from the start of Quillo until it reported page 1 shown (it
// runs with QUILLO_FIRST_PAGE_EXIT in environment); -1 when it did not within
// timeoutMs.
inline double timeLaunch(const QString &quillo, const QString &file, const QProcessEnvironment &environment,
                         int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicMicroseconds();
    process.start(quillo, { file });
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-page-shown "))
            return double(line.mid(17).trimmed().toLongLong() - started) / 1000.0;
    }
    return -1;
}

// The wall time of `mutool draw -r 96` of page 1 of file into image, as a whole
// process; -1 when it failed or took longer than timeoutMs.
inline double timeMutoolDraw(const QString &file, const QString &image, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicMicroseconds();
    process.start(QStringLiteral("mutool"),
                  { QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("96"),
                    QStringLiteral("-o"), image, file, QStringLiteral("1") });
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return -1;
    return double(monotonicMicroseconds() - started) / 1000.0;
}

// Runs `bench` on each document named (the manual of the corpus when none is);
// 0 when every one was there and met its goals, 1 otherwise.
inline int benchDocuments(QStringList files, const std::function<bool(const QString &)> &bench)
{
    if (files.isEmpty())
        files << QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/fullrefman.pdf");
    int failures = 0;
    for (const QString &file : std::as_const(files)) {
        if (!QFileInfo::exists(file)) {
            out() << file << ": missing (run bench/fetch-corpus.sh)\n";
            ++failures;
            continue;
        }
        if (!bench(file))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace BenchTools

#endif
