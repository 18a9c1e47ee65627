#ifndef BENCHTOOLS_H
#define BENCHTOOLS_H

// What the benchmarks share: their report, wall times of our code and of the
// reference tools' whole processes, medians and ratios.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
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
