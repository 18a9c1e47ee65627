// Compression benchmark: the compressed copy of a real document made through
// KyDocument::compressDoc (pictures encoded again, objects packed into object
// streams) against qpdf's own packing of the same file,
// `qpdf --object-streams=generate --recompress-flate --compression-level=9`,
// and `mutool clean -z`. See bench/README.md.
//
//   bench_compress [--quality Q] [--runs N] [file.pdf ...]
//   (default: bench/corpus/fullrefman.pdf and bench/corpus/octave.pdf, Q 0.5, N 3)

#include "benchtools.h"
#include "ky_context.h"
#include "kydocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace BenchTools;

namespace {
// For example, 1572864 bytes become "1.50 MB (1572864 bytes)".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 2) + QStringLiteral(" MB (") + QString::number(bytes)
        + QStringLiteral(" bytes)");
}

// Failed measurements arrive as -1 and a missing file as size 0, so both give "n/a" instead of a
// negative ratio or a division by zero. ratio(1, 4, 3) gives "0.250x".
QString ratio(double ours, double theirs, int decimals = 2)
{
    return theirs > 0 && ours >= 0 ? QString::number(ours / theirs, 'f', decimals) + QLatin1Char('x') : QStringLiteral("n/a");
}

// Returns true only when the compressed copy is smaller than the original and no larger than
// qpdf's; the times and mutool's size are printed but do not count.
bool benchOne(const QString &file, float quality, int runs)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString packed = dir.filePath(QStringLiteral("qpdf.pdf"));
    const QString cleaned = dir.filePath(QStringLiteral("clean.pdf"));
    std::vector<double> ourTimes, qpdfTimes, cleanTimes;
    // Keeps the code of the last run only, and that run's file is the one whose size is judged
    // below.
    int result = 0;

    // Alternating runs, so that a change of the machine's load falls on both.
    for (int run = 0; run < runs; ++run) {
        // Each run writes to a path that does not exist yet, not over the copy of the run before.
        QFile::remove(ours);
        // A new document per run keeps anything held by the previous one out of the measurement;
        // creating it and setting its path happen before the timer starts.
        KyDocument doc(baseContext(), nullptr);
        doc.setFilePath(file);
        QElapsedTimer timer;
        timer.start();
        result = doc.compressDoc(QUrl::fromLocalFile(ours), quality);
        ourTimes.push_back(result == 0 ? msSince(timer) : -1);

        qpdfTimes.push_back(timeTool(QStringLiteral("qpdf"),
                                     { QStringLiteral("--object-streams=generate"), QStringLiteral("--recompress-flate"),
                                       QStringLiteral("--compression-level=9"), file, packed }));
        cleanTimes.push_back(timeTool(QStringLiteral("mutool"), { QStringLiteral("clean"), QStringLiteral("-z"), file,
                                                                  cleaned }));
    }

    const qint64 original = QFileInfo(file).size();
    // -1 marks a failed compression: the report then prints the result code in place of a size,
    // and the final test fails.
    const qint64 ourSize = result == 0 ? QFileInfo(ours).size() : -1;
    // QFileInfo reports 0 for a file that does not exist, which is why the return below also asks
    // for qpdfSize > 0.
    const qint64 qpdfSize = QFileInfo(packed).size();
    const qint64 cleanSize = QFileInfo(cleaned).size();
    const double ourMs = median(ourTimes);
    const double qpdfMs = median(qpdfTimes);
    const double cleanMs = median(cleanTimes);

    out() << QFileInfo(file).fileName() << ": " << megabytes(original) << ", quality " << quality << ", median of "
          << runs << " runs\n";
    out() << "  compressDoc:   " << (ourSize >= 0 ? megabytes(ourSize) : QStringLiteral("result %1").arg(result))
          << " (" << ratio(double(ourSize), double(original), 3) << " of the original) in "
          << QString::number(ourMs, 'f', 0) << " ms\n";
    out() << "  qpdf packing:  " << megabytes(qpdfSize) << " in " << QString::number(qpdfMs, 'f', 0) << " ms\n";
    out() << "  mutool clean -z: " << megabytes(cleanSize) << " in " << QString::number(cleanMs, 'f', 0) << " ms\n";
    out() << "  size vs qpdf: " << ratio(double(ourSize), double(qpdfSize), 4) << " (target at most 1x, and below the original)"
          << "; time vs qpdf: " << ratio(ourMs, qpdfMs) << "; time vs mutool clean -z: " << ratio(ourMs, cleanMs)
          << "\n";
    out().flush();
    // With an original of 10 MB and a qpdf file of 8 MB, a copy of 8 MB passes and one of 9 MB
    // does not.
    return ourSize > 0 && ourSize < original && qpdfSize > 0 && ourSize <= qpdfSize;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    nameApplication();
    QStringList args = app.arguments().mid(1);
    float quality = 0.5f;
    int runs = 3;
    // An option is looked for only where a value can follow it. Removing the pair moves the next
    // argument into the same position, so at advances only past file names: "--runs 5 a.pdf"
    // shrinks to "a.pdf" with at still 0.
    for (int at = 0; at + 1 < args.size();) {
        if (args.at(at) == QStringLiteral("--quality")) {
            quality = args.at(at + 1).toFloat();
            args.remove(at, 2);
        } else if (args.at(at) == QStringLiteral("--runs")) {
            // toInt() gives 0 for text that is no number, so such a value, like 0 or a negative
            // one, becomes one run.
            runs = qMax(1, args.at(at + 1).toInt());
            args.remove(at, 2);
        } else {
            ++at;
        }
    }
    if (args.isEmpty())
        args << QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/fullrefman.pdf")
             << QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/octave.pdf");

    // Has to come before the documents, because benchOne() hands baseContext() to each KyDocument.
    initBaseContext();
    // The callback receives only the file name, so the lambda carries quality and runs along by
    // value.
    return benchDocuments(args, [quality, runs](const QString &file) { return benchOne(file, quality, runs); });
}
